# lumo_add_plugin(<name> SOURCES ... [LIBS ...]): a plug-in <name>.sph in bin/ that exports only
# the functions marked SPH_EXPORT and links the shared platform library.
function(lumo_add_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".sph")
  target_link_libraries(${name} PRIVATE lumo_platform ${ARG_LIBS})
  # Symbols of static libraries pulled in stay private, so two plug-ins never clash.
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
endfunction()

# lumo_add_test(<name> SOURCES ... [LIBS ...]): a GoogleTest program in tests/, each test case
# registered with CTest. Tests find the built modules through LUMO_BIN_DIR and fixtures through
# LUMO_SOURCE_DIR / LUMO_TESTDATA_DIR.
function(lumo_add_test name)
  if(NOT LUMO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    LUMO_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    LUMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    LUMO_TESTDATA_DIR="${LUMO_SHARED_TESTDATA}")
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${CMAKE_BINARY_DIR}/bin")
  # Out-of-memory paths are part of what the tests check, so allocations may fail instead of abort.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
endfunction()

# lumo_add_fuzzer(<name> SOURCES ... [LIBS ...] CORPUS <folder of seed files>): a libFuzzer
# program. In the fuzz build (LUMO_FUZZ) it is compiled; in the test build it becomes the CTest
# test fuzz.<name>, which runs the program from LUMO_FUZZ_BIN_DIR for a few seconds on a copy of
# its seed corpus (every seed is replayed first, so crash files kept there act as regressions),
# and its seeds are replayed by <name>_replay as the test corpus.<name> in every test build.
# Paths in SOURCES are relative to the repository root.
set(LUMO_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz target runs under CTest")
function(lumo_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(LUMO_FUZZ)
    list(TRANSFORM ARG_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/")
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(LUMO_BUILD_TESTS)
    # The seeds alone, through the same entry point, in this build and under its sanitizers.
    if(NOT TARGET lumo_fuzz_replay_main)
      add_library(lumo_fuzz_replay_main STATIC ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    endif()
    list(TRANSFORM ARG_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/")
    add_executable(${name}_replay ${ARG_SOURCES})
    target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS} lumo_fuzz_replay_main)
    set_target_properties(${name}_replay PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
      BUILD_RPATH "${CMAKE_BINARY_DIR}/bin")
    add_test(NAME corpus.${name} COMMAND ${name}_replay ${PROJECT_SOURCE_DIR}/${ARG_CORPUS})
    set_tests_properties(corpus.${name} PROPERTIES
      ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
    if(LUMO_FUZZ_BIN_DIR)
      add_test(NAME fuzz.${name}
               COMMAND ${PROJECT_SOURCE_DIR}/scripts/fuzz-run ${LUMO_FUZZ_BIN_DIR}/${name}
                       ${PROJECT_SOURCE_DIR}/${ARG_CORPUS} ${LUMO_FUZZ_SECONDS})
    endif()
  endif()
endfunction()
