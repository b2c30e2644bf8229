# Fails unless LIBRARY's dynamic symbol table defines exactly the five exports.
execute_process(COMMAND nm -D --defined-only "${LIBRARY}" OUTPUT_VARIABLE out
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm -D failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(names)
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
    list(APPEND names "${name}")
endforeach()
list(SORT names)
set(expected ZEVTAB_ISO8859EnEditable ZEVTAB_InfosSurTable ZEVTAB_LectureEnregistrement
             ZEVTAB_LectureLibelle ZEVTAB_VersionTables)
if(NOT names STREQUAL expected)
    message(FATAL_ERROR "exported: ${names}\nexpected: ${expected}")
endif()
message(STATUS "exported: ${names}")
