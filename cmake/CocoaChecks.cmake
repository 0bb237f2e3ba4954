# What the AppKit backend's checks need where there is no macOS SDK: the
# compiler, GNUstep, the shims, and the flags and the compile function of the
# four builds that tests/cocoa makes from the backend's sources
# (webshell/src/cocoa). The four builds:
#   A. webshell_cocoa_gnustep: against GNUstep with the GCC Objective-C
#      runtime, a normal OBJCXX library that the run tests link and run
#      under Xvfb (link webshell_gnustep);
#   B. webshell_cocoa_arc: as ARC code, syntax only (no ARC runtime exists
#      here);
#   C. webshell_cocoa_macos: as arm64 macOS 11 objects with Apple's
#      Objective-C ABI (cmake/MacosTarget.cmake's flags), where a call of an
#      API newer than macOS 11 outside @available is an error. They cannot
#      be linked;
#   D. webshell_cocoa_sdk11: C's flags, syntax only, against the stand-in
#      declarations cut back to what the macOS 11 SDK declares: a message
#      that only a newer SDK declares is refused there, guarded or not.
# Include from the top-level list file: OBJCXX must be enabled there, since
# both the backend and its tests compile it.

include(cmake/MacosTarget.cmake)
if(NOT WEBSHELL_MACOS11_FLAGS)
  message(FATAL_ERROR "the AppKit checks need clang 19 and the arm64 C and C++ headers; "
    "run scripts/install-deps, or configure with -DWEBSHELL_COCOA_CHECKS=OFF")
endif()
# One compiler for the four builds: the one that compiles for macOS 11.
set(WEBSHELL_OBJC_COMPILER "${WEBSHELL_MACOS11_COMPILER}")
if(NOT CMAKE_OBJCXX_COMPILER)
  set(CMAKE_OBJCXX_COMPILER "${WEBSHELL_OBJC_COMPILER}")
endif()
enable_language(OBJCXX)

# GCC's objc/ headers (the runtime GNUstep is built on): clang does not look
# in GCC's include folder by itself.
execute_process(COMMAND gcc -print-file-name=include
  OUTPUT_VARIABLE WEBSHELL_GCC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS "${WEBSHELL_GCC_INCLUDE}/objc/runtime.h")
  message(FATAL_ERROR "GCC's Objective-C headers are missing (libobjc-12-dev); run scripts/install-deps")
endif()

find_path(WEBSHELL_GNUSTEP_INCLUDE AppKit/AppKit.h PATH_SUFFIXES GNUstep
  DOC "GNUstep's header folder (libgnustep-gui-dev)")
find_library(WEBSHELL_GNUSTEP_GUI gnustep-gui)
find_library(WEBSHELL_GNUSTEP_BASE gnustep-base)
find_library(WEBSHELL_OBJC_RUNTIME NAMES objc libobjc.so.4)
find_library(WEBSHELL_BLOCKS_RUNTIME BlocksRuntime)
find_path(WEBSHELL_NLOHMANN_INCLUDE nlohmann/json.hpp)
foreach(var WEBSHELL_GNUSTEP_INCLUDE WEBSHELL_GNUSTEP_GUI WEBSHELL_GNUSTEP_BASE WEBSHELL_OBJC_RUNTIME
    WEBSHELL_BLOCKS_RUNTIME WEBSHELL_NLOHMANN_INCLUDE)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not found: the AppKit checks need GNUstep and the blocks runtime; "
      "run scripts/install-deps, or configure with -DWEBSHELL_COCOA_CHECKS=OFF")
  endif()
endforeach()

# Shims, generated into the build tree:
#  - ARC rejects GCC's objc/runtime.h, which reads object->class_pointer from
#    an id; a copy with a bridged cast goes first on the ARC include path
#    (its quoted includes become <objc/...>, since the copy stands alone);
#  - the arm64 build needs the folder of GCC's Objective-C headers without
#    the rest of the host's, and nlohmann's headers without /usr/include.
set(WEBSHELL_COCOA_SHIMS "${CMAKE_BINARY_DIR}/cocoa-shims")
file(READ "${WEBSHELL_GCC_INCLUDE}/objc/runtime.h" _runtime)
string(REPLACE "return object->class_pointer;"
  "return ((struct objc_object *)(__bridge void *)object)->class_pointer;" _patched "${_runtime}")
if(_patched STREQUAL _runtime)
  message(FATAL_ERROR "GCC's objc/runtime.h changed: the ARC patch no longer applies")
endif()
string(REGEX REPLACE "#include \"([a-z_-]+\\.h)\"" "#include <objc/\\1>" _patched "${_patched}")
file(MAKE_DIRECTORY "${WEBSHELL_COCOA_SHIMS}/arc/objc")
# Written only when it changes, so a new configure rebuilds nothing.
file(WRITE "${WEBSHELL_COCOA_SHIMS}/runtime.h.new" "${_patched}")
file(COPY_FILE "${WEBSHELL_COCOA_SHIMS}/runtime.h.new" "${WEBSHELL_COCOA_SHIMS}/arc/objc/runtime.h" ONLY_IF_DIFFERENT)
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${WEBSHELL_GCC_INCLUDE}/objc/runtime.h")
file(MAKE_DIRECTORY "${WEBSHELL_COCOA_SHIMS}/macos")
file(CREATE_LINK "${WEBSHELL_NLOHMANN_INCLUDE}/nlohmann" "${WEBSHELL_COCOA_SHIMS}/macos/nlohmann" SYMBOLIC)

# What stands in for the macOS SDK here, kept apart from the backend, which
# holds only what ships on a Mac: the GNUstep fills (gnustep/, with the one
# source the run build and the checks compile beside the backend's), the
# WebKit declarations (webkit/) and header shims (shims/). An Apple build
# uses none of it.
set(WEBSHELL_COCOA_STAND_INS "${CMAKE_SOURCE_DIR}/tests/cocoa/stand_ins")
set(WEBSHELL_COCOA_STAND_IN_SOURCES "${WEBSHELL_COCOA_STAND_INS}/gnustep/gnustep_compat.mm")
set(_stand_ins "${WEBSHELL_COCOA_STAND_INS}")

# Flags the four builds share.
set(WEBSHELL_OBJC_COMMON_FLAGS
  -fobjc-exceptions -fexceptions -fblocks -fconstant-string-class=NSConstantString
  -DGNUSTEP -DGNUSTEP_BASE_LIBRARY=1 -DGNU_GUI_LIBRARY=1 -DGNU_RUNTIME=1 -D_NATIVE_OBJC_EXCEPTIONS)
set(WEBSHELL_OBJC_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(WEBSHELL_WERROR)
  list(APPEND WEBSHELL_OBJC_WARNING_FLAGS -Werror)
endif()

# A: what an OBJCXX target links to build against GNUstep and run.
add_library(webshell_gnustep INTERFACE)
target_compile_options(webshell_gnustep INTERFACE
  $<$<COMPILE_LANGUAGE:OBJCXX>:-fobjc-runtime=gcc ${WEBSHELL_OBJC_COMMON_FLAGS} -idirafter ${WEBSHELL_GCC_INCLUDE}>)
target_include_directories(webshell_gnustep SYSTEM INTERFACE
  "${_stand_ins}/shims" "${WEBSHELL_GNUSTEP_INCLUDE}")
# The fills and declarations are ours: warnings apply to them as to the backend.
target_include_directories(webshell_gnustep INTERFACE "${_stand_ins}/gnustep" "${_stand_ins}/webkit")
# GNUstep's base library carries a _Block_copy of its own that copies
# nothing (a block kept past its frame then runs from a dead stack), and
# its headers import the copy functions weakly, which alone would not keep a
# library under --as-needed. The blocks runtime goes first, always linked,
# so that its functions are the ones every block reference binds to.
target_link_libraries(webshell_gnustep INTERFACE
  "-Wl,--push-state,--no-as-needed" ${WEBSHELL_BLOCKS_RUNTIME} "-Wl,--pop-state"
  ${WEBSHELL_GNUSTEP_GUI} ${WEBSHELL_GNUSTEP_BASE} ${WEBSHELL_OBJC_RUNTIME}
  Threads::Threads)

# B and C: the include path before GNUstep's, and the compiler's own flags.
set(WEBSHELL_COCOA_ARC_FLAGS
  -x objective-c++ -std=c++20 -fobjc-runtime=gnustep-2.0 -fobjc-arc ${WEBSHELL_OBJC_COMMON_FLAGS}
  -I "${_stand_ins}/gnustep" -I "${_stand_ins}/webkit"
  -isystem "${WEBSHELL_COCOA_SHIMS}/arc" -isystem "${_stand_ins}/shims"
  -isystem "${WEBSHELL_GNUSTEP_INCLUDE}"
  -idirafter "${WEBSHELL_GCC_INCLUDE}")
set(WEBSHELL_COCOA_MACOS_FLAGS
  -x objective-c++ -std=c++20 ${WEBSHELL_MACOS11_FLAGS} -fobjc-arc ${WEBSHELL_OBJC_COMMON_FLAGS}
  -I "${_stand_ins}/gnustep" -I "${_stand_ins}/webkit"
  -isystem "${WEBSHELL_COCOA_SHIMS}/arc" -isystem "${_stand_ins}/shims" -isystem "${_stand_ins}/shims/macos"
  -isystem "${WEBSHELL_GNUSTEP_INCLUDE}" -isystem "${WEBSHELL_COCOA_SHIMS}/macos"
  -idirafter "${WEBSHELL_GCC_INCLUDE}")

# D: C's flags with the oldest SDK's declarations.
set(WEBSHELL_COCOA_SDK11_FLAGS ${WEBSHELL_COCOA_MACOS_FLAGS} -DWEBSHELL_SDK_MACOS=110000)

# webshell_cocoa_compile(<target> <mode: arc|macos|sdk11> INCLUDES dir... SOURCES file...)
# One custom command a source; the target is built with ALL, so `make build`
# fails on the first error. The arc and sdk11 modes leave a stamp, the macos
# mode an object <target>/<name>.o.
function(webshell_cocoa_compile target mode)
  cmake_parse_arguments(CC "" "" "INCLUDES;SOURCES" ${ARGN})
  if(mode STREQUAL "arc")
    set(flags ${WEBSHELL_COCOA_ARC_FLAGS} -fsyntax-only)
  elseif(mode STREQUAL "macos")
    set(flags ${WEBSHELL_COCOA_MACOS_FLAGS} -c)
  elseif(mode STREQUAL "sdk11")
    set(flags ${WEBSHELL_COCOA_SDK11_FLAGS} -fsyntax-only)
  else()
    message(FATAL_ERROR "webshell_cocoa_compile: mode ${mode} is not arc, macos or sdk11")
  endif()
  set(includes)
  foreach(dir ${CC_INCLUDES})
    list(APPEND includes "-I${dir}")
  endforeach()
  set(outputs)
  foreach(src ${CC_SOURCES})
    get_filename_component(abs "${src}" ABSOLUTE)
    get_filename_component(name "${src}" NAME_WE)
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    if(NOT mode STREQUAL "macos")
      set(out "${dir}/${name}.checked")
      set(compile "${WEBSHELL_OBJC_COMPILER}" ${flags} ${WEBSHELL_OBJC_WARNING_FLAGS} ${includes}
        -MD -MF "${dir}/${name}.d" -MT "${out}" "${abs}")
      set(finish COMMAND "${CMAKE_COMMAND}" -E touch "${out}")
    else()
      set(out "${dir}/${name}.o")
      set(compile "${WEBSHELL_OBJC_COMPILER}" ${flags} ${WEBSHELL_OBJC_WARNING_FLAGS} ${includes}
        -MD -MF "${dir}/${name}.d" -o "${out}" "${abs}")
      set(finish)
    endif()
    add_custom_command(OUTPUT "${out}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
      COMMAND ${compile}
      ${finish}
      DEPENDS "${abs}"
      DEPFILE "${dir}/${name}.d"
      COMMENT "Compiling ${name} as ${mode} Objective-C++"
      VERBATIM COMMAND_EXPAND_LISTS)
    list(APPEND outputs "${out}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  set_property(TARGET ${target} PROPERTY WEBSHELL_COCOA_OUTPUTS ${outputs})
endfunction()
