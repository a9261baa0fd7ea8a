# Every component folder is one target whose sources are all the .cpp files below it,
# so adding a file never means editing a list.
function(ostrel_component_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# The engine's game and screen sources nearly all include one large header (the game's
# model): a target whose sources do gets it precompiled once instead of parsed in each
# translation unit. A source that does not include it is left without it; a unity batch
# takes it whole. The compiler reads a precompiled header as a system header, whose
# warnings it drops: the smallest source that includes it is compiled alone and without
# it, so the header's own code is still checked.
function(ostrel_precompile_header target header)
  target_precompile_headers(${target} PRIVATE ${header})
  get_filename_component(folder "${header}" DIRECTORY)
  get_filename_component(folder "${folder}" NAME)
  get_filename_component(name "${header}" NAME)
  get_target_property(srcs ${target} SOURCES)
  list(SORT srcs)
  set(without)
  set(checker)
  set(checker_size)
  foreach(src IN LISTS srcs)
    file(STRINGS "${src}" hits REGEX "^#include \"${folder}/${name}\"")
    if(NOT hits)
      list(APPEND without "${src}")
      continue()
    endif()
    file(SIZE "${src}" size)
    if(NOT checker OR size LESS checker_size)
      set(checker "${src}")
      set(checker_size ${size})
    endif()
  endforeach()
  if(checker)
    list(APPEND without "${checker}")
    set_source_files_properties(${checker} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  if(without)
    set_source_files_properties(${without} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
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
  # The tests' own code is thin (set-ups, calls, comparisons) and the library's does the
  # work: in the sanitized builds it compiles without optimisation, a third cheaper.
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(test_${name} PRIVATE -O0)
  endif()
  target_link_libraries(test_${name} PRIVATE ostrel_testing ostrel_test_teardown GTest::gtest GTest::gmock GTest::gtest_main
    ${ARGN})
  # The software GPU draws on the test's own thread (LP_NUM_THREADS=0): its raster threads
  # cost a fifth more CPU for the same frames, and CTest runs the tests side by side anyway.
  set(env "OSTREL_BUILD_DIR=${CMAKE_BINARY_DIR};OSTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};LIBGL_ALWAYS_SOFTWARE=1;EGL_PLATFORM=surfaceless;LP_NUM_THREADS=0;MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/mesa-cache")
  # The renderer's tests draw targets of a few hundred pixels through hundreds of shader
  # programs, where the software GPU's compile costs more than the draws: it compiles
  # them without its optimisation passes, half the CPU for the same pixels. Elsewhere
  # sessions draw thousands of full frames through few programs and keep them.
  if(name STREQUAL "render")
    string(APPEND env ";GALLIVM_PERF=nopt")
  endif()
  set(fixture)
  # The folders that read sample games copy them from the ones written once per run
  # (the sample_games fixture, tests/CMakeLists.txt).
  if(name IN_LIST OSTREL_SAMPLE_GAME_TEST_FOLDERS)
    string(APPEND env ";OSTREL_SAMPLE_GAMES=${OSTREL_SAMPLE_GAMES_DIR}")
    set(fixture FIXTURES_REQUIRED sample_games)
  endif()
  # The end-to-end sessions, the soak and the screen survey run frames for a minute or
  # more each: one CTest test per gtest test, started before the rest (COST) so a parallel
  # run does not end waiting on them.
  # Elsewhere a test takes milliseconds to seconds and a process start (the sanitized
  # binary, its sample game and GPU) as long: one CTest test per gtest suite.
  if(name STREQUAL "e2e" OR name STREQUAL "survey" OR name STREQUAL "soak")
    ostrel_add_gtest_suites(test_${name} PER_TEST LABELS ${name} ENVIRONMENT "${env}" COST 1000 ${fixture})
  else()
    # The screens' tests run the engine's frames too: after e2e, before the rest.
    set(cost 1)
    if(name STREQUAL "ui")
      set(cost 100)
    endif()
    ostrel_add_gtest_suites(test_${name} LABELS ${name} ENVIRONMENT "${env}" COST ${cost} ${fixture})
  endif()
endfunction()

# One CTest test per gtest suite of a test binary test_<folder>, named <folder>.<suite>
# (two binaries may have suites of one name) and running the suite's tests
# (--gtest_filter=<suite>.*); a suite of more than 8 tests is run in shards of up to 8,
# <folder>.<suite>/<shard>, so no one test holds a parallel run up. With PER_TEST, one
# CTest test per gtest test instead, named <suite>.<test>. The tests get the LABELS,
# ENVIRONMENT, COST and fixture given. The binary's test list is written after each link;
# CTest reads it when it runs.
function(ostrel_add_gtest_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PER_TEST" "LABELS;ENVIRONMENT;COST;FIXTURES_REQUIRED" "")
  set(per_test 0)
  if(arg_PER_TEST)
    set(per_test 1)
  endif()
  string(REGEX REPLACE "^test_" "" prefix "${target}")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_list.txt")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${list_file}"
    COMMAND "${CMAKE_COMMAND}" -D "EXE=$<TARGET_FILE:${target}>" -D "OUT=${list_file}"
            -P "${CMAKE_SOURCE_DIR}/cmake/gtest_list.cmake"
    VERBATIM)
  set(props "LABELS \"${arg_LABELS}\" COST ${arg_COST}")
  if(arg_FIXTURES_REQUIRED)
    string(APPEND props " FIXTURES_REQUIRED \"${arg_FIXTURES_REQUIRED}\"")
  endif()
  file(GENERATE OUTPUT "${include_file}" CONTENT "\
if(EXISTS \"${list_file}\")
  file(STRINGS \"${list_file}\" lines)
  set(suites \"\")
  set(suite \"\")
  foreach(line IN LISTS lines)
    if(line MATCHES \"^([A-Za-z_][^ .]*)\\\\.\")
      set(suite \"\${CMAKE_MATCH_1}\")
      list(APPEND suites \"\${suite}\")
      set(\"tests_\${suite}\" 0)
    elseif(suite AND line MATCHES \"^  ([A-Za-z_][^ ]*)\")
      math(EXPR \"tests_\${suite}\" \"\${tests_\${suite}} + 1\")
      list(APPEND \"names_\${suite}\" \"\${CMAKE_MATCH_1}\")
    endif()
  endforeach()
  foreach(suite IN LISTS suites)
    if(suite MATCHES \"^DISABLED_\")
      continue()
    endif()
    if(${per_test})
      foreach(test IN LISTS \"names_\${suite}\")
        if(test MATCHES \"^DISABLED_\")
          continue()
        endif()
        add_test(\"\${suite}.\${test}\" \"$<TARGET_FILE:${target}>\" \"--gtest_filter=\${suite}.\${test}\")
        set_tests_properties(\"\${suite}.\${test}\" PROPERTIES ${props} ENVIRONMENT \"${arg_ENVIRONMENT}\")
      endforeach()
      continue()
    endif()
    math(EXPR shards \"(\${tests_\${suite}} + 7) / 8\")
    if(shards LESS 2)
      add_test(\"${prefix}.\${suite}\" \"$<TARGET_FILE:${target}>\" \"--gtest_filter=\${suite}.*\")
      set_tests_properties(\"${prefix}.\${suite}\" PROPERTIES ${props} ENVIRONMENT \"${arg_ENVIRONMENT}\")
    else()
      math(EXPR last \"\${shards} - 1\")
      foreach(shard RANGE \${last})
        add_test(\"${prefix}.\${suite}/\${shard}\" \"$<TARGET_FILE:${target}>\" \"--gtest_filter=\${suite}.*\")
        set_tests_properties(\"${prefix}.\${suite}/\${shard}\" PROPERTIES ${props}
          ENVIRONMENT \"${arg_ENVIRONMENT};GTEST_TOTAL_SHARDS=\${shards};GTEST_SHARD_INDEX=\${shard}\")
      endforeach()
    endif()
  endforeach()
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Unity batches (CMAKE_UNITY_BUILD, on in the asan and bench presets) compile a batch of a
# target's sources as one translation unit. A source whose file-local names (anonymous
# namespace, static) clash with another file's is compiled alone: cmake/unity_skip.cmake
# lists them by file name, so a file keeps its place in the list when it moves folders.
function(ostrel_apply_unity_skips)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  include(${CMAKE_SOURCE_DIR}/cmake/unity_skip.cmake)
  foreach(target IN LISTS ARGN)
    get_target_property(srcs ${target} SOURCES)
    set(skip)
    foreach(src IN LISTS srcs)
      get_filename_component(name "${src}" NAME)
      if(name IN_LIST OSTREL_UNITY_SKIP)
        list(APPEND skip "${src}")
      endif()
    endforeach()
    if(skip)
      set_source_files_properties(${skip} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
