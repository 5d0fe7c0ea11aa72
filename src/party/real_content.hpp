#pragma once

#include <filesystem>

#include "core/result.hpp"
#include "platform/platform.hpp"

namespace qlm {

class FileSystem;

// A file read where it really lies: a link followed to the real file, whose folder is held
// here for as long as this lives. References to folder() are good only while it stays put.
struct RealContent {
    platform::RealFile real;
    platform::FileContent content;

    bool linked() const { return real.linked(); }
    // The folder the file lies in: named_in itself, or the link's folder held in real.
    const platform::Folder& folder(const platform::Folder& named_in) const {
        return linked() ? real.folder : named_in;
    }
    const std::filesystem::path& name() const { return real.name; }
};

// Which step kept the file from being read, so that each caller can tell it in its own words.
struct ReadFailure {
    enum class Step { resolve_link, read } step;
    Failure failure;
};

// Resolves name in folder (see platform::real_file) and reads the real file it holds, at most
// the largest savegame's length.
Result<RealContent, ReadFailure> read_real_file(const platform::Folder& folder,
                                                const std::filesystem::path& name,
                                                FileSystem& files);

}  // namespace qlm
