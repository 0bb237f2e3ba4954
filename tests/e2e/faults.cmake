# What happens to desktop programs: closed standard streams, a killed web
# process, starved resource limits. The stream cases also run the bridge
# harness, for its dropped-request line.
set(_faults_env ${E2E_ENV} BRIDGE_HARNESS=$<TARGET_FILE:bridge_harness>)
foreach(_case
    ClosedStreams.test_closed_streams_are_reopened_on_dev_null_and_reports_do_not_stall_the_window
    ClosedStreams.test_children_still_get_three_pipes_when_the_program_had_none
    WebProcessEnds.test_a_killed_web_process_is_replaced_and_the_page_painted_again
    WebProcessEnds.test_a_web_process_that_keeps_ending_is_given_up_and_the_application_stays
    StarvedLimits.test_a_limit_below_the_engines_floor_ends_with_101_naming_it_and_one_above_starts)
  string(REGEX REPLACE "^[A-Za-z]+\\.test_" "" _short ${_case})
  add_test(NAME e2e.faults.${_short}
    COMMAND ${Python3_EXECUTABLE} -m unittest -v test_faults.${_case}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(e2e.faults.${_short} PROPERTIES LABELS e2e TIMEOUT 240 ENVIRONMENT "${_faults_env}")
endforeach()
