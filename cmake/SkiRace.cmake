# The test programs' own sources: with SKIRACE_TEST_OPTIMIZATION (cmake/BuildOptions.cmake) they
# are compiled at that level (the libraries they test keep the build type's); with
# SKIRACE_TEST_PCH they share one precompiled GoogleTest header, made once by an object library;
# with SKIRACE_TEST_UNITY they are compiled that many to a unit. In a build with the fuzz targets
# they have no coverage instrumentation: only the libraries that the fuzz targets drive need it.
set(SKIRACE_TEST_OWN_OPTIONS ${SKIRACE_TEST_OPTIMIZATION})
if(SKIRACE_FUZZ)
  list(APPEND SKIRACE_TEST_OWN_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()
if(SKIRACE_USE_TEST_PCH)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/skirace_test_pch.cpp CONTENT "")
  add_library(skirace_test_pch OBJECT ${PROJECT_BINARY_DIR}/skirace_test_pch.cpp)
  target_compile_options(skirace_test_pch PRIVATE ${SKIRACE_TEST_OWN_OPTIONS})
  target_link_libraries(skirace_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  target_precompile_headers(skirace_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endif()
function(skirace_test_build_options name)
  target_compile_options(${name} PRIVATE ${SKIRACE_TEST_OWN_OPTIONS})
  if(SKIRACE_TEST_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${SKIRACE_TEST_UNITY})
    # gcc takes a source included into a unit for a header, and a header's test class whose
    # fixture lies in an anonymous namespace for a fault: in a unit it is none.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  if(SKIRACE_USE_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM skirace_test_pch)
  endif()
endfunction()

# skirace_test_libraries(OUT LIBS...): LIBS with each library that has a shared form for the test
# programs (SKIRACE_SHARED_FOR_<library>, a global property: `game`, `game_test_support`) named
# by that form.
function(skirace_test_libraries out)
  set(libraries)
  foreach(library IN LISTS ARGN)
    get_property(shared GLOBAL PROPERTY SKIRACE_SHARED_FOR_${library})
    if(shared)
      list(APPEND libraries ${shared})
    else()
      list(APPEND libraries ${library})
    endif()
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# Every test's time limit: SKIRACE_TEST_TIMEOUT seconds, or its own in tests/TestTimeouts.cmake
# (the tests that take longer: 3 times or more their time on 2 processors under AddressSanitizer,
# so that a loaded machine does not fail them and a hang still fails soon). CTest reads that table
# after each program's list of tests (names it does not have are passed over).
set(SKIRACE_TEST_TIMEOUT 120)
function(skirace_test_timeouts)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${PROJECT_SOURCE_DIR}/tests/TestTimeouts.cmake)
endfunction()

# skirace_test(NAME SOURCES... LIBS ...): one GoogleTest program, its tests registered with CTest.
function(skirace_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  skirace_test_libraries(libraries ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE ${libraries} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  skirace_test_build_options(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${SKIRACE_TEST_TIMEOUT})
  skirace_test_timeouts()
endfunction()

# skirace_fuzz_target(NAME SOURCE LIBS ...): a libFuzzer target that CTest runs for a few seconds
# over its corpus in tests/fuzz/corpus/NAME (the corpus in the tree is only read; what the fuzzer
# finds goes to a folder in the build tree). Only in a clang build with SKIRACE_FUZZ.
set(SKIRACE_FUZZ_SECONDS 5 CACHE STRING "How long each fuzz target runs in the test suite")
function(skirace_fuzz_target name source)
  if(NOT SKIRACE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   $<TARGET_FILE:${name}> -max_total_time=${SKIRACE_FUZZ_SECONDS} -timeout=10
                   -rss_limit_mb=2048 -print_final_stats=0 ${work} ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 120
                       FIXTURES_REQUIRED ${name}_corpus)
  add_test(NAME ${name}_corpus COMMAND ${CMAKE_COMMAND} -E make_directory ${work})
  set_tests_properties(${name}_corpus PROPERTIES FIXTURES_SETUP ${name}_corpus)
endfunction()

# skirace_gl_test(NAME SOURCES... LIBS ...): as skirace_test, for programs that make a GL context;
# their tests run with leak detection off under AddressSanitizer (Mesa and SDL keep small
# allocations until exit) and with a quarantine of 16 MB instead of 256: the software GL gives
# each draw's vertex data new storage and frees the old, and behind a quarantine that large every
# new block is fresh memory from the kernel (page faults, zeroing, unmapping): on processors that
# other work keeps busy, up to a third of a race test's time, a few percent on a quiet machine. A
# freed block still waits for 16 MB of later frees (several frames) before it is handed out
# again; a use after free further apart than that is no longer caught. Only these programs get
# the exceptions. In a build folder without CTest's measured costs (a clean clone), `ctest -j`
# starts these longer tests before the others, so that the short ones fill the processors at the
# end instead of a long one running alone.
function(skirace_gl_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  skirace_test_libraries(libraries ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE ${libraries} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  skirace_test_build_options(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${SKIRACE_TEST_TIMEOUT} COST 10 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16")
  skirace_test_timeouts()
endfunction()
