# The bridge end to end: a harness application with compiled-in test pages.

set(_bridge_gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${_bridge_gen})
webshell_embed_assets(${_bridge_gen}/bridge_pages.cpp ${CMAKE_CURRENT_SOURCE_DIR}/harness/bridge_pages bridgeHarnessPages)
add_executable(bridge_harness harness/bridge_harness.cpp ${_bridge_gen}/bridge_pages.cpp)
target_link_libraries(bridge_harness PRIVATE ferroglen_context webshell webshell_process webshell_warnings)

set(_bridge_env ${E2E_ENV} BRIDGE_HARNESS=$<TARGET_FILE:bridge_harness>
  BRIDGE_PAGES=${CMAKE_CURRENT_SOURCE_DIR}/harness/bridge_pages)
foreach(_case
    refusals_have_the_exact_texts_and_the_title_stays
    a_wrong_key_gets_no_answer_and_one_stderr_line_each
    links_with_a_blank_target_open_nothing_others_are_left_alone
    a_drag_region_neither_moves_nor_maximizes_the_window
    granted_a_drag_region_moves_the_window_and_a_double_click_toggles_maximize
    granted_print_opens_the_engines_print_dialog_and_answers_without_waiting_for_it
    granted_scopes_run_what_they_name_spawned_lines_arrive_in_order_and_events_round_trip
    a_remote_loopback_page_is_refused_application_commands
    a_page_is_judged_by_its_own_address_while_a_navigation_is_pending
    a_burst_of_requests_is_all_answered_and_memory_returns)
  add_test(NAME e2e.bridge.${_case}
    COMMAND ${Python3_EXECUTABLE} -m unittest -v test_bridge.Bridge.test_${_case}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(e2e.bridge.${_case} PROPERTIES LABELS e2e TIMEOUT 180 ENVIRONMENT "${_bridge_env}")
endforeach()
# Its leak report needs whole stacks to be told apart (lsan.supp).
set_property(TEST e2e.bridge.granted_print_opens_the_engines_print_dialog_and_answers_without_waiting_for_it
  APPEND PROPERTY ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0")

include(bridge_reports.cmake)
webshell_bridge_report_tests(e2e.bridge_without_x11 bridge_harness
  LAUNCHER ${CMAKE_CURRENT_SOURCE_DIR}/xvfb-run-wm -- ENVIRONMENT ${E2E_ENV})
