# Runs zev and checks what it did; included by the test scripts.
#
#   zev(ARGS arg... [EXIT n] [STDOUT file] [MATCH regex...] [NOT_MATCH regex...]
#       [ERROR regex...] [QUIET] [INPUT file] [DIR folder] [ENV name=value...])
#
# EXIT: the exit status (default 0). STDOUT: a file that standard output must
# equal byte for byte. MATCH, ERROR: regular expressions that standard output,
# standard error must each match; NOT_MATCH: that standard output must not.
# QUIET: standard error must be empty.
# INPUT: a file given as standard input. DIR: where zev runs (default WORK).
# ENV: variables set for the run ("name=" sets an empty one).
# Set by the caller: ZEV, the tool; EMULATOR, what runs it ("@@"-separated,
# empty on the build machine); WORK, the test's own folder.

string(REPLACE "@@" ";" zev_emulator "${EMULATOR}")

function(zev)
    cmake_parse_arguments(PARSE_ARGV 0 Z "QUIET" "EXIT;STDOUT;INPUT;DIR" "ARGS;MATCH;NOT_MATCH;ERROR;ENV")
    if(NOT DEFINED Z_EXIT)
        set(Z_EXIT 0)
    endif()
    if(NOT DEFINED Z_DIR)
        set(Z_DIR "${WORK}")
    endif()
    set(input)
    if(DEFINED Z_INPUT)
        set(input INPUT_FILE "${Z_INPUT}")
    endif()
    set(env)
    if(Z_ENV)
        set(env "${CMAKE_COMMAND}" -E env ${Z_ENV})
    endif()
    execute_process(COMMAND ${env} ${zev_emulator} "${ZEV}" ${Z_ARGS}
        WORKING_DIRECTORY "${Z_DIR}"
        ${input}
        RESULT_VARIABLE status
        OUTPUT_VARIABLE out
        ERROR_VARIABLE err)
    string(REPLACE ";" " " shown "${Z_ARGS}")
    set(context "zev ${shown}\n--- exit status: ${status}\n--- standard output:\n${out}\n--- standard error:\n${err}")

    if(NOT "${status}" STREQUAL "${Z_EXIT}")
        message(FATAL_ERROR "expected exit status ${Z_EXIT}\n${context}")
    endif()
    if(DEFINED Z_STDOUT)
        file(READ "${Z_STDOUT}" expected)
        if(NOT out STREQUAL expected)
            message(FATAL_ERROR "standard output differs from ${Z_STDOUT}:\n${expected}\n${context}")
        endif()
    endif()
    foreach(re IN LISTS Z_MATCH)
        if(NOT out MATCHES "${re}")
            message(FATAL_ERROR "standard output does not match \"${re}\"\n${context}")
        endif()
    endforeach()
    foreach(re IN LISTS Z_NOT_MATCH)
        if(out MATCHES "${re}")
            message(FATAL_ERROR "standard output matches \"${re}\"\n${context}")
        endif()
    endforeach()
    foreach(re IN LISTS Z_ERROR)
        if(NOT err MATCHES "${re}")
            message(FATAL_ERROR "standard error does not match \"${re}\"\n${context}")
        endif()
    endforeach()
    if(Z_QUIET AND NOT err STREQUAL "")
        message(FATAL_ERROR "standard error is not empty\n${context}")
    endif()
endfunction()

# Fails unless files `a` and `b` hold the same bytes.
function(same_bytes a b)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${a}" "${b}"
        RESULT_VARIABLE different)
    if(different)
        message(FATAL_ERROR "${a} and ${b} differ")
    endif()
endfunction()

# A fresh folder for the test.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
