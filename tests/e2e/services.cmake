# The service launches: fake python3 and bun that record what they got, and
# one run with the real uvicorn and bun.
webshell_e2e_test(e2e.services.command_lines_and_outliving test_services
  FakeServices.test_exact_command_lines_and_directories_and_both_outlive_the_app)
webshell_e2e_test(e2e.services.second_launch test_services
  FakeServices.test_a_second_launch_starts_a_second_pair_beside_the_first)
webshell_e2e_test(e2e.services.silent_failures test_services
  FakeServices.test_without_bun_or_without_pelmo_the_api_server_still_starts_and_nothing_is_said)
webshell_e2e_test(e2e.services.real test_services
  RealServices.test_api_and_dev_server_answer_while_the_window_shows_its_page RESOURCE_LOCK port3000)
set_tests_properties(e2e.services.real PROPERTIES RESOURCE_LOCK "port3000;port8555")
