# Inputs that are not a release zev reads: each a clear error, exit 2, and
# nothing written.
include("${ZEV_TESTS}/zev.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/import_refused.cmake")

file(WRITE "${WORK}/truncated.json" "{\"resourceType\": \"CodeSystem\", \"id\": \"G12\",")
file(WRITE "${WORK}/patient.json" "{\"resourceType\": \"Patient\", \"id\": \"p1\"}")
file(WRITE "${WORK}/r5.json" "{\"resourceType\": \"CodeSystem\", \"id\": \"G12\", \"status\": \"active\", \"content\": \"complete\", \"meta\": {\"profile\": [\"http://hl7.org/fhir/StructureDefinition/CodeSystem|5.0.0\"]}}")
file(WRITE "${WORK}/stu3.json" "{\"resourceType\": \"Bundle\", \"type\": \"collection\", \"fhirVersion\": \"3.0.2\"}")
file(WRITE "${WORK}/duplicate.json" "{\"resourceType\": \"CodeSystem\", \"id\": \"G12\", \"status\": \"active\", \"content\": \"complete\", \"concept\": [{\"code\": \"01\"}, {\"code\": \"02\", \"concept\": [{\"code\": \"01\"}]}]}")
file(WRITE "${WORK}/keys.json" "{\"resourceType\": \"CodeSystem\", \"id\": \"G12\", \"status\": \"active\", \"content\": \"fragment\", \"content\": \"complete\"}")
file(WRITE "${WORK}/overflow.json" "{\"resourceType\": \"CodeSystem\", \"id\": \"G12\", \"count\": 1e400}")
file(WRITE "${WORK}/stored.json" "{\"resourceType\": \"CodeSystem\", \"id\": \"G12\", \"status\": \"active\", \"content\": \"complete\", \"concept\": [{\"code\": \"75\", \"property\": [{\"code\": \"storedCode\", \"valueString\": \"13\"}]}]}")
file(WRITE "${WORK}/qualified.json" "{\"resourceType\": \"CodeSystem\", \"id\": \"G12\", \"status\": \"active\", \"content\": \"complete\", \"concept\": [{\"code\": \"B|1|\"}, {\"code\": \"B\", \"property\": [{\"code\": \"qualifier1\", \"valueString\": \"1\"}]}]}")
file(WRITE "${WORK}/c1.json" "{\"resourceType\": \"CodeSystem\", \"id\": \"G12\", \"status\": \"active\", \"content\": \"complete\", \"concept\": [{\"code\": \"01\", \"display\": \"L\\u0092essai\"}]}")
file(WRITE "${WORK}/date.json" "{\"resourceType\": \"CodeSystem\", \"id\": \"G12\", \"status\": \"active\", \"content\": \"complete\", \"concept\": [{\"code\": \"01\", \"property\": [{\"code\": \"dateFin\", \"valueDate\": \"2010-99-99\"}]}]}")
file(WRITE "${WORK}/id.json" "{\"resourceType\": \"CodeSystem\", \"id\": \"A B\", \"status\": \"active\", \"content\": \"complete\"}")
# 70,000 nested arrays in fhirVersion, about 140 KB.
string(REPEAT "[" 70000 open)
string(REPEAT "]" 70000 close)
file(WRITE "${WORK}/nested.json" "{\"resourceType\": \"CodeSystem\", \"id\": \"G12\", \"fhirVersion\": ${open}${close}}")
# 100 MB, made here: larger than a release is read.
execute_process(COMMAND truncate -s 100M "${WORK}/huge.json" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "truncate cannot make a file of 100 MB")
endif()

foreach(case
        "truncated@@not JSON that can be read: line 1, column 44: syntax error while parsing object key - unexpected end of input"
        "patient@@a Patient, where a CodeSystem or a Bundle holding one is expected"
        "r5@@the CodeSystem's profile http://hl7.org/fhir/StructureDefinition/CodeSystem\\|5.0.0 says FHIR \"5.0.0\": only FHIR R4 \\(4.0.x\\) is read"
        "stu3@@the Bundle's fhirVersion says FHIR \"3.0.2\": only FHIR R4"
        "keys@@not JSON that can be read: line 1, column 96: the key \"content\" twice in one object"
        "overflow@@not JSON that can be read: line 1, column 54: number overflow parsing '1e400'"
        "stored@@concept \"75\": its property storedCode \"13\" contradicts its code, which gives \"75\""
        "qualified@@concept \"B\": its property qualifier1 \"1\" contradicts its code"
        "c1@@concept \"01\": its display, character 2: a C1 control character"
        "date@@concept \"01\": dateFin \"2010-99-99\" is not a date"
        "id@@the table name \"A B\" is not a FHIR id"
        "nested@@not JSON that can be read: line 1, column 123: nested more than 64 levels deep"
        "duplicate@@the code \"01\" twice: concepts 1 and 3"
        "huge@@larger than 64 MiB: not a release of one table")
    string(REPLACE "@@" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 message)
    import_refused(${name} 2 "${message}")
endforeach()
file(REMOVE "${WORK}/huge.json")

zev(ARGS import --format fhir missing.json --into "${BUILTIN}" -o missing.ZEV EXIT 2
    ERROR "missing.json")
zev(ARGS import --format fhir patient.json -o missing.ZEV EXIT 2
    ERROR "--format fhir needs --into DICO.ZEV")
zev(ARGS import patient.json --into "${BUILTIN}" -o missing.ZEV EXIT 2
    ERROR "--into goes with --format fhir")
# A dictionary that a load cannot read is not updated.
file(WRITE "${WORK}/long.ZEV" "NOM_TABLE\tNOM_TABLE\t\t\t1\t")
string(REPEAT "x" 600 long)
file(APPEND "${WORK}/long.ZEV" "${long}\r\n")
file(COPY "${FIXTURES}/G12-release.json" DESTINATION "${WORK}")
zev(ARGS import --format fhir G12-release.json --into long.ZEV -o missing.ZEV EXIT 1
    ERROR "long.ZEV: not a dictionary text that a load could read; nothing written")
if(EXISTS "${WORK}/missing.ZEV")
    message(FATAL_ERROR "missing.ZEV was written")
endif()
