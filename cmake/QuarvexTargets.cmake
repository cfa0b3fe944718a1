# Helpers that every folder uses, so that a new library, test, fuzzer or benchmark is a
# few lines in its own folder and no shared file has to change.

set(QUARVEX_WARNINGS -Wall -Wextra)

# quarvex_library(NAME name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Headers are included as "<folder>/<file>.h" from the top of the tree.
function(quarvex_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${A_NAME} STATIC ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${A_NAME} PRIVATE ${QUARVEX_WARNINGS})
  target_link_libraries(${A_NAME} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# quarvex_unity(target BATCH n [ALONE file ...])
# Compiles the target's sources n to a unit: a test file pays far more for parsing gtest and
# the headers it tests than for its own cases, and one unit pays that once for n files.
# n is chosen so that no unit takes much over a minute and a half under the sanitizers; a file
# heavy enough to fill a unit by itself is named in ALONE and compiled on its own. A file added
# to the folder joins a batch without being listed. Two files of one unit share a scope:
# helpers in anonymous namespaces need names that say what they are.
function(quarvex_unity target)
  cmake_parse_arguments(A "" "BATCH" "ALONE" ${ARGN})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                             UNITY_BUILD_BATCH_SIZE ${A_BATCH})
  foreach(file IN LISTS A_ALONE)
    if(NOT IS_ABSOLUTE ${file})
      set(file ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endif()
    set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# quarvex_test(NAME name SOURCES ... LIBS ... [QT] [ENV ...] [SERIAL] [UNITY n [ALONE file ...]])
# One gtest executable; its cases are discovered and run as separate ctest tests. UNITY: see
# quarvex_unity.
function(quarvex_test)
  cmake_parse_arguments(A "QT;SERIAL" "NAME;UNITY" "SOURCES;LIBS;ENV;ALONE" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  if(A_UNITY)
    quarvex_unity(${A_NAME} BATCH ${A_UNITY} ALONE ${A_ALONE})
  endif()
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${A_NAME} PRIVATE ${QUARVEX_WARNINGS})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  set(env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
          "QUARVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${A_ENV})
  if(A_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set(props TIMEOUT 120)
  if(A_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${A_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  # The environment is a list, which does not survive gtest_discover_tests' PROPERTIES; it is
  # set on the discovered cases by a file that ctest reads after the discovery's own.
  set(envfile ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}_environment.cmake)
  file(WRITE ${envfile} "if(${A_NAME}_TESTS)\n  set_tests_properties(\${${A_NAME}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${envfile})
endfunction()

# quarvex_fuzzer(NAME name SOURCE file.cpp LIBS ...)
# With QUARVEX_FUZZ (clang) a libFuzzer binary; always a replay binary that runs every file
# of fuzz/corpus/<name>/ once through the same entry point, registered as a test.
function(quarvex_fuzzer)
  cmake_parse_arguments(A "" "NAME;SOURCE" "LIBS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${A_NAME})
  if(QUARVEX_FUZZ)
    add_executable(${A_NAME} ${A_SOURCE})
    target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
    target_compile_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
  endif()
  if(QUARVEX_TESTS)
    add_executable(${A_NAME}_replay ${A_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_include_directories(${A_NAME}_replay PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${A_NAME}_replay PRIVATE ${A_LIBS})
    add_test(NAME fuzz_replay.${A_NAME} COMMAND ${A_NAME}_replay ${corpus})
    set_tests_properties(fuzz_replay.${A_NAME} PROPERTIES TIMEOUT 300
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# quarvex_benchmark(NAME name SOURCES ... LIBS ...)
function(quarvex_benchmark)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt.
function(quarvex_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
