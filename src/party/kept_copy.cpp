/*
 * Builds the file name under which a savegame's old content is kept, and reads the tag back out of
 * such a name. Tagging hashes the savegame's file name and two contents with one shared FNV
 * routine, cuts the results to fixed widths and writes them as hex. Parsing runs the other way: it
 * strips the suffix, takes what follows the last dot, splits it at dashes and checks each width.
 * Writer and parser share the suffix and width constants, so a change to the layout must be made
 * in both. No state is kept between calls.
 */
#include "party/kept_copy.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qlm::party {
namespace {

using Native = std::filesystem::path::string_type;
using Unit = std::filesystem::path::value_type;

constexpr std::string_view kKeptSuffix = ".qlm_old";

// A name's unit as the number it stands for, never sign-extended.
std::uint32_t code_of(Unit unit) {
    // Where char is signed, byte 0xE9 is -23 and a direct cast would give 0xFFFFFFE9; going
    // through the unsigned type gives 0xE9.
    return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(unit));
}
constexpr std::size_t kNameDigits = 8;
constexpr std::size_t kContentDigits = 12;
// Twelve hex digits carry 48 bits, so the mask is 2^48 - 1.
constexpr std::uint64_t kContentMask = (std::uint64_t{1} << (4 * kContentDigits)) - 1;

// FNV-1a: no adversary is kept out by it (the owner check does that), only an accident.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t fnv(std::uint64_t hash, std::uint8_t byte) {
    return (hash ^ byte) * kFnvPrime;
}

// Writes the highest digit first and pads with zeros: 0x1a2b in 8 digits becomes "00001a2b". Bits
// above the given width are dropped, so a value must already fit for it to be read back unchanged.
void put_hex(Native& out, std::uint64_t value, std::size_t digits) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    for (std::size_t i = digits; i-- > 0;) {
        out.push_back(static_cast<Unit>(kDigits[(value >> (4 * i)) & 0xF]));
    }
}

void put_ascii(Native& out, std::string_view text) {
    for (const char c : text) {
        out.push_back(static_cast<Unit>(c));
    }
}

// Whether a cut before text[i] would split a character: a UTF-8 continuation byte, or the
// second half of a UTF-16 surrogate pair.
bool inside_a_character(const Native& text, std::size_t i) {
    const std::uint32_t unit = code_of(text[i]);
    if constexpr (sizeof(Unit) == 1) {
        // Continuation bytes have the form 10xxxxxx: in C3 A9 the second gives A9 & C0 = 80, so no
        // cut may fall before it.
        return (unit & 0xC0) == 0x80;
    } else {
        return unit >= 0xDC00 && unit <= 0xDFFF;
    }
}

std::optional<std::uint64_t> hex_value(platform::NativeName text) {
    // Sixteen digits fill 64 bits; a longer text would silently shift its first digits out.
    if (text.empty() || text.size() > 16) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const Unit u : text) {
        const std::uint32_t c = code_of(u);
        // 16 marks a unit that is no digit. Capitals are refused too, since put_hex writes only
        // lowercase.
        const std::uint32_t digit = c >= '0' && c <= '9'   ? c - '0'
                                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                           : 16;
        if (digit > 15) {
            return std::nullopt;
        }
        value = (value << 4) | digit;
    }
    return value;
}

bool ends_with_suffix(platform::NativeName name) {
    // A name that is nothing but the suffix is refused as well.
    if (name.size() <= kKeptSuffix.size()) {
        return false;
    }
    const platform::NativeName end = name.substr(name.size() - kKeptSuffix.size());
    for (std::size_t i = 0; i < kKeptSuffix.size(); ++i) {
        if (code_of(end[i]) != static_cast<unsigned char>(kKeptSuffix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Only the last path component counts, and only A-Z is folded, so "GAME1.SGM" and "game1.sgm"
// share a tag. Each unit is fed in low byte first, which makes the tag independent of the
// machine's byte order.
std::uint32_t name_tag(const std::filesystem::path& savegame) {
    std::uint64_t hash = kFnvOffset;
    const std::filesystem::path name = savegame.filename();
    for (const Unit u : name.native()) {
        std::uint32_t c = code_of(u);
        if (c >= 'A' && c <= 'Z') {
            c += 'a' - 'A';
        }
        for (std::size_t byte = 0; byte < sizeof(Unit); ++byte) {
            hash = fnv(hash, static_cast<std::uint8_t>(c >> (8 * byte)));
        }
    }
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::uint64_t content_tag(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = kFnvOffset;
    for (const std::uint8_t byte : bytes) {
        hash = fnv(hash, byte);
    }
    // Folds the top 16 bits into the low ones before masking, so they still count in the 48-bit
    // result.
    return (hash ^ (hash >> (4 * kContentDigits))) & kContentMask;
}

KeptTag kept_tag(const std::filesystem::path& savegame, std::span<const std::uint8_t> backup,
                 std::span<const std::uint8_t> content) {
    return {name_tag(savegame), content_tag(backup), content_tag(content)};
}

std::filesystem::path kept_name(const std::filesystem::path& savegame, const KeptTag& tag,
                                int attempt) {
    Native suffix;
    put_ascii(suffix, ".");
    put_hex(suffix, tag.savegame, kNameDigits);
    put_ascii(suffix, "-");
    put_hex(suffix, tag.backup, kContentDigits);
    put_ascii(suffix, "-");
    put_hex(suffix, tag.content, kContentDigits);
    // The first try carries no number, so its tag has three parts; the second ends in "-2" and has
    // four.
    if (attempt > 1) {
        put_ascii(suffix, "-");
        put_ascii(suffix, std::to_string(attempt));
    }
    put_ascii(suffix, kKeptSuffix);
    // A savegame's name may already be as long as a name can be: the tag ties the copy to the
    // whole name, so the part shown may be cut.
    Native name = savegame.filename().native();
    // Without a try number the suffix takes 43 units, leaving at most 212 for the savegame's name.
    std::size_t keep = std::min(name.size(), kLongestName - suffix.size());
    // When nothing is cut, keep equals the size and there is no unit at that index to look at.
    while (keep > 0 && keep < name.size() && inside_a_character(name, keep)) {
        --keep;
    }
    name.resize(keep);
    return std::filesystem::path(name + suffix);
}

std::optional<KeptTag> tag_of(platform::NativeName name) {
    if (!ends_with_suffix(name)) {
        return std::nullopt;
    }
    name.remove_suffix(kKeptSuffix.size());
    // The last dot is the right one: the savegame's name may hold dots of its own, the tag none.
    const std::size_t dot = name.rfind(static_cast<Unit>('.'));
    if (dot == platform::NativeName::npos || dot == 0) {
        return std::nullopt;
    }
    platform::NativeName tag = name.substr(dot + 1);
    // The parts between dashes: name, backup, content and, after a first try, the try.
    std::vector<platform::NativeName> parts;
    for (;;) {
        const std::size_t dash = tag.find(static_cast<Unit>('-'));
        parts.push_back(tag.substr(0, dash));
        // A fifth part already rules the name out, so the split stops there however many dashes
        // follow.
        if (dash == platform::NativeName::npos || parts.size() > 4) {
            break;
        }
        tag.remove_prefix(dash + 1);
    }
    if (parts.size() < 3 || parts.size() > 4 || parts[0].size() != kNameDigits ||
        parts[1].size() != kContentDigits || parts[2].size() != kContentDigits) {
        return std::nullopt;
    }
    if (parts.size() == 4) {
        const platform::NativeName n = parts[3];
        if (n.empty() || n.size() > 2 || code_of(n[0]) == '0' ||
            std::any_of(n.begin(), n.end(),
                        [](Unit u) { return code_of(u) < '0' || code_of(u) > '9'; })) {
            return std::nullopt;
        }
    }
    const auto savegame = hex_value(parts[0]);
    const auto backup = hex_value(parts[1]);
    const auto content = hex_value(parts[2]);
    if (!savegame || !backup || !content) {
        return std::nullopt;
    }
    return KeptTag{static_cast<std::uint32_t>(*savegame), *backup, *content};
}

bool has_kept_form(platform::NativeName name) {
    return tag_of(name).has_value();
}

}  // namespace qlm::party
