# Export then import of every table gives back the dictionary it came from,
# byte for byte, and zev diff finds them equal: the built-in dictionary and
# a generated one with qualified, wildcard, duplicate and hidden records.
include("${ZEV_TESTS}/zev.cmake")

include("${CMAKE_CURRENT_LIST_DIR}/generated.cmake")
file(WRITE "${WORK}/generated.tsv" "${text}")
zev(ARGS import --force generated.tsv -o generated.ZEV)

# The generated dictionary's findings hold as in any import: --force.
foreach(dictionary "${BUILTIN}" "${WORK}/generated.ZEV")
    set(force)
    if(dictionary MATCHES "generated")
        set(force --force)
    endif()
    zev(ARGS export --format fhir "${dictionary}" -o bundle.json QUIET)
    file(READ "${WORK}/bundle.json" bundle)
    string(JSON count LENGTH "${bundle}" entry)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON table GET "${bundle}" entry ${i} resource id)
        zev(ARGS import --format fhir bundle.json --into "${dictionary}" --table ${table}
                -o back.ZEV ${force}
            MATCH "^table ${table} from bundle.json: [0-9]+ records?; 0 added, 0 removed, 0 changed")
        zev(ARGS diff "${dictionary}" back.ZEV QUIET)
        same_bytes("${dictionary}" "${WORK}/back.ZEV")
    endforeach()
    # One CodeSystem alone, without its Bundle, reads back the same.
    string(JSON first GET "${bundle}" entry 0 resource)
    file(WRITE "${WORK}/alone.json" "${first}")
    zev(ARGS import --format fhir alone.json --into "${dictionary}" -o back.ZEV ${force})
    same_bytes("${dictionary}" "${WORK}/back.ZEV")
endforeach()
