# A release in the shape of a national one updates G12: dateValid, dateMaj
# and dateFin properties, a retired concept, one whose dateFin has passed,
# a nested concept, the quotation mark ’; then the same with a character
# ISO 8859-1 lacks, and a release of a table the dictionary does not have.
include("${ZEV_TESTS}/zev.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/import_refused.cmake")
set(release "${FIXTURES}/G12-release.json")

# Without a new Version label: written, with a warning.
zev(ARGS import --format fhir "${release}" --into "${BUILTIN}" -o G12.ZEV
    MATCH "^table G12 from [^\n]*G12-release.json: 5 records; 2 added, 89 removed, 1 changed \\(as zev diff counts them\\)\n"
          "\n2 concepts no longer in use left out \\(--include-inactive keeps them\\): 06 08\n"
          "\nG12.ZEV: written from [^\n]* and sealed, "
    ERROR "warning: records changed but the Version label did not")
zev(ARGS import --format fhir "${release}" --into "${BUILTIN}" -o G12.ZEV
    --version-label "Version : 01.08 - 01/12/2026"
    MATCH "2 added, 89 removed, 1 changed \\(as zev diff counts them\\); the Version label changed\n"
    QUIET)
zev(ARGS check G12.ZEV MATCH "^G12.ZEV: accepted\n")
zev(ARGS version --file G12.ZEV MATCH "^version\tVersion : 01.08 - 01/12/2026\n")
zev(ARGS diff "${BUILTIN}" G12.ZEV EXIT 1
    MATCH "\nchanged\tG12\t02\t\t\tAnatomie et cytologie pathologiques humaines\tAnatomie et cytologie pathologiques\n"
          "\nadded\tG12\tSM98\t\t\tMédecine de l’enfant\n"
          "\nadded\tG12\tSM99\t\t\tChirurgie orale\n"
          "\nremoved\tG12\t06\t")
zev(ARGS info --file G12.ZEV G12 MATCH "\nrecords\t5\n")
# ’ stored as the byte 0x92, which comes back as ’.
zev(ARGS label --file G12.ZEV G12 SM98 MATCH "^Médecine de l’enfant\n$" QUIET)
zev(ARGS label --file G12.ZEV G12 06 EXIT 1)
# The records in the release's order, the nested one after its parent.
zev(ARGS dump --file G12.ZEV G12
    MATCH "^G12\t01\t\t\tAllergologie\nG12\t02\t\t\t[^\n]*\nG12\t09\t\t\tChirurgie maxillo-faciale\nG12\tSM99\t\t\tChirurgie orale\nG12\tSM98\t")

# A release exported by zev carries its edition's whole Version label: the
# import puts it back as it was, unless --version-label says otherwise.
zev(ARGS export --format fhir --builtin --table G12 -o builtin-G12.json QUIET)
zev(ARGS import --format fhir builtin-G12.json --into G12.ZEV -o back.ZEV
    MATCH "the Version label changed")
zev(ARGS version --file back.ZEV MATCH "^version\tVersion : 01.07 - 06/11/2001\n")
same_bytes("${WORK}/back.ZEV" "${BUILTIN}")

# Every concept, those no longer in use included.
zev(ARGS import --format fhir "${release}" --into "${BUILTIN}" --include-inactive -o all.ZEV
    --version-label "Version : 01.08 - 01/12/2026"
    MATCH "7 records; 2 added, 87 removed, 1 changed" NOT_MATCH "left out")
zev(ARGS label --file all.ZEV G12 06 MATCH "^Cardiologie et maladies vasculaires\n$")

# A character without a byte: the concept named, nothing written.
file(READ "${release}" text)
string(REPLACE "\"Chirurgie orale\"" "\"Chirurgie orale (50 €)\"" text "${text}")
file(WRITE "${WORK}/euro.json" "${text}")
import_refused(euro 2 "concept \"SM99\": its display, character 21: the character U\\+20AC \\(€\\) has no byte in ISO 8859-1")

# A table the dictionary does not have: refused with the nearest names,
# exit 3, unless --new-table; then listed in NOM_TABLE and NOM_CHAMP from
# the title and the description, its lines before G999.
file(READ "${release}" text)
foreach(case "g12@@ \\(did you mean G12\\?\\)" "G014@@ \\(did you mean G14\\?\\)" "ZZZZZZ@@-")
    string(REPLACE "@@" ";" case "${case}")
    list(GET case 0 id)
    list(GET case 1 suggestion)
    if(suggestion STREQUAL "-")
        set(suggestion "")
    endif()
    string(REPLACE "\"id\": \"G12\"" "\"id\": \"${id}\"" misnamed "${text}")
    file(WRITE "${WORK}/${id}.json" "${misnamed}")
    import_refused(${id} 3 "the dictionary has no table ${id}${suggestion}: name the table with --table, or add it with --new-table")
endforeach()
zev(ARGS import --format fhir "${release}" --table G014 --into "${BUILTIN}" -o G014.ZEV EXIT 3
    ERROR "has no table G014")
string(REPLACE "\"id\": \"G12\"" "\"id\": \"G50\"" text "${text}")
file(WRITE "${WORK}/G50.json" "${text}")
zev(ARGS import --format fhir G50.json --into "${BUILTIN}" -o G50.ZEV --new-table
    --version-label "Version : 01.08 - 01/12/2026"
    MATCH "^table G50 from G50.json: 5 records; 7 added, 0 removed, 0 changed")
zev(ARGS info --file G50.ZEV G50
    MATCH "\ndescription\tSpécialités\n" "\nfield\tSpécialité\n" "\nrecords\t5\n")
zev(ARGS dump --file G50.ZEV MATCH "\nG104\t[^\n]*\nG50\t01\t" "\nG50\tSM98\t[^\n]*\nG999\tVersion\t")
# Into G12 of G50.ZEV by --table: one table replaced, the other kept.
zev(ARGS import --format fhir G50.json --table G12 --into G50.ZEV -o both.ZEV
    --version-label "Version : 01.09"
    MATCH "^table G12 from G50.json: 5 records; 2 added, 89 removed, 1 changed")
zev(ARGS label --file both.ZEV G50 SM99 MATCH "^Chirurgie orale\n$")

# A release that would empty a table: refused unless --allow-empty, also
# when all its concepts are no longer in use.
file(WRITE "${WORK}/empty.json" "{\"resourceType\": \"CodeSystem\", \"id\": \"G12\", \"status\": \"active\", \"content\": \"complete\", \"concept\": []}")
file(WRITE "${WORK}/retired.json" "{\"resourceType\": \"CodeSystem\", \"id\": \"G12\", \"status\": \"active\", \"content\": \"complete\", \"concept\": [{\"code\": \"01\", \"property\": [{\"code\": \"status\", \"valueCode\": \"retired\"}]}]}")
foreach(name empty retired)
    import_refused(${name} 2 "the release holds no concept for table G12[^\n]*, so its 92 records would all go: --allow-empty empties the table")
endforeach()
zev(ARGS import --format fhir empty.json --into "${BUILTIN}" -o empty.ZEV --allow-empty
    --version-label "Version : 01.08 - 01/12/2026"
    MATCH "^table G12 from empty.json: 0 records; 0 added, 92 removed")
# An empty table is no table.
zev(ARGS label --file empty.ZEV G12 01 EXIT 3)

# Written as every write of zev: never over one of its inputs, nor an
# export over a sealed dictionary without --force; --backup keeps the file
# replaced.
file(COPY "${BUILTIN}" DESTINATION "${WORK}/inputs")
get_filename_component(dico "${BUILTIN}" NAME)
set(dico "${WORK}/inputs/${dico}")
file(COPY "${release}" DESTINATION "${WORK}/inputs")
foreach(output "${dico}" "${WORK}/inputs/G12-release.json")
    zev(ARGS import --format fhir "${WORK}/inputs/G12-release.json" --into "${dico}"
        --version-label "Version : 01.08 - 01/12/2026" -o "${output}" EXIT 1
        ERROR "itself: writing it would destroy what is read; nothing written")
endforeach()
same_bytes("${dico}" "${BUILTIN}")
same_bytes("${WORK}/inputs/G12-release.json" "${release}")
zev(ARGS export --format fhir "${dico}" -o "${dico}" EXIT 1 ERROR "is the input [^\n]* itself")
zev(ARGS export --format fhir --builtin --table G12 -o all.ZEV EXIT 1 MATCH "^$"
    ERROR "all.ZEV holds a sealed dictionary, which export would replace by FHIR JSON; nothing written \\(--force writes it anyway\\)")
zev(ARGS label --file all.ZEV G12 06 MATCH "^Cardiologie et maladies vasculaires\n$")
file(COPY "${WORK}/all.ZEV" DESTINATION "${WORK}/before")
zev(ARGS import --format fhir "${release}" --into "${BUILTIN}" --backup -o all.ZEV
    --version-label "Version : 01.08 - 01/12/2026"
    MATCH "\nnote: the old file is kept as [^\n]*all.ZEV.bak\n")
same_bytes("${WORK}/all.ZEV.bak" "${WORK}/before/all.ZEV")
zev(ARGS label --file all.ZEV G12 06 EXIT 1)
zev(ARGS export --format fhir --builtin --table G12 --force -o all.ZEV MATCH "^$" QUIET)
file(GLOB leftovers "${WORK}/.*.zev-*")
if(leftovers)
    message(FATAL_ERROR "left behind: ${leftovers}")
endif()
