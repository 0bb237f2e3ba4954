# Configures the tree as an Apple silicon Mac build, to read what CMake
# generates there (the bundle's Info.plist, its layout in the build rules,
# the package settings). Nothing is compiled: there is no SDK here, so the
# compilers are taken as working and the Mach-O tools stand in.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
find_program(_clang NAMES clang-19 clang REQUIRED)
find_program(_clangxx NAMES clang++-19 clang++ REQUIRED)
set(CMAKE_C_COMPILER ${_clang})
set(CMAKE_CXX_COMPILER ${_clangxx})
set(CMAKE_OBJCXX_COMPILER ${_clangxx})
foreach(lang C CXX OBJCXX)
  set(CMAKE_${lang}_COMPILER_TARGET arm64-apple-macos11)
  set(CMAKE_${lang}_COMPILER_WORKS TRUE)
endforeach()
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_INSTALL_NAME_TOOL /bin/true)
# macOS has the threads in its C library, as CMake's check would find there.
set(CMAKE_HAVE_LIBC_PTHREAD TRUE CACHE INTERNAL "")
