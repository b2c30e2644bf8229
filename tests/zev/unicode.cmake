# Arguments and file names outside every 8-bit code page (Greek, CJK) reach
# zev whole, and the files they name are opened, written and replaced: on
# Windows the command line is read as Unicode and files are opened by their
# Unicode names, never through the ANSI code page.
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")

set(folder "Λεξικό 辞書")
file(MAKE_DIRECTORY "${WORK}/${folder}")
file(COPY "${FIXTURES}/small.ZEV" "${FIXTURES}/changed-byte.ZEV" DESTINATION "${WORK}/${folder}")

# Read by the load (--file) and by check, the name echoed as given.
zev(ARGS version --file "${folder}/small.ZEV" QUIET
    MATCH "\nload status\t0 " "\ndictionary file\t${folder}/small.ZEV \\(given with --file\\)\n")
zev(ARGS version --format json --file "${folder}/small.ZEV" QUIET
    MATCH "\n  \"dictionary_file\": \"${folder}/small.ZEV\",\n")
zev(ARGS label --file "${folder}/changed-byte.ZEV" G09 75 MATCH "^Paris \\(75\\)\n$"
    ERROR "^zev: note: ${folder}/changed-byte.ZEV was not used, load status 18 ")
zev(ARGS check "${folder}/small.ZEV" QUIET MATCH "^${folder}/small.ZEV: accepted\n")
zev(ARGS check --format json "${folder}/small.ZEV" QUIET MATCH "^{\n  \"file\": \"${folder}/small.ZEV\",\n")
zev(ARGS check "${folder}/none.ZEV" EXIT 2 MATCH "^$" ERROR "^zev: cannot open ${folder}/none.ZEV: ")

# Written beside a target of such a name, and renamed over it.
zev(ARGS export "${folder}/small.ZEV" -o "${folder}/έκδοση.tsv" QUIET)
same_bytes("${WORK}/${folder}/έκδοση.tsv" "${FIXTURES}/small.tsv")
zev(ARGS import "${folder}/έκδοση.tsv" -o "${folder}/新.ZEV" QUIET
    MATCH "^${folder}/新.ZEV: written from ${folder}/έκδοση.tsv and sealed, ")
same_bytes("${WORK}/${folder}/新.ZEV" "${FIXTURES}/small.ZEV")
file(COPY_FILE "${FIXTURES}/changed-byte.ZEV" "${WORK}/${folder}/旧.ZEV")
zev(ARGS seal "${folder}/新.ZEV" -o "${folder}/旧.ZEV" QUIET MATCH "^${folder}/旧.ZEV: sealed, ")
same_bytes("${WORK}/${folder}/旧.ZEV" "${FIXTURES}/small.ZEV")
# Kept as FILE.bak, what a dead run left beside it removed, and never
# written over its input.
file(COPY_FILE "${FIXTURES}/changed-byte.ZEV" "${WORK}/${folder}/旧.ZEV")
file(WRITE "${WORK}/${folder}/.旧.ZEV.zev-4194305-0000abcd" "left by a dead run\n")
zev(ARGS seal --backup "${folder}/新.ZEV" -o "${folder}/旧.ZEV" QUIET
    MATCH "\nnote: the old file is kept as ${folder}/旧.ZEV.bak\n")
same_bytes("${WORK}/${folder}/旧.ZEV" "${FIXTURES}/small.ZEV")
same_bytes("${WORK}/${folder}/旧.ZEV.bak" "${FIXTURES}/changed-byte.ZEV")
zev(ARGS export "${folder}/新.ZEV" -o "${folder}/新.ZEV" EXIT 1
    ERROR "${folder}/新.ZEV is the input ${folder}/新.ZEV itself")
same_bytes("${WORK}/${folder}/新.ZEV" "${FIXTURES}/small.ZEV")
file(GLOB left RELATIVE "${WORK}/${folder}" "${WORK}/${folder}/*" "${WORK}/${folder}/.*")
list(SORT left)
if(NOT left STREQUAL "changed-byte.ZEV;small.ZEV;έκδοση.tsv;新.ZEV;旧.ZEV;旧.ZEV.bak")
    message(FATAL_ERROR "left in ${folder}: ${left}")
endif()

# A search text of such letters: echoed whole when no label holds it.
zev(ARGS search --file "${folder}/small.ZEV" "Ωμέγα 字" EXIT 1 MATCH "^$"
    ERROR "^zev: no label holds \"Ωμέγα 字\"\n$")
zev(ARGS label --file "${folder}/small.ZEV" "Ω" 75 EXIT 3 MATCH "^$"
    ERROR "^zev: table Ω is not in the dictionary")
