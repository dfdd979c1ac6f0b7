# Warnings for our own targets only.
function(tavrin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# A shared library leaves nothing unresolved, except in a sanitized build, where
# the program that loads it brings the sanitizer's runtime.
function(tavrin_no_undefined target)
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
endfunction()

# tavrin_add_test(NAME SOURCES ... LIBS ... [ASAN])
# One GoogleTest executable per component, registered with CTest. ASAN marks
# a component that parses outside input: the asan preset runs its tests.
function(tavrin_add_test name)
  cmake_parse_arguments(T "ASAN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} foundation_testing GTest::gtest GTest::gmock GTest::gtest_main)
  # Tests hold the installed files (service units, default configuration) to what the code expects.
  target_compile_definitions(${name} PRIVATE TAVRIN_PACKAGING_DIR="${CMAKE_SOURCE_DIR}/packaging")
  tavrin_warnings(${name})
  # One label only: gtest_discover_tests would split a list into properties.
  set(labels unit)
  if(T_ASAN)
    set(labels asan)
    add_dependencies(asan_tests ${name})
  endif()
  # Blocking work begun on the GUI thread ends the test with the span's name.
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES LABELS "${labels}" ENVIRONMENT "TAVRIN_SLOW_WORK_ON_GUI_THREAD=abort"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Where tests find the shared real-media samples.
set(TAVRIN_MEDIA_DIR "${CMAKE_SOURCE_DIR}/../shared/media" CACHE PATH "Real screen captures and speech")
