/*
 * Resolves a name to the real file behind it, reads that file under the party's size limit and
 * returns both together. A failure carries the step it came from, which fill_up uses to choose its
 * words.
 */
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
        return ReadFailure{ReadFailure::Step::resolve_link, real.error()};
    }
    const bool linked = real.value().linked();
    auto content = files.read_file(linked ? real.value().folder : folder, real.value().name,
                                   party::kMaximumLength);
    if (!content) {
        return ReadFailure{ReadFailure::Step::read, content.error()};
    }
    // Moved only now, since the read above still needed the folder and name.
    return RealContent{std::move(real).value(), std::move(content).value()};
}

}  // namespace qlm
