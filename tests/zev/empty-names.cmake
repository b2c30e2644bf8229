# An empty file name is a usage error wherever a file is named.
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")

# (An empty argument cannot go through a list, so each run is spelt out.)
execute_process(COMMAND ${zev_emulator} "${ZEV}" label --file "" G09 75
    RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT status STREQUAL "2" OR NOT err MATCHES "--file: a file name is empty")
    message(FATAL_ERROR "label --file '': exit ${status}\n${err}")
endif()
execute_process(COMMAND ${zev_emulator} "${ZEV}" check ""
    RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT status STREQUAL "2" OR NOT err MATCHES "FILE: a file name is empty")
    message(FATAL_ERROR "check '': exit ${status}\n${err}")
endif()
foreach(command seal export import)
    set(input small.ZEV)
    if(command STREQUAL "import")
        set(input small.tsv)
    endif()
    execute_process(COMMAND ${zev_emulator} "${ZEV}" ${command} "${FIXTURES}/${input}" -o ""
        WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
    if(NOT status STREQUAL "2" OR NOT err MATCHES "--output: a file name is empty")
        message(FATAL_ERROR "${command} -o '': exit ${status}\n${err}")
    endif()
endforeach()
