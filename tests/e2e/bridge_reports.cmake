# The bridge's harness application and the bridge tests that judge only what
# its pages report: here under tests/e2e, and on a Mac under tests/macos.

# webshell_bridge_harness(): the target bridge_harness, a webshell application
# with the compiled-in test pages of tests/e2e/harness/bridge_pages.
function(webshell_bridge_harness)
  set(harness ${PROJECT_SOURCE_DIR}/tests/e2e/harness)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${gen})
  webshell_embed_assets(${gen}/bridge_pages.cpp ${harness}/bridge_pages bridgeHarnessPages)
  add_executable(bridge_harness ${harness}/bridge_harness.cpp ${gen}/bridge_pages.cpp)
  target_link_libraries(bridge_harness PRIVATE ferroglen_context webshell webshell_process webshell_warnings)
endfunction()

# The bridge tests that judge only what the pages report, so that they run
# where no X11 tool reaches the window: on a Mac, in a real WKWebView; and
# here once more, on the display that xvfb-run-wm gives them, to keep that
# way of running them working. They are the ones test_bridge.py marks
# @judged_by_reports.
set(_bridge_tests ${CMAKE_CURRENT_LIST_DIR}/test_bridge.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_bridge_tests})
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/list_tests.py --marked judged_by_reports ${_bridge_tests}
  OUTPUT_VARIABLE _marked RESULT_VARIABLE _listed)
if(NOT _listed EQUAL 0 OR _marked STREQUAL "")
  message(FATAL_ERROR "listing the bridge tests judged by their reports failed")
endif()
string(REGEX REPLACE "test_bridge\\.Bridge\\.test_" "" _marked "${_marked}")
string(STRIP "${_marked}" _marked)
string(REPLACE "\n" ";" WEBSHELL_BRIDGE_REPORT_CASES "${_marked}")

# webshell_bridge_report_tests(<name prefix> <harness target> [LAUNCHER cmd...] [ENVIRONMENT var=value...])
function(webshell_bridge_report_tests prefix harness)
  cmake_parse_arguments(BRIDGE "" "" "LAUNCHER;ENVIRONMENT" ${ARGN})
  set(env ${BRIDGE_ENVIRONMENT} BRIDGE_HARNESS=$<TARGET_FILE:${harness}>
    BRIDGE_PAGES=${PROJECT_SOURCE_DIR}/tests/e2e/harness/bridge_pages BRIDGE_WITHOUT_X11=1 PYTHONDONTWRITEBYTECODE=1)
  foreach(case ${WEBSHELL_BRIDGE_REPORT_CASES})
    add_test(NAME ${prefix}.${case}
      COMMAND ${BRIDGE_LAUNCHER} ${Python3_EXECUTABLE} -m unittest -v test_bridge.Bridge.test_${case}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/e2e)
    set_tests_properties(${prefix}.${case} PROPERTIES LABELS e2e TIMEOUT 180 ENVIRONMENT "${env}")
  endforeach()
endfunction()
