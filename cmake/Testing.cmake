# qv_add_gtest(NAME <name> SOURCES <files...> [LIBS <targets...>] [NETNS] [TIER <tier>]
#              [TIMEOUT <seconds>] [ENV <VAR=value...>])
# NETNS runs the binary in a network namespace holding only loopback, so nothing
# it sends can leave the machine and fixed ports never clash (it needs root).
# Every test gets the ctest label of its tier (ctest -L <tier>):
#   unit   in-process, no root, seconds in all (the default)
#   netns  needs its own network namespace (the default with NETNS)
#   e2e    the real programs end to end
#   gui    a window, its pixels and its input
# and the fuzz targets' corpus replays carry "fuzz" (tests/fuzz).
set(QV_TEST_TIERS unit netns e2e gui)
include(GoogleTest)
find_package(GTest REQUIRED)

function(qv_add_gtest)
  cmake_parse_arguments(T "NETNS" "NAME;TIMEOUT;TIER" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIER)
    if(T_NETNS)
      set(T_TIER netns)
    else()
      set(T_TIER unit)
    endif()
  endif()
  if(NOT T_TIER IN_LIST QV_TEST_TIERS)
    message(FATAL_ERROR "qv_add_gtest(${T_NAME}): unknown TIER ${T_TIER} (one of ${QV_TEST_TIERS})")
  endif()
  if(T_TIER STREQUAL "unit" AND T_NETNS)
    message(FATAL_ERROR "qv_add_gtest(${T_NAME}): a NETNS suite needs root and cannot be a unit suite")
  endif()
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/SanitizerDefaults.cpp)
  qv_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(T_NETNS)
    set_target_properties(${T_NAME} PROPERTIES
      CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/netns-run.sh")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS ${T_TIER})
  # The environment is a list, which gtest_discover_tests cannot pass on (every
  # entry after the first would become a property name of its own), so it is set
  # on the discovered tests by a script that runs after their definitions.
  set(env "QV_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "QV_BINARY_DIR=${PROJECT_BINARY_DIR}" ${T_ENV})
  set(env_script "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_environment.cmake")
  # Each test is also named in its own environment, so that a program it
  # started and left running can tell whose it is (scripts/left-running.sh).
  file(WRITE "${env_script}"
    "foreach(test IN LISTS ${T_NAME}_TESTS)\n"
    "  set(test_env [==[${env}]==])\n"
    "  list(APPEND test_env \"QV_TEST_NAME=\${test}\")\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT \"\${test_env}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_script}")
endfunction()
