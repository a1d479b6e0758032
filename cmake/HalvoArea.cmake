# halvo_area(NAME DIR [EXCLUDE regex]) -- one static library from every .cpp under DIR. Sources are
# globbed so that a new module file needs no edit here.
function(halvo_area name dir)
  cmake_parse_arguments(A "" "EXCLUDE" "" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  if(NOT srcs)
    # An area with no modules yet still links.
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${stub}" "// area ${name} has no modules yet\n")
    set(srcs "${stub}")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
  halvo_no_warnings(${name})
endfunction()

# Test code is most of what a cold build compiles, and its cost was the optimiser, full debug
# information and GoogleTest's headers parsed again in every file. So test files are compiled without
# optimisation outside Debug builds and with line tables only in RelWithDebInfo (failures, backtraces
# and sanitizer reports still give file and line), and each test executable parses GoogleTest once,
# into a precompiled header (-DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns that off). The program's
# libraries, the fixture builder and the shared test support keep the build type's flags.
#
# Test files are also compiled eight to a batch (unity build): GoogleTest's templates are instantiated
# and the project's headers parsed once per batch instead of once per file, which is most of a test
# file's cost. Files of one batch share a translation unit, so their file-local helpers need names of
# their own (a clash is a compile error, never a silent change). gcc warns about a type from an unnamed
# namespace inside a fixture class whenever the file is not the batch's main file, hence
# -Wno-subobject-linkage. -DHALVO_TEST_UNITY=OFF compiles each file alone.
set(HALVO_TEST_CODE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O0> $<$<CONFIG:RelWithDebInfo>:-g1> -Wno-subobject-linkage)
set(HALVO_TEST_PRECOMPILED <gtest/gtest.h>)
option(HALVO_TEST_UNITY "compile test files in batches" ON)
# Batches per test area, fixed so that files keep their batch as the area grows.
set(HALVO_TEST_BATCHES_halvo_tests_game 34)
set(HALVO_TEST_BATCHES_halvo_tests_platform 8)
set(HALVO_TEST_BATCHES_halvo_tests_renderer 4)
set(HALVO_TEST_BATCHES_halvo_tests_engine 3)
set(HALVO_TEST_BATCHES_halvo_tests_launcher 3)
set(HALVO_TEST_BATCHES_halvo_tests_data 2)
set(HALVO_TEST_BATCHES_halvo_tests_tools 1)
set(HALVO_TEST_BATCHES_halvo_tests_scripts 1)

# halvo_test_area(NAME DIR LIBS...) -- one GoogleTest executable from every .cpp under DIR, linked
# with the area it tests (which brings the areas below it) and nothing above.
function(halvo_test_area name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} halvo_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${HALVO_TEST_CODE_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${HALVO_TEST_PRECOMPILED})
  halvo_no_warnings(${name})
  if(HALVO_TEST_UNITY)
    # A file's batch follows from its path alone, so adding a file never moves another one into a
    # batch whose names it might share. The batch count is fixed when an area's first files arrive:
    # about eight files a batch.
    list(LENGTH srcs count)
    math(EXPR batches "(${count} + 7) / 8")
    if(DEFINED HALVO_TEST_BATCHES_${name})
      set(batches ${HALVO_TEST_BATCHES_${name}})
    endif()
    foreach(s ${srcs})
      file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${s}")
      string(MD5 h "${rel}")
      string(SUBSTRING "${h}" 0 6 h)
      math(EXPR group "0x${h} % ${batches}")
      set_source_files_properties(${s} TARGET_DIRECTORY ${name} PROPERTIES UNITY_GROUP "b${group}")
    endforeach()
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
  if(HALVO_TEST_COMPILER_LAUNCHER)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${HALVO_TEST_COMPILER_LAUNCHER}")
  endif()
  # Tests read the standard fixture image the build writes (tests/support/standard_image.h), found
  # through HALVO_BINARY_DIR below.
  add_dependencies(${name} halvo_standard_image)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${HALVO_TEST_DISCOVERY_TIMEOUT}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    # One property value per variable: a ';' inside a value would split it into a property name.
    PROPERTIES ENVIRONMENT "HALVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "HALVO_BINARY_DIR=set:${PROJECT_BINARY_DIR}"
               TIMEOUT ${HALVO_TEST_TIMEOUT})
endfunction()
