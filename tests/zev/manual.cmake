# The help and the manual (doc/zev.md, from which zev.1 is made) cannot drift
# apart: every option that zev COMMAND --help lists is named in the
# manual's section of COMMAND, and every example the help gives is in that
# section as it would be typed ("$ zev ...").
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")
file(READ "${CMAKE_CURRENT_LIST_DIR}/../../doc/zev.md" manual)

foreach(command label record info tables dump version check seal export import search diff install)
    execute_process(COMMAND ${zev_emulator} "${ZEV}" ${command} --help
        WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE help)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "zev ${command} --help: exit status ${status}")
    endif()
    # The command's section: from its heading to the next one.
    string(FIND "${manual}" "\n## zev ${command} " start)
    if(start LESS 0)
        string(FIND "${manual}" "\n## zev ${command}\n" start)
    endif()
    if(start LESS 0)
        message(FATAL_ERROR "doc/zev.md has no section \"## zev ${command}\"")
    endif()
    string(SUBSTRING "${manual}" ${start} -1 section)
    string(SUBSTRING "${section}" 1 -1 rest)
    string(REGEX MATCH "\n#[^\n]*" next "${rest}")
    if(next)
        string(FIND "${rest}" "${next}" end)
        string(SUBSTRING "${rest}" 0 ${end} section)
    endif()

    # Its options, but --help.
    string(FIND "${help}" "\nOptions:\n" at)
    string(SUBSTRING "${help}" ${at} -1 options)
    string(FIND "${options}" "\n\n" end)
    string(SUBSTRING "${options}" 0 ${end} options)
    string(REGEX MATCHALL "--[a-z0-9-]+" names "${options}")
    list(REMOVE_DUPLICATES names)
    list(REMOVE_ITEM names --help)
    foreach(name IN LISTS names)
        string(REGEX MATCH "${name}[^a-z0-9-]" found "${section}")
        if(NOT found)
            message(FATAL_ERROR "zev ${command} --help lists ${name}; its section of doc/zev.md does not")
        endif()
    endforeach()

    # Its examples.
    string(REGEX MATCH "\nExamples?:\n(  [^\n]+\n)+" examples "${help}")
    if(NOT examples)
        message(FATAL_ERROR "zev ${command} --help gives no example")
    endif()
    string(REGEX MATCHALL "  zev [^\n]+" lines "${examples}")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" example)
        string(FIND "${section}" "    $ ${example}\n" found)
        if(found LESS 0)
            message(FATAL_ERROR "zev ${command} --help gives the example \"${example}\"; its section of doc/zev.md does not")
        endif()
    endforeach()
endforeach()
