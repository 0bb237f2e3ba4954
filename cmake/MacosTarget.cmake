# The flags that make clang compile for an Apple silicon Mac on macOS 11 here,
# where there is no SDK: the arm64 target at the oldest macOS we support, a
# call of a newer API outside @available an error, and Debian's arm64 C and
# C++ headers (libc6-dev-arm64-cross, libstdc++-12-dev-arm64-cross) in place
# of the SDK's libc and libc++. The AppKit checks (cmake/CocoaChecks.cmake)
# and the platform layer's macOS file (tests/unit/core) compile with them.
#
# Sets WEBSHELL_MACOS11_COMPILER (clang 19) and WEBSHELL_MACOS11_FLAGS, or
# leaves both empty when clang 19 or the headers are missing.

include_guard(GLOBAL)

find_program(WEBSHELL_CLANGXX_19 NAMES clang++-19 DOC "clang 19, for the arm64 macOS 11 compiles")
find_path(WEBSHELL_ARM64_LIBC_INCLUDE stdio.h
  PATHS ${CMAKE_SYSTEM_PREFIX_PATH} PATH_SUFFIXES aarch64-linux-gnu/include NO_DEFAULT_PATH)
set(WEBSHELL_MACOS11_COMPILER)
set(WEBSHELL_MACOS11_FLAGS)
if(WEBSHELL_CLANGXX_19 AND WEBSHELL_ARM64_LIBC_INCLUDE)
  # The newest libstdc++ of the cross headers.
  file(GLOB _cxx_versions LIST_DIRECTORIES true "${WEBSHELL_ARM64_LIBC_INCLUDE}/c++/*")
  list(SORT _cxx_versions COMPARE NATURAL ORDER DESCENDING)
  list(GET _cxx_versions 0 _cxx)
  if(EXISTS "${_cxx}/aarch64-linux-gnu/bits/c++config.h")
    execute_process(COMMAND "${WEBSHELL_CLANGXX_19}" -print-resource-dir
      OUTPUT_VARIABLE _resource OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(WEBSHELL_MACOS11_COMPILER "${WEBSHELL_CLANGXX_19}")
    set(WEBSHELL_MACOS11_FLAGS
      -target arm64-apple-macos11 -Werror=unguarded-availability-new
      # glibc's headers define these names, which clang keeps for nullability
      # on Apple targets.
      -nostdinc -nostdinc++ -U__nonnull -U__nullable -U__null_unspecified -D_GNU_SOURCE
      -isystem "${_resource}/include"
      -isystem "${_cxx}" -isystem "${_cxx}/aarch64-linux-gnu"
      -isystem "${WEBSHELL_ARM64_LIBC_INCLUDE}")
  endif()
endif()
