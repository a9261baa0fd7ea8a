# Every component folder is one target whose sources are all the .cpp files below it,
# so adding a file never means editing a list.
function(ostrel_component_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# One gtest binary per folder under tests/, labelled with the folder's name.
function(ostrel_add_test_folder name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  # Every test program stops and joins the engine's threads when its tests have run.
  if(NOT TARGET ostrel_test_teardown)
    add_library(ostrel_test_teardown OBJECT ${CMAKE_SOURCE_DIR}/testing/teardown/stop_engine_threads.cpp)
    target_link_libraries(ostrel_test_teardown PRIVATE ostrel_testing GTest::gtest)
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ostrel_testing ostrel_test_teardown GTest::gtest GTest::gmock GTest::gtest_main
    ${ARGN})
  set(env "OSTREL_BUILD_DIR=${CMAKE_BINARY_DIR};OSTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};LIBGL_ALWAYS_SOFTWARE=1;EGL_PLATFORM=surfaceless;LP_NUM_THREADS=2;MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/mesa-cache")
  set(fixture)
  # The folders that read sample games copy them from the ones written once per run
  # (the sample_games fixture, tests/CMakeLists.txt).
  if(name IN_LIST OSTREL_SAMPLE_GAME_TEST_FOLDERS)
    string(APPEND env ";OSTREL_SAMPLE_GAMES=${OSTREL_SAMPLE_GAMES_DIR}")
    set(fixture FIXTURES_REQUIRED sample_games)
  endif()
  gtest_discover_tests(test_${name}
    PROPERTIES LABELS ${name} ENVIRONMENT "${env}" ${fixture}
    DISCOVERY_TIMEOUT 60)
endfunction()
