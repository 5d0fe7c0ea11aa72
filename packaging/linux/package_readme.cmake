# The README as the .deb ships it: the player's part only, and no link to a file the package
# does not hold (the licence is Debian's common copy, HACKING.md lies in the source).
# Usage: cmake -DIN=README.md -DOUT=README.md -P package_readme.cmake
file(READ ${IN} text)
string(FIND "${text}" "\n# For developers" developers)
if(developers GREATER -1)
  string(SUBSTRING "${text}" 0 ${developers} text)
endif()
string(REPLACE "[`LICENSE`](LICENSE)" "`/usr/share/common-licenses/GPL-3`" text "${text}")
string(REPLACE "`HACKING.md`" "the source's `HACKING.md`" text "${text}")
string(REGEX MATCH "\\]\\([^h)][^)]*\\)" link "${text}")
if(link)
  message(FATAL_ERROR "the package's README still links to a file: ${link}")
endif()
file(WRITE ${OUT} "${text}\n")
