# The fake server's own tests (node --test), run with the native tree's CTest.
find_program(QUELT_NODE node REQUIRED)
add_test(NAME fake_server.node_tests
  COMMAND ${QUELT_NODE} --test
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(fake_server.node_tests PROPERTIES LABELS "node" TIMEOUT 300)
