# import_refused(NAME EXIT MESSAGE [ARGS...]): zev import --format fhir of
# NAME.json into the built-in dictionary, with ARGS, fails with status EXIT
# and the one line "zev: NAME.json...: MESSAGE...; nothing written" (MESSAGE
# a regular expression), and NAME.ZEV is not written.
function(import_refused name exit message)
    zev(ARGS import --format fhir ${name}.json --into "${BUILTIN}" -o ${name}.ZEV ${ARGN}
        EXIT ${exit} ERROR "^zev: ${name}.json[^\n]*: ${message}[^\n]*; nothing written\n$")
    if(EXISTS "${WORK}/${name}.ZEV")
        message(FATAL_ERROR "${name}.ZEV was written")
    endif()
endfunction()
