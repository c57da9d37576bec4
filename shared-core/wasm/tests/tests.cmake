# The browser build's suites (node --test): under Node with fake-indexeddb and the fake server,
# and in Debian's Chromium. They load the module from the wasm tree, which is built first.
find_program(QUELT_NODE node REQUIRED)
set(QUELT_WASM_TREE "${CMAKE_SOURCE_DIR}/build/wasm" CACHE PATH "The browser build's tree, whose module the suites load")
foreach(suite node chromium)
  add_test(NAME wasm_module.${suite}_tests
    COMMAND ${QUELT_NODE} --test ${suite}/
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(wasm_module.${suite}_tests PROPERTIES
    LABELS "wasm;${suite}" TIMEOUT 300
    ENVIRONMENT "QUELT_WASM_DIR=${QUELT_WASM_TREE}/shared-core/wasm")
endforeach()
