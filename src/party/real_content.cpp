#include "party/real_content.hpp"

#include <utility>

#include "party/party_block.hpp"
#include "platform/file_system.hpp"

namespace qlm {

Result<RealContent, ReadFailure> read_real_file(const platform::Folder& folder,
                                                const std::filesystem::path& name,
                                                FileSystem& files) {
    auto real = files.real_file(folder, name);
    if (!real) {
        // A folder, device or pipe at the end is refused as the read would refuse it.
        const bool not_a_file = real.error().cause == Cause::not_a_file;
        return ReadFailure{not_a_file ? ReadFailure::Step::read : ReadFailure::Step::resolve_link,
                           real.error()};
    }
    // Read through what real_file held: the file judged is the file read.
    auto content = files.read_held_file(folder, real.value(), party::kMaximumLength);
    if (!content) {
        return ReadFailure{ReadFailure::Step::read, content.error()};
    }
    // Let go once read: Windows refuses a rename over a file that any handle holds.
    real.value().file = platform::HeldFile{};
    return RealContent{std::move(real).value(), std::move(content).value()};
}

}  // namespace qlm
