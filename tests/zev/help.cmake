# zev help COMMAND prints what zev COMMAND --help prints, and zev help what
# zev --help prints.
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")

foreach(command "" label record info tables dump version search check seal export import diff
                install help)
    execute_process(COMMAND ${zev_emulator} "${ZEV}" ${command} --help
        WORKING_DIRECTORY "${WORK}"
        RESULT_VARIABLE status
        OUTPUT_VARIABLE help)
    if(NOT status EQUAL 0 OR help STREQUAL "")
        message(FATAL_ERROR "zev ${command} --help: exit status ${status}")
    endif()
    file(WRITE "${WORK}/expected.txt" "${help}")
    zev(ARGS help ${command} QUIET STDOUT "${WORK}/expected.txt")
endforeach()
