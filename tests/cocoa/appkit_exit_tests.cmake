# The AppKit run test ended three ways: through Quit in the menu after its
# checks, by closing the last window, and by posted work that throws. Here
# under GNUstep (tests/cocoa) and on a Mac against the real AppKit
# (tests/macos), each with its own way of starting it.

# webshell_appkit_exit_tests(<test target> <toolkit: gnustep|macos> [LAUNCHER cmd...] [ENVIRONMENT var=value...])
function(webshell_appkit_exit_tests target toolkit)
  cmake_parse_arguments(EXIT "" "" "LAUNCHER;ENVIRONMENT" ${ARGN})
  # Standard error holds only the program's own one-line reports: what the
  # toolkit says there (an autorelease without a pool, restorable state)
  # fails the test, but for the lines it writes on its own, listed in
  # toolkit_stderr.txt and only there.
  set(run ${EXIT_LAUNCHER} ${PROJECT_SOURCE_DIR}/tests/cocoa/expect-exit
    --noise-from ${PROJECT_SOURCE_DIR}/tests/cocoa/toolkit_stderr.txt ${toolkit})
  set(exe $<TARGET_FILE:${target}>)
  add_test(NAME cocoa.appkit.checks_then_quit_through_the_menu
    COMMAND ${run} 0 --stdout "exit requested" -- ${exe} --end=quit)
  add_test(NAME cocoa.appkit.closing_the_last_window_ends_with_zero
    COMMAND ${run} 0 --stdout "window closed" -- ${exe} --end=close --gtest_filter=NONE)
  add_test(NAME cocoa.appkit.failing_posted_work_ends_with_101
    COMMAND ${run} 101 --stderr "webshell: unexpected error in work posted to the main thread: posted work failed"
      -- ${exe} --end=throw --gtest_filter=NONE)
  set(tests cocoa.appkit.checks_then_quit_through_the_menu cocoa.appkit.closing_the_last_window_ends_with_zero
    cocoa.appkit.failing_posted_work_ends_with_101)
  set_tests_properties(${tests} PROPERTIES LABELS e2e TIMEOUT 60)
  if(EXIT_ENVIRONMENT)
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT "${EXIT_ENVIRONMENT}")
  endif()
  set(WEBSHELL_APPKIT_EXIT_TESTS ${tests} PARENT_SCOPE)
endfunction()
