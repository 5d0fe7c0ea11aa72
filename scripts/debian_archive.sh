#!/usr/bin/env bash
# Prints the address of the Debian archive this machine's apt already uses, so that no script of
# the project has to name one. Read from /etc/apt/sources.list and /etc/apt/sources.list.d/
# (one-line *.list and deb822 *.sources files): the first enabled entry for the given suite.
#
# Usage: debian_archive.sh [main|security]
#   main      the archive of SUITE itself (default)
#   security  the archive of SUITE-security
# Environment:
#   QLM_DEBIAN_MIRROR           the main archive to use instead of the apt sources' one
#   QLM_DEBIAN_SECURITY_MIRROR  the same for the security archive
#   QLM_DEBIAN_SUITE            the suite (default: bookworm, the release this project builds on)
#   QLM_APT_SOURCES             the apt configuration folder to read (default /etc/apt)
# Exits 1 with a message naming the variable to set when no entry is found.
set -euo pipefail

which=${1:-main}
suite=${QLM_DEBIAN_SUITE:-bookworm}
etc=${QLM_APT_SOURCES:-/etc/apt}
case $which in
    main) override=${QLM_DEBIAN_MIRROR:-} variable=QLM_DEBIAN_MIRROR want=$suite ;;
    security) override=${QLM_DEBIAN_SECURITY_MIRROR:-} variable=QLM_DEBIAN_SECURITY_MIRROR
        want=$suite-security ;;
    *) echo "usage: debian_archive.sh [main|security]" >&2; exit 2 ;;
esac

check() {
    case $1 in
        http://* | https://*) printf '%s\n' "${1%/}" ;;
        *) echo "debian_archive.sh: $variable must be an http:// or https:// address" >&2; exit 1 ;;
    esac
}
if [ -n "$override" ]; then
    check "$override"
    exit 0
fi

files=()
[ -f "$etc/sources.list" ] && files+=("$etc/sources.list")
for f in "$etc"/sources.list.d/*.list "$etc"/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
done

# One-line form: deb [options] URI SUITE COMPONENT...; deb822: stanzas of Types, URIs, Suites,
# Enabled, separated by empty lines. Only http(s) entries of Debian packages count.
found=$(
    for f in ${files[@]+"${files[@]}"}; do
        case $f in
            *.sources) awk -v want="$want" '
                function flush() {
                    if (!done && types ~ /(^| )deb(-src)?( |$)/ && enabled != "no")
                        for (i = 1; i <= ns; i++) if (s[i] == want)
                            for (j = 1; j <= nu && !done; j++)
                                if (u[j] ~ /^https?:\/\//) { print u[j]; done = 1 }
                    types = ""; enabled = ""; ns = 0; nu = 0
                }
                /^[ \t]*#/ { next }
                /^[ \t]*$/ { flush(); next }
                {
                    key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
                    if (key == "types") types = $0
                    else if (key == "enabled") enabled = tolower($0)
                    else if (key == "uris") nu = split($0, u, " ")
                    else if (key == "suites") ns = split($0, s, " ")
                }
                END { flush() }' "$f" ;;
            *) awk -v want="$want" '
                /^[ \t]*#/ { next }
                $1 == "deb" || $1 == "deb-src" {
                    i = 2
                    if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                    if ($i ~ /^https?:\/\// && $(i + 1) == want) { print $i; exit }
                }' "$f" ;;
        esac
    done
)
found=${found%%$'\n'*}
if [ -z "$found" ]; then
    echo "debian_archive.sh: no apt source for Debian '$want' in $etc/sources.list or" \
        "$etc/sources.list.d/; set $variable to the Debian archive to use" >&2
    exit 1
fi
check "$found"
