# SPDX-License-Identifier: GPL-3.0-or-later
# Common options for every target of ours, and the helpers that add libraries and tests.

add_library(mydvorlin_options INTERFACE)
target_compile_features(mydvorlin_options INTERFACE cxx_std_20)
target_compile_options(mydvorlin_options INTERFACE -Wall -Wextra)
if(MYDVORLIN_WERROR)
    target_compile_options(mydvorlin_options INTERFACE -Werror)
endif()
target_compile_definitions(mydvorlin_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_CONTEXTLESS_CONNECT
    QT_USE_QSTRINGBUILDER)

if(MYDVORLIN_FUZZ)
    # Coverage for the fuzzer in every library it reaches, not just in the target.
    target_compile_options(mydvorlin_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(MYDVORLIN_SANITIZE)
    target_compile_options(mydvorlin_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(mydvorlin_options INTERFACE -fsanitize=address,undefined)
endif()

# mydvorlin_library(NAME SOURCES... [LIBS ...]): one static library per source folder.
function(mydvorlin_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC mydvorlin_options ${ARG_LIBS})
endfunction()

# mydvorlin_test_program(NAME SOURCES... LIBS...): a program of the tests. It carries the
# refusing prompter (tests/support/RefusingPrompter.cpp), in force before main(), so that a
# question nobody said to expect fails the run instead of waiting on a dialog.
function(mydvorlin_test_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE mydvorlin_options refusingprompter testsupport Qt6::Test
                                          ${ARG_LIBS})
endfunction()

# mydvorlin_test(NAME SOURCES... LIBS... LABEL unit|ui|integration [TIMEOUT s])
function(mydvorlin_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_LABEL)
        message(FATAL_ERROR "Test ${name} needs a LABEL")
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    mydvorlin_test_program(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    # QtTest's own watchdog (300 s; with Qt 6.4 it has aborted a long run of many rows after
    # 300 s in all) gives way to the test's timeout.
    math(EXPR watchdog_ms "${ARG_TIMEOUT} * 1000")
    set_tests_properties(${name} PROPERTIES
        LABELS ${ARG_LABEL}
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=${watchdog_ms}")
endfunction()
