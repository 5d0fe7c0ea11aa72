# Cross-builds for 64-bit Windows with Debian's mingw-w64; the tests run under wine. The window
# links the static Qt for Windows that scripts/build_qt_windows.sh keeps in its cache folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Only packages built for Windows: never the host's Qt by mistake.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One self-contained executable each, so wine needs none of the toolchain's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
find_program(QLM_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QLM_WINE})

# The Qt for Windows: given as QLM_QT_WINDOWS_PREFIX, or else the one the build script would
# make for its present flags. The host's Qt supplies moc, rcc and uic.
if(NOT QLM_QT_WINDOWS_PREFIX AND DEFINED ENV{QLM_QT_WINDOWS_PREFIX})
  set(QLM_QT_WINDOWS_PREFIX "$ENV{QLM_QT_WINDOWS_PREFIX}")
endif()
if(NOT QLM_QT_WINDOWS_PREFIX)
  execute_process(
    COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../scripts/build_qt_windows.sh" --print-prefix
    OUTPUT_VARIABLE QLM_QT_WINDOWS_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(QLM_QT_WINDOWS_PREFIX "${QLM_QT_WINDOWS_PREFIX}" CACHE PATH "Qt built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QLM_QT_WINDOWS_PREFIX)
if(EXISTS "${QLM_QT_WINDOWS_PREFIX}/.complete")
  list(APPEND CMAKE_FIND_ROOT_PATH "${QLM_QT_WINDOWS_PREFIX}")
  set(QT_HOST_PATH /usr CACHE PATH "")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake CACHE PATH "")
elseif(NOT CMAKE_IN_TRY_COMPILE)
  message(STATUS "No Qt for Windows in '${QLM_QT_WINDOWS_PREFIX}' yet: "
    "scripts/build_qt_windows.sh makes it (QLM_WITH_WINDOW=OFF builds the core alone)")
endif()
