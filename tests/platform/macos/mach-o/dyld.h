// macOS's <mach-o/dyld.h>, as far as platform_macos.cpp uses it (see ../apple.hpp).
#pragma once

#include <cstdint>

extern "C" int _NSGetExecutablePath(char* buf, std::uint32_t* bufsize);
