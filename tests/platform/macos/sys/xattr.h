// macOS's <sys/xattr.h>: its calls take a position and options glibc's lack (see ../apple.hpp).
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>

extern "C" {
ssize_t flistxattr(int fd, char* namebuf, std::size_t size, int options);
ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size, std::uint32_t position,
                  int options);
int fsetxattr(int fd, const char* name, const void* value, std::size_t size, std::uint32_t position,
              int options);
}
