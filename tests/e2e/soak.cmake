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
