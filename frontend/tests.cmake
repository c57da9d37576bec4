# The front end's suites as entries of the native tree's CTest run: the import-circle and type
# checks (build-support/import-cycles.js, svelte-check), the unit and component tests (Vitest
# under jsdom) and the end-to-end tests in Debian's Chromium. scripts/setup has run npm ci in
# this folder.
find_program(QUELT_NODE node REQUIRED)
find_program(QUELT_NPM npm REQUIRED)

set(QUELT_FRONTEND_DIR "${CMAKE_CURRENT_LIST_DIR}")

add_test(NAME frontend.check COMMAND "${QUELT_NPM}" run --silent check
         WORKING_DIRECTORY "${QUELT_FRONTEND_DIR}")
add_test(NAME frontend.unit COMMAND "${QUELT_NPM}" run --silent test:unit
         WORKING_DIRECTORY "${QUELT_FRONTEND_DIR}")
# The end-to-end run builds the front end first, so it always tests the current sources.
add_test(NAME frontend.e2e COMMAND "${QUELT_NODE}" e2e/run.mjs
         WORKING_DIRECTORY "${QUELT_FRONTEND_DIR}")

# All three write the router's generated files under .svelte-kit: one at a time.
set_tests_properties(frontend.check frontend.unit frontend.e2e PROPERTIES
                     LABELS "frontend" RESOURCE_LOCK quelt_frontend ENVIRONMENT "NO_COLOR=1")
set_tests_properties(frontend.check frontend.unit PROPERTIES TIMEOUT 900)
set_tests_properties(frontend.e2e PROPERTIES TIMEOUT 900)
