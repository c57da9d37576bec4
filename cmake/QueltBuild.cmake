# Shared build helpers: warnings, tests, benchmarks and fuzz targets for every C++ folder.

set(QUELT_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wconversion -Wsign-conversion -Wimplicit-fallthrough -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Coroutine frames trip g++ 12's dangling-reference heuristics without a real fault.
  list(APPEND QUELT_WARNINGS -Wno-maybe-uninitialized)
  # A unity build includes each source into one file, so g++ takes the sources for headers and
  # warns of every coroutine frame that holds a file-local type.
  if(CMAKE_UNITY_BUILD)
    list(APPEND QUELT_WARNINGS -Wno-subobject-linkage)
  endif()
endif()

# A compiler cache where the machine has one (scripts/setup installs it), unless the caller chose
# a launcher; the browser build's toolchain file puts it behind its own. Paths below the sources
# are hashed relative to them, so that another clone of the tree finds the same entries.
find_program(QUELT_CCACHE ccache)
if(QUELT_CCACHE AND NOT QUELT_WASM)
  foreach(lang C CXX)
    if(NOT CMAKE_${lang}_COMPILER_LAUNCHER)
      set(CMAKE_${lang}_COMPILER_LAUNCHER env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "${QUELT_CCACHE}")
    endif()
  endforeach()
endif()

if(QUELT_WASM)
  # The browser build has no exceptions.
  add_compile_options(-fno-exceptions)
  add_link_options(-fno-exceptions -sALLOW_MEMORY_GROWTH=1)
endif()

if(QUELT_FUZZ)
  # Code built on the coroutine vocabulary gives up UBSan's function check (quelt_core_async says why).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Our own targets: warnings as errors.
function(quelt_target_defaults target)
  target_compile_options(${target} PRIVATE ${QUELT_WARNINGS})
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# GoogleTest: the system package natively; built from its sources (without exceptions)
# for the browser build, where /usr/include is not visible.
if(QUELT_WASM)
  set(QUELT_GTEST_SRC /usr/src/googletest/googletest)
  add_library(quelt_gtest STATIC ${QUELT_GTEST_SRC}/src/gtest-all.cc ${QUELT_GTEST_SRC}/src/gtest_main.cc)
  target_include_directories(quelt_gtest SYSTEM PUBLIC ${QUELT_GTEST_SRC}/include PRIVATE ${QUELT_GTEST_SRC})
  target_compile_definitions(quelt_gtest PUBLIC GTEST_HAS_EXCEPTIONS=0 GTEST_HAS_DEATH_TEST=0 GTEST_HAS_STREAM_REDIRECTION=0)
  set(QUELT_GTEST_LIBS quelt_gtest)
elseif(NOT QUELT_FUZZ)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  set(QUELT_GTEST_LIBS GTest::gtest GTest::gmock GTest::gtest_main)
endif()

# quelt_add_test(<name> SOURCES ... LIBS ... [INCLUDES ...] [NATIVE_ONLY] [LABELS ...])
# One GoogleTest program; natively each case is its own CTest entry, in the browser build the
# program runs under Node as one entry named "wasm.<name>".
function(quelt_add_test name)
  cmake_parse_arguments(T "NATIVE_ONLY" "" "SOURCES;LIBS;INCLUDES;LABELS" ${ARGN})
  if(QUELT_FUZZ OR (QUELT_WASM AND T_NATIVE_ONLY))
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  if(NOT QUELT_WASM)
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/shared-core/testing/native/src/engine_threads_ended.cpp")
  endif()
  quelt_target_defaults(${name})
  target_include_directories(${name} PRIVATE ${T_INCLUDES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${QUELT_GTEST_LIBS})
  if(QUELT_WASM)
    target_link_libraries(${name} PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
    add_test(NAME wasm.${name} COMMAND node "${PROJECT_SOURCE_DIR}/cmake/run-wasm-test.cjs" $<TARGET_FILE:${name}>)
    set_tests_properties(wasm.${name} PROPERTIES LABELS "wasm;${T_LABELS}")
  else()
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
    # Discovery's PROPERTIES cannot carry a list, so the labels are set by a script that
    # CTest reads once the cases are known.
    set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${labels_script}"
         "if(DEFINED ${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"native;${T_LABELS}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
  endif()
endfunction()

# quelt_add_benchmark(<name> SOURCES ... LIBS ...)
# A Google Benchmark program. Natively a CTest entry runs it briefly so that it keeps working;
# scripts/bench runs the optimised build for the figures.
function(quelt_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(QUELT_WASM OR QUELT_FUZZ OR NOT QUELT_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  quelt_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY QUELT_BENCHMARKS ${name})
  add_test(NAME bench.${name} COMMAND ${name} --benchmark_min_time=0.01)
  set_tests_properties(bench.${name} PROPERTIES LABELS "bench")
endfunction()

# quelt_add_fuzzer(<name> SOURCES ... LIBS ... [INCLUDES dir ...] [CORPUS dir] [SECONDS n])
# A libFuzzer target, built only in the fuzz tree; its CTest entry runs it for a short while
# over its seed corpus. INCLUDES names folders of fuzz checks shared with another module.
function(quelt_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;SECONDS" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT QUELT_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  add_executable(${name} ${F_SOURCES})
  quelt_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${F_LIBS} -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE ${F_INCLUDES})
  set(work "${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus")
  file(MAKE_DIRECTORY "${work}")
  set(dirs "${work}")
  if(F_CORPUS)
    list(APPEND dirs "${F_CORPUS}")
  endif()
  add_test(NAME fuzz.${name}
           COMMAND ${name} -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 ${dirs})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS "fuzz" TIMEOUT 300)
endfunction()

# Makes this tree's CTest run include the tests of the other build trees named in
# QUELT_INCLUDE_TEST_TREES (those that have been built).
function(quelt_include_test_trees)
  set(script "${CMAKE_BINARY_DIR}/QueltIncludedTrees.cmake")
  set(body "")
  foreach(tree ${QUELT_INCLUDE_TEST_TREES})
    string(APPEND body "if(EXISTS \"${tree}/CTestTestfile.cmake\")\n  subdirs(\"${tree}\")\nendif()\n")
  endforeach()
  file(WRITE "${script}" "${body}")
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
