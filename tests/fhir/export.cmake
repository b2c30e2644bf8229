# zev export --format fhir: the built-in dictionary, a generated one with
# qualified, wildcard, duplicate and hidden records, the options, and what
# is refused. The JSON written here is then checked against the FHIR schema
# (fhir.zev.schema).
include("${ZEV_TESTS}/zev.cmake")

# Fails unless the JSON `json` has `expected` at the path given after it.
function(json_is json expected)
    string(JSON value GET "${json}" ${ARGN})
    if(NOT value STREQUAL expected)
        string(REPLACE ";" "." path "${ARGN}")
        message(FATAL_ERROR "${path} is \"${value}\", not \"${expected}\"")
    endif()
endfunction()

# The built-in dictionary: 26 CodeSystems, the same from the built-in text,
# from a file holding it, to a file or to standard output.
zev(ARGS export --format fhir --builtin -o builtin.json QUIET)
file(READ "${WORK}/builtin.json" bundle)
string(JSON entries LENGTH "${bundle}" entry)
if(NOT entries EQUAL 26)
    message(FATAL_ERROR "${entries} CodeSystems, not 26")
endif()
json_is("${bundle}" collection type)
json_is("${bundle}" G00 entry 0 resource id)
json_is("${bundle}" G104 entry 25 resource id)
json_is("${bundle}" "https://hlx.invalid/fhir/CodeSystem/G09" entry 9 resource url)
json_is("${bundle}" "https://hlx.invalid/fhir/ValueSet/G09" entry 9 resource valueSet)
json_is("${bundle}" "Codes départements" entry 9 resource title)
json_is("${bundle}" "Département" entry 9 resource description)
json_is("${bundle}" "01.07" entry 9 resource version)
json_is("${bundle}" "2001-11-06" entry 9 resource date)
json_is("${bundle}" "Version : 01.07 - 06/11/2001" entry 9 resource extension 0 valueString)
json_is("${bundle}" "FR" entry 9 resource jurisdiction 0 coding 0 code)
json_is("${bundle}" "fr-FR" entry 9 resource language)
# Displays carry no trailing space; the label is kept whole beside.
json_is("${bundle}" "Neurochirurgie" entry 11 resource concept 29 display)
json_is("${bundle}" "Neurochirurgie  " entry 11 resource concept 29 property 0 valueString)
json_is("${bundle}" 118 entry 9 resource count)
json_is("${bundle}" "99|*|" entry 23 resource concept 19 code)
zev(ARGS export --format fhir --builtin STDOUT "${WORK}/builtin.json" QUIET)
zev(ARGS export --format fhir "${BUILTIN}" STDOUT "${WORK}/builtin.json" QUIET)

# A generated dictionary.
include("${CMAKE_CURRENT_LIST_DIR}/generated.cmake")
file(WRITE "${WORK}/generated.tsv" "${text}")
zev(ARGS import --force generated.tsv -o generated.ZEV)
zev(ARGS export --format fhir generated.ZEV -o generated.json QUIET)
file(READ "${WORK}/generated.json" bundle)
json_is("${bundle}" T1 entry 0 resource id)
json_is("${bundle}" "Champ un" entry 0 resource description)
json_is("${bundle}" T2 entry 1 resource id)
# NOM_CHAMP has no line for T2: a CodeSystem without a description.
string(JSON has_description ERROR_VARIABLE none GET "${bundle}" entry 1 resource description)
if(NOT none MATCHES "not found")
    message(FATAL_ERROR "T2 has a description: ${has_description}")
endif()
set(codes "")
set(hidden "")
string(JSON count LENGTH "${bundle}" entry 0 resource concept)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON code GET "${bundle}" entry 0 resource concept ${i} code)
    string(APPEND codes "${code} ")
    string(JSON properties ERROR_VARIABLE none GET "${bundle}" entry 0 resource concept ${i} property)
    if(properties MATCHES "\"notSelectable\"")
        string(APPEND hidden "h")
    else()
        string(APPEND hidden ".")
    endif()
endforeach()
if(NOT codes STREQUAL "A A|||2 B|1| B|*| B|2| B|1||2 C|*|* C|1|2 D|1|* D|*|2 A B E F|G| F|G||2 L’ 7%20|| x|y|z %7C ")
    message(FATAL_ERROR "T1's codes: ${codes}")
endif()
if(NOT hidden STREQUAL ".h..hh.h.....h....")
    message(FATAL_ERROR "T1's hidden records: ${hidden}")
endif()
json_is("${bundle}" "F G" entry 0 resource concept 12 display)
json_is("${bundle}" "F G  " entry 0 resource concept 12 property 2 valueString)

# Some tables, another base.
zev(ARGS export --format fhir --builtin --table G09 --table G01 --canonical https://fhir.example.org/r4/
    -o two.json QUIET)
file(READ "${WORK}/two.json" bundle)
json_is("${bundle}" G01 entry 0 resource id)
json_is("${bundle}" "https://fhir.example.org/r4/CodeSystem/G09" entry 1 resource url)
json_is("${bundle}" "https://fhir.example.org/r4/CodeSystem/G09" entry 1 fullUrl)

# What FHIR cannot carry as it is: a control in a label gets a stand-in in
# the display and is kept in storedLabel; a table whose name is not a FHIR
# id is left out with a warning, the others exported.
string(ASCII 1 control)
string(REPLACE "${tab}plain" "${tab}pl${control}ain" text "${text}")
file(WRITE "${WORK}/control.tsv" "${text}")
zev(ARGS import --force control.tsv -o control.ZEV)
zev(ARGS export --format fhir control.ZEV -o control.json QUIET)
file(READ "${WORK}/control.json" bundle)
string(JSON display GET "${bundle}" entry 0 resource concept 0 display)
if(NOT display STREQUAL "pl�ain")
    message(FATAL_ERROR "the stand-in is \"${display}\"")
endif()
json_is("${bundle}" "pl%01ain" entry 0 resource concept 0 property 0 valueString)
zev(ARGS import --format fhir control.json --table T1 --into control.ZEV -o control-back.ZEV --force
    MATCH "0 added, 0 removed, 0 changed")
same_bytes("${WORK}/control.ZEV" "${WORK}/control-back.ZEV")
string(REPLACE "T1" "T_1" text "${text}")
file(WRITE "${WORK}/name.tsv" "${text}")
zev(ARGS import --force name.tsv -o name.ZEV)
zev(ARGS export --format fhir name.ZEV -o name.json
    ERROR "^zev: warning: table T_1: left out of FHIR: its name is not a FHIR id")
file(READ "${WORK}/name.json" bundle)
json_is("${bundle}" T2 entry 0 resource id)
# A table the dictionary does not have: exit 3 and the nearest names, as
# every command says it; a catalogue is not a code table.
zev(ARGS export --format fhir --builtin --table g09 -o refused.json EXIT 3
    ERROR "^zev: table g09 is not in the dictionary\nDid you mean \"G09\"\\?\n$")
zev(ARGS export --format fhir --builtin --table G10 -o refused.json EXIT 3
    ERROR "^zev: table G10 is not in the dictionary\n$")
zev(ARGS export --format fhir --builtin --table NOM_TABLE -o refused.json EXIT 1
    ERROR "table NOM_TABLE: not a code table of the dictionary; nothing written")
zev(ARGS export --format fhir --builtin --canonical "not a url" -o refused.json EXIT 1
    ERROR "the canonical base \"not a url\" is not an absolute URL")
# A file the library would not use is not exported in its name.
file(READ "${BUILTIN}" original)
string(REPLACE "Paris (75)" "Paris (76)" original "${original}")
file(WRITE "${WORK}/changed.ZEV" "${original}")
zev(ARGS export --format fhir changed.ZEV -o refused.json EXIT 1
    ERROR "changed.ZEV is not used, load status 18")
zev(ARGS export --format fhir --builtin "${BUILTIN}" EXIT 2 ERROR "FILE excludes --builtin")
zev(ARGS export "${BUILTIN}" --table G09 EXIT 2 ERROR "--table goes with --format fhir")
if(EXISTS "${WORK}/refused.json")
    message(FATAL_ERROR "a refused export wrote refused.json")
endif()
