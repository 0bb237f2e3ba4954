# The bridge tests that judge only what the pages report, so that they run
# where no X11 tool reaches the window: on a Mac, in a real WKWebView; and
# here once more, on the display that xvfb-run-wm gives them, to keep that
# way of running them working.
set(WEBSHELL_BRIDGE_REPORT_CASES
  refusals_have_the_exact_texts_and_the_title_stays
  a_wrong_key_gets_no_answer_and_one_stderr_line_each
  links_with_a_blank_target_open_nothing_others_are_left_alone
  granted_scopes_run_what_they_name_spawned_lines_arrive_in_order_and_events_round_trip
  a_remote_loopback_page_is_refused_application_commands
  a_page_is_judged_by_its_own_address_while_a_navigation_is_pending
  messages_far_past_a_mebibyte_are_carried_whole_up_to_the_default_limit
  a_web_views_unanswered_messages_are_held_to_the_applications_budget)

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
