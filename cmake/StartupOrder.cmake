# webshell_startup_order(<target> <list>): the input sections named in <list>
# (one a line, as bench/startup_order.py writes them) linked together at the
# start of the program's code, ahead of the rest.
#
# The kernel maps a program's code in 64 KiB windows around each page that
# faults, so start-up pays for every window its functions are spread over:
# together, the code the first paint runs takes a third of the windows.
# Done where it can be: GNU ld on ELF, in the optimised builds whose
# link-time optimisation then gives each function a section of its own.
# A name that no longer exists matches nothing; a function missing from the
# list only stays where it was. Valgrind names only the functions in the
# section called .text, so bench/startup_order.py profiles a build without
# the order (WEBSHELL_STARTUP_ORDER=OFF).
option(WEBSHELL_STARTUP_ORDER "Link the functions that start-up runs together" ON)
function(webshell_startup_order target list)
  if(NOT WEBSHELL_STARTUP_ORDER OR APPLE OR NOT CMAKE_INTERPROCEDURAL_OPTIMIZATION
     OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  if(NOT DEFINED CACHE{WEBSHELL_LINKER_IS_GNU_LD})
    separate_arguments(flags UNIX_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} -Wl,--version
      OUTPUT_VARIABLE version ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND version MATCHES "(^|\n)GNU ld ")
      set(gnu_ld ON)
    else()
      set(gnu_ld OFF)
    endif()
    set(WEBSHELL_LINKER_IS_GNU_LD ${gnu_ld} CACHE INTERNAL "The programs are linked by GNU ld")
  endif()
  if(NOT WEBSHELL_LINKER_IS_GNU_LD)
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(STRINGS ${list} names REGEX "^[^#]")
  # The static initialisers and main first, as the default script has them.
  set(script "SECTIONS\n{\n  .text.startup_order :\n  {\n    *(.text.startup .text.startup.*)\n")
  foreach(name ${names})
    string(APPEND script "    *(${name})\n")
  endforeach()
  string(APPEND script "  }\n}\nINSERT BEFORE .text;\n")
  set(ld ${CMAKE_CURRENT_BINARY_DIR}/${target}_startup_order.ld)
  file(WRITE ${ld}.tmp "${script}")
  file(COPY_FILE ${ld}.tmp ${ld} ONLY_IF_DIFFERENT)
  target_link_options(${target} PRIVATE -ffunction-sections "LINKER:-T,${ld}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ld})
endfunction()
