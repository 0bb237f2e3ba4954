# The bridge end to end: a harness application with compiled-in test pages.

include(bridge_reports.cmake)
webshell_bridge_harness()
webshell_bridge_report_tests(e2e.bridge_without_x11 bridge_harness
  LAUNCHER ${CMAKE_CURRENT_SOURCE_DIR}/xvfb-run-wm -- ENVIRONMENT ${E2E_ENV})
