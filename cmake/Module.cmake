# vt_module(NAME <name> SOURCES <files...> [DEPS <modules...>] [TESTS <files...>] [TEST_DEPS <libs...>])
#
# One static library per module, named like its folder, and one GoogleTest program for the
# tests beside it. Test programs land in build/tests, away from the two programs in build/bin.
function(vt_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;DEPS;TESTS;TEST_DEPS" ${ARGN})
  add_library(${M_NAME} STATIC ${M_SOURCES})
  target_link_libraries(${M_NAME} PUBLIC ${M_DEPS})
  if(M_TESTS)
    add_executable(${M_NAME}_test ${M_TESTS})
    target_link_libraries(${M_NAME}_test PRIVATE ${M_NAME} ${M_TEST_DEPS} GTest::gtest GTest::gtest_main)
    set_target_properties(${M_NAME}_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${M_NAME}_test DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
