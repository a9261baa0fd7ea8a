# Writes the test list of a gtest binary (its --gtest_list_tests output) to OUT; run after
# each link of the binary, so CTest reads the suites of the binary as built.
execute_process(COMMAND "${EXE}" --gtest_list_tests OUTPUT_FILE "${OUT}.new" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}.new")
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed: ${result}")
endif()
file(RENAME "${OUT}.new" "${OUT}")
