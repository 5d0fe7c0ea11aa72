// libFuzzer target: any file content, checked for a party and refreshed in memory. Checks that
// the length stays, that only the named fields change and that they change as they should, and
// that a refreshed party still holds a party; the sanitizers catch any access outside the
// buffer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "party/party_block.hpp"

namespace {

bool named_field(std::size_t offset_in_record) {
    for (std::size_t o : qlm::party::refill_offsets) {
        if (offset_in_record == o || offset_in_record == o + 1) {
            return true;
        }
    }
    return offset_in_record >= qlm::party::kClearedOffset &&
           offset_in_record < qlm::party::kClearedOffset + qlm::party::kClearedLength;
}

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qlm::party;
    if (size < kMinimumLength) {
        return 0;
    }
    const std::vector<std::uint8_t> before(data, data + size);
    std::vector<std::uint8_t> after = before;
    const bool party = holds_party(before);
    refresh_party(after);
    check(after.size() == before.size());
    // A refresh only mends values: a party stays a party, so a second refresh is never refused.
    check(!party || holds_party(after));

    const std::size_t block = size - kBlockSize;
    for (std::size_t i = 0; i < size; ++i) {
        if (i < block) {
            check(after[i] == before[i]);
            continue;
        }
        const std::size_t in_record = (i - block) % kRecordSize;
        const std::size_t base = i - in_record;
        if (!named_field(in_record)) {
            check(after[i] == before[i]);
        } else if (in_record >= kClearedOffset) {
            check(after[i] == 0);
        } else {
            check(after[i] == before[i + 2]);
        }
        if (in_record == 0) {
            // Names decode to valid UTF-8 of at most seven characters, whatever the bytes.
            const std::string name =
                record_name(std::span<const std::uint8_t>(after).subspan(base, kRecordSize));
            check(name.size() <= 7 * 3);
        }
    }
    return 0;
}
