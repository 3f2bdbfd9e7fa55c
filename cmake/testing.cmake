# murvela_gtest(NAME SOURCES ... LIBS ... [LABELS ...] [ENVIRONMENT ...] [RESOURCE_LOCK ...])
# One GoogleTest executable whose cases are registered one by one.
if(MURVELA_WIN32_LANE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(MURVELA_GTEST_MAIN GTest::gtest_main)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gtest ALIAS gtest)
  endif()
elseif(NOT MURVELA_WINDOWS_PROGRAM)
  find_package(GTest REQUIRED)
  set(MURVELA_GTEST_MAIN GTest::gtest_main)
endif()
include(GoogleTest)

function(murvela_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${MURVELA_GTEST_MAIN})
  set(props LABELS "${T_LABELS}")
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${props})
endfunction()

# murvela_desktop_test(NAME SCRIPT): a Python unittest script that builds its
# own private desktop with tests/desktop/harness.py. It is given
# --bin DIR --tiny-model DIR --source DIR --build DIR.
set(MURVELA_HARNESS ${CMAKE_SOURCE_DIR}/tests/desktop/harness.py)
function(murvela_desktop_test name script)
  add_test(NAME ${name}
    COMMAND Python3::Interpreter ${script}
            --bin ${CMAKE_BINARY_DIR}/bin --tiny-model ${TINY_MODEL_DIR}
            --source ${CMAKE_SOURCE_DIR} --build ${CMAKE_BINARY_DIR}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES LABELS desktop TIMEOUT 600
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/desktop")
endfunction()

# murvela_desktop_gtest(NAME SOURCES .. LIBS .. [HARNESS_ARGS ..]): a
# GoogleTest binary run whole inside a private desktop.
function(murvela_desktop_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;HARNESS_ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${MURVELA_GTEST_MAIN})
  add_test(NAME ${name}
    COMMAND Python3::Interpreter ${MURVELA_HARNESS} ${T_HARNESS_ARGS} -- $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS desktop TIMEOUT 600)
endfunction()
