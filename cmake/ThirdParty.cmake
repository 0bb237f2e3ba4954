# The compiled libraries from outside the tree that the programs link, each
# declared once below and linked as third_party::<name>.
#
# Where they come from (WEBSHELL_THIRD_PARTY_FROM_SOURCE):
# - from the system, the default off a Mac: Debian's packages, found through
#   pkg-config;
# - on a Mac, built here from the pinned upstream source, its SHA-256
#   checked, as static libraries for the build's deployment target and
#   architectures, and linked into the program. Homebrew's are built for
#   the macOS that Homebrew runs on, newer than the bundle's minimum, and a
#   dylib of theirs would be loaded from outside the bundle, which a Mac
#   without Homebrew does not have.
# A library is built (downloaded first, into the build tree) only when a
# target that links it is.
#
# webshell_third_party(<name> URL <address> SHA256 <hash> PKG_CONFIG <module>
#   [LIBRARIES <archive name>...]   what its install puts in lib/ (lib<name>.a);
#                                   none for a library of headers only
#   [HEADERS <folder>]              headers only: the source's folder to include; nothing is built
#   [CMAKE_ARGS <-DVAR=value>...]   options of its own build
#   [DEFINITIONS <NAME=value>...]   what its headers need defined as it was built
#                                   (what its pkg-config file would say)
#   [LINKS <target>...])            what its archives need linked after them
#
# Each target is also in the installed package (cmake/Install.cmake), as
# webshell::third_party_<name>: what an application must link for the
# framework's archives. From the system, the package's config finds the
# same pkg-config module again; built here, its archives are installed in
# lib/webshell/. A library of headers only is the build's alone.

include(ExternalProject)
include(GNUInstallDirs)

if(APPLE)
  set(_webshell_from_source ON)
else()
  set(_webshell_from_source OFF)
endif()
option(WEBSHELL_THIRD_PARTY_FROM_SOURCE "Build the third-party libraries from their pinned sources" ${_webshell_from_source})
set(WEBSHELL_THIRD_PARTY_DOWNLOADS ${PROJECT_BINARY_DIR}/third_party/downloads CACHE PATH
  "Where the third-party sources are downloaded to")

function(webshell_third_party name)
  cmake_parse_arguments(TP "" "URL;SHA256;PKG_CONFIG;HEADERS" "LIBRARIES;CMAKE_ARGS;DEFINITIONS;LINKS" ${ARGN})
  string(LENGTH "${TP_SHA256}" hash_length)
  if(NOT TP_URL MATCHES "^https://" OR NOT TP_SHA256 MATCHES "^[0-9a-f]+$" OR NOT hash_length EQUAL 64
     OR NOT TP_PKG_CONFIG)
    message(FATAL_ERROR "webshell_third_party(${name}): an https URL, its SHA256 (64 hex digits) and PKG_CONFIG"
      " are needed")
  endif()
  set(target webshell_third_party_${name})

  if(NOT WEBSHELL_THIRD_PARTY_FROM_SOURCE)
    pkg_check_modules(WEBSHELL_TP_${name} QUIET IMPORTED_TARGET GLOBAL ${TP_PKG_CONFIG})
    if(NOT WEBSHELL_TP_${name}_FOUND)
      # Only what links it needs it: that target's generation fails.
      message(STATUS "Third-party ${name}: ${TP_PKG_CONFIG} not found through pkg-config")
      return()
    endif()
    add_library(${target} INTERFACE)
    if(TP_HEADERS)
      target_link_libraries(${target} INTERFACE $<BUILD_INTERFACE:PkgConfig::WEBSHELL_TP_${name}>)
    else()
      target_link_libraries(${target} INTERFACE PkgConfig::WEBSHELL_TP_${name})
      set_property(GLOBAL APPEND PROPERTY WEBSHELL_THIRD_PARTY_PKG_CONFIG "WEBSHELL_TP_${name}|${TP_PKG_CONFIG}")
    endif()
    webshell_third_party_export(${name})
    return()
  endif()

  set(prefix ${PROJECT_BINARY_DIR}/third_party/${name})
  set(install ${prefix}/install)
  set(source ${prefix}/source)
  set(archives)
  foreach(library ${TP_LIBRARIES})
    list(APPEND archives ${install}/lib/${CMAKE_STATIC_LIBRARY_PREFIX}${library}${CMAKE_STATIC_LIBRARY_SUFFIX})
  endforeach()
  set(download URL ${TP_URL} URL_HASH SHA256=${TP_SHA256} TLS_VERIFY ON
    DOWNLOAD_DIR ${WEBSHELL_THIRD_PARTY_DOWNLOADS} DOWNLOAD_EXTRACT_TIMESTAMP ON)
  if(TP_HEADERS)
    ExternalProject_Add(${name}_external ${download}
      PREFIX ${prefix} SOURCE_DIR ${source}
      CONFIGURE_COMMAND "" BUILD_COMMAND "" INSTALL_COMMAND ""
      EXCLUDE_FROM_ALL ON)
    set(includes ${source}/${TP_HEADERS})
  else()
    # The same compilers, SDK, deployment target and architectures as the
    # program; a Release build of static archives. CMake 4 no longer
    # configures projects that ask for a CMake older than 3.5.
    set(toolchain)
    if(CMAKE_TOOLCHAIN_FILE)
      set(toolchain -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${CMAKE_TOOLCHAIN_FILE})
    endif()
    ExternalProject_Add(${name}_external ${download}
      PREFIX ${prefix} SOURCE_DIR ${source} INSTALL_DIR ${install}
      CMAKE_ARGS ${TP_CMAKE_ARGS}
      CMAKE_CACHE_ARGS
        ${toolchain}
        -DCMAKE_C_COMPILER:FILEPATH=${CMAKE_C_COMPILER}
        -DCMAKE_CXX_COMPILER:FILEPATH=${CMAKE_CXX_COMPILER}
        -DCMAKE_C_FLAGS:STRING=${CMAKE_C_FLAGS}
        -DCMAKE_CXX_FLAGS:STRING=${CMAKE_CXX_FLAGS}
        -DCMAKE_OSX_SYSROOT:STRING=${CMAKE_OSX_SYSROOT}
        -DCMAKE_OSX_DEPLOYMENT_TARGET:STRING=${CMAKE_OSX_DEPLOYMENT_TARGET}
        -DCMAKE_OSX_ARCHITECTURES:STRING=${CMAKE_OSX_ARCHITECTURES}
        -DCMAKE_BUILD_TYPE:STRING=Release
        -DBUILD_SHARED_LIBS:BOOL=OFF
        -DCMAKE_POSITION_INDEPENDENT_CODE:BOOL=ON
        -DCMAKE_INSTALL_PREFIX:PATH=<INSTALL_DIR>
        -DCMAKE_INSTALL_LIBDIR:PATH=lib
        -DCMAKE_INSTALL_INCLUDEDIR:PATH=include
        -DCMAKE_POLICY_VERSION_MINIMUM:STRING=3.5
      BUILD_BYPRODUCTS ${archives}
      EXCLUDE_FROM_ALL ON)
    set(includes ${install}/include)
  endif()

  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE $<BUILD_INTERFACE:${includes}>)
  foreach(definition ${TP_DEFINITIONS})
    target_compile_definitions(${target} INTERFACE $<BUILD_INTERFACE:${definition}>)
  endforeach()
  foreach(archive ${archives})
    get_filename_component(file ${archive} NAME)
    target_link_libraries(${target} INTERFACE $<BUILD_INTERFACE:${archive}>
      $<INSTALL_INTERFACE:$<INSTALL_PREFIX>/${CMAKE_INSTALL_LIBDIR}/webshell/${file}>)
  endforeach()
  target_link_libraries(${target} INTERFACE ${TP_LINKS})
  set_property(GLOBAL APPEND PROPERTY WEBSHELL_THIRD_PARTY_ARCHIVES ${archives})
  add_dependencies(${target} ${name}_external)
  webshell_third_party_export(${name})
endfunction()

# The alias the build links, and the name in the installed package.
function(webshell_third_party_export name)
  set(target webshell_third_party_${name})
  set_target_properties(${target} PROPERTIES EXPORT_NAME third_party_${name})
  set_property(GLOBAL APPEND PROPERTY WEBSHELL_THIRD_PARTY_TARGETS ${target})
  add_library(third_party::${name} ALIAS ${target})
endfunction()

# The open pattern of the shell-command facility. The same release as
# Debian 12's; no JIT (the facility does not ask for it) and none of the
# programs, whose optional libraries could come from anywhere.
webshell_third_party(pcre2
  URL https://github.com/PCRE2Project/pcre2/releases/download/pcre2-10.42/pcre2-10.42.tar.gz
  SHA256 c33b418e3b936ee3153de2c61cc638e7e4fe3156022a5c77d0711bcbb9d64f1f
  PKG_CONFIG libpcre2-8>=10.30
  LIBRARIES pcre2-8
  CMAKE_ARGS -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_SUPPORT_JIT=OFF
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF
    -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF -DPCRE2_SHOW_REPORT=OFF)

# The bridge's JSON codec: simdjson reads, RapidJSON writes. simdjson is the
# release Debian 12 has. RapidJSON's last release (1.1.0, 2016) no longer
# compiles with clang 19 (Xcode 16's), which refuses its GenericStringRef
# assignment: a later commit of its master, where that assignment is gone.
webshell_third_party(simdjson
  URL https://github.com/simdjson/simdjson/archive/refs/tags/v3.0.1.tar.gz
  SHA256 156b1bc5eb0561b2bd166b46d191fd3d95a3e709cc63761477d3b7aec2b6e9ed
  PKG_CONFIG simdjson
  LIBRARIES simdjson
  CMAKE_ARGS -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=ON
  DEFINITIONS SIMDJSON_THREADS_ENABLED=1
  LINKS Threads::Threads)
webshell_third_party(rapidjson
  URL https://github.com/Tencent/rapidjson/archive/06d58b9e848c650114556a23294d0b6440078c61.tar.gz
  SHA256 30d28bbe0bfff9d8dc5d3cf62799b6ee550499cc1520e44bdece81e002480d19
  PKG_CONFIG RapidJSON
  HEADERS include)
