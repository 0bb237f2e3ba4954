# Soak and fault tests: bounded in count and time, label soak (make test runs
# them in the default build only).
function(webshell_soak_test name module test)
  cmake_parse_arguments(SOAK "" "PROCESSORS;TIMEOUT" "" ${ARGN})
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} -m unittest -v ${module}.${test}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES LABELS soak ENVIRONMENT "${E2E_ENV}"
    TIMEOUT ${SOAK_TIMEOUT} PROCESSORS ${SOAK_PROCESSORS})
endfunction()

# 200 cycles over up to four displays at once.
webshell_soak_test(soak.start_and_close test_soak
  StartAndClose.test_every_cycle_exits_zero_and_leaves_only_the_services PROCESSORS 4 TIMEOUT 900)

# The bridge under load, with the bridge's harness application.
if(TARGET bridge_harness)
  set(_soak_bridge_env ${E2E_ENV} BRIDGE_HARNESS=$<TARGET_FILE:bridge_harness>
    BRIDGE_PAGES=${CMAKE_CURRENT_SOURCE_DIR}/harness/bridge_pages)
  foreach(_case
      a_hundred_thousand_mixed_requests_are_each_answered_or_dropped_and_memory_returns
      closing_the_window_while_requests_are_in_flight_exits_zero)
    add_test(NAME soak.bridge.${_case}
      COMMAND ${Python3_EXECUTABLE} -m unittest -v test_bridge_soak.BridgeSoak.test_${_case}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(soak.bridge.${_case} PROPERTIES LABELS soak TIMEOUT 600 ENVIRONMENT "${_soak_bridge_env}")
  endforeach()
endif()
