// Read before anything else when platform_macos.cpp and platform_posix.cpp are compiled on Linux
// as if for macOS (tests/CMakeLists.txt, qlm_macos_check): what macOS's own headers declare that
// glibc's lack, with macOS's types and values. Only the types are checked: nothing is linked.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>

// <errno.h>
#define ENOATTR 93

// <fcntl.h>
#define F_FULLFSYNC 51

// <stdio.h>
#define RENAME_SWAP 0x00000002
#define RENAME_EXCL 0x00000004
extern "C" int renameatx_np(int fromfd, const char* from, int tofd, const char* to,
                            unsigned int flags);

// <sys/stat.h>: the file flags of chflags, and struct stat's fields of their names. glibc's stat
// has no st_flags; a spare field of it stands in (a long where macOS has a 32-bit unsigned).
#define UF_NODUMP 0x00000001
#define UF_IMMUTABLE 0x00000002
#define UF_APPEND 0x00000004
#define UF_HIDDEN 0x00008000
#define SF_IMMUTABLE 0x00020000
#define SF_APPEND 0x00040000
#define st_mtimespec st_mtim
#define st_ctimespec st_ctim
#define st_flags __glibc_reserved[0]

// <unistd.h>
extern "C" int chflags(const char* path, std::uint32_t flags);
extern "C" int fchflags(int fd, std::uint32_t flags);
