# The bridge end to end: a harness application with compiled-in test pages.

set(_bridge_gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${_bridge_gen})
webshell_embed_assets(${_bridge_gen}/bridge_pages.cpp ${CMAKE_CURRENT_SOURCE_DIR}/harness/bridge_pages bridgeHarnessPages)
add_executable(bridge_harness harness/bridge_harness.cpp ${_bridge_gen}/bridge_pages.cpp)
target_link_libraries(bridge_harness PRIVATE ferroglen_context webshell webshell_process webshell_warnings)

include(bridge_reports.cmake)
webshell_bridge_report_tests(e2e.bridge_without_x11 bridge_harness
  LAUNCHER ${CMAKE_CURRENT_SOURCE_DIR}/xvfb-run-wm -- ENVIRONMENT ${E2E_ENV})
