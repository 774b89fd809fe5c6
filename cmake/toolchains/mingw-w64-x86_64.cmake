# Cross-compiles for Windows x64 with Debian's mingw-w64, in its posix-threads flavour: the win32
# flavour has no std::thread, std::mutex or std::condition_variable.
#
# Libraries are looked up only in the dependency prefix that `scripts/build-windows.sh deps`
# builds and in mingw-w64's own sysroot, never in the build machine's /usr. Name the prefix with
# -DTAVIX_WINDOWS_DEPS=<folder> or the environment variable of the same name.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAVIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVIX_MINGW_TRIPLE}-windres)

if(NOT TAVIX_WINDOWS_DEPS AND DEFINED ENV{TAVIX_WINDOWS_DEPS})
  set(TAVIX_WINDOWS_DEPS "$ENV{TAVIX_WINDOWS_DEPS}")
endif()
if(NOT TAVIX_WINDOWS_DEPS)
  message(FATAL_ERROR "TAVIX_WINDOWS_DEPS must name the Windows dependency prefix "
                      "(scripts/build-windows.sh deps prints it)")
endif()
# try_compile projects read this file again and need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVIX_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH "${TAVIX_WINDOWS_DEPS}" /usr/${TAVIX_MINGW_TRIPLE})
# Build tools (pkg-config, wine) are the build machine's; everything linked is Windows'.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the prefix's .pc files; the build machine's would name Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${TAVIX_WINDOWS_DEPS}/lib/pkgconfig:${TAVIX_WINDOWS_DEPS}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
