# The mistakes a maintainer makes with a dictionary file, each met by a
# message that names the cause and the fix.
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")

# file(READ) gives the lines without their CRs: LF line ends.
file(READ "${FIXTURES}/small.ZEV" small)

# A sealed file whose digest alone fails: line ends converted to LF, and
# nothing else, or an edit (an edit with CR LF: check.changed-byte).
set(lf "${small}")
string(REPLACE "Paris (75)" "Paris (76)" lf_edited "${lf}")
foreach(case "lf:the sealed one but for LF line ends[^\n]*: put the CR LF line ends back, and the digest matches"
             "lf_edited:edited since it was sealed: run zev seal")
    string(REPLACE ":" ";" case "${case}")
    list(POP_FRONT case name cause)
    file(WRITE "${WORK}/${name}.ZEV" "${${name}}")
    zev(ARGS check ${name}.ZEV EXIT 1 MATCH "\nreason: [^\n]*${cause}[^\n]*\n$")
endforeach()

# --version-label on seal and on the TSV import: the Version record's label
# replaced, or a Version line added as G999's first line when there is none;
# a label the dictionary cannot hold is refused, nothing written.
file(READ "${FIXTURES}/small.tsv" tsv)
string(REGEX REPLACE "G999\tVersion[^\n]*\n" "" unversioned "${tsv}")
file(WRITE "${WORK}/unversioned.tsv" "${unversioned}")
file(COPY "${FIXTURES}/small.ZEV" "${FIXTURES}/small.tsv" DESTINATION "${WORK}")
foreach(case "seal:small.ZEV:-o:labelled.ZEV" "import:small.tsv:-o:labelled.ZEV"
             "import:unversioned.tsv:-o:labelled.ZEV")
    string(REPLACE ":" ";" arguments "${case}")
    file(REMOVE "${WORK}/labelled.ZEV")
    zev(ARGS ${arguments} --version-label "Version : essai 2 é")
    zev(ARGS version --file labelled.ZEV QUIET MATCH "^version\tVersion : essai 2 é\n")
    file(STRINGS "${WORK}/labelled.ZEV" g999 REGEX "^G999\t")
    list(GET g999 0 first)
    if(NOT first MATCHES "^G999\tVersion\t\t\t19\t")
        message(FATAL_ERROR "${case}: G999 begins with ${first}")
    endif()
endforeach()
foreach(command "seal:small.ZEV" "import:small.tsv")
    string(REPLACE ":" ";" arguments "${command}")
    zev(ARGS ${arguments} --version-label "€ 2" -o refused.ZEV EXIT 2
        ERROR "^zev: --version-label, character 1: the character U\\+20AC \\(€\\) has no byte in ISO 8859-1\n$")
    if(EXISTS "${WORK}/refused.ZEV")
        message(FATAL_ERROR "${command}: written with a label refused")
    endif()
endforeach()

# Sealing a file edited in place: the changes are counted from the file as
# it stood, which says so when its digest failed, or from the previous
# edition given with --against.
string(REPLACE "Paris (75)" "Paris (76)" edited "${small}")
foreach(case "in-place::0 changed\nnote: counted from edited.ZEV as it stood, whose digest failed: it was edited since it was sealed[^\n]*--against OLD"
             "against:--against@@small.ZEV:1 changed\nwarning: records changed but the Version label did not [^\n]*--version-label TEXT\\)\nnote: counted from small.ZEV \\(--against\\)\n$"
             "against-labelled:--against@@small.ZEV@@--version-label@@V2:1 changed\nversion: Version : essai 1 -> V2\nnote: counted from small.ZEV")
    string(FIND "${case}" ":" colon)
    string(SUBSTRING "${case}" 0 ${colon} name)
    string(SUBSTRING "${case}" ${colon} -1 rest)
    string(REGEX REPLACE "^:([^:]*):.*" "\\1" options "${rest}")
    string(REGEX REPLACE "^:[^:]*:" "" expected "${rest}")
    string(REPLACE "@@" ";" options "${options}")
    file(WRITE "${WORK}/edited.ZEV" "${edited}")
    zev(ARGS seal ${options} edited.ZEV MATCH "\nchanges, as zev diff counts them: 0 added, 0 removed, ${expected}")
endforeach()
zev(ARGS seal --against missing.ZEV edited.ZEV EXIT 2 ERROR "missing.ZEV")

# A byte order mark: named in a dictionary file (not as a table, nor as the
# table it leaves unlisted), the digest's cause when it is all that
# changed; dropped by import, which says so.
string(ASCII 239 187 191 mark)
file(WRITE "${WORK}/mark" "${mark}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E cat mark "${FIXTURES}/small.ZEV"
                WORKING_DIRECTORY "${WORK}" OUTPUT_FILE marked.ZEV)
zev(ARGS check marked.ZEV EXIT 1
    MATCH "\nreason: the file is the sealed one but for the byte order mark at its start[^\n]*: remove the mark, and the digest matches\n"
          "\nwarning: line 1: the file begins with a byte order mark \\(the bytes EF BB BF[^\n]*remove those 3 bytes"
    NOT_MATCH "not listed in NOM_TABLE")
zev(ARGS seal marked.ZEV -o marked-sealed.ZEV EXIT 1 ERROR "line 1: the file begins with a byte order mark")
file(WRITE "${WORK}/marked.tsv" "${mark}${tsv}")
zev(ARGS import marked.tsv -o unmarked.ZEV
    MATCH "\nnote: the byte order mark \\(EF BB BF\\) at the start of marked.tsv dropped: a dictionary file has none\n")
same_bytes("${WORK}/unmarked.ZEV" "${FIXTURES}/small.ZEV")

# diff reads a tab-separated export as import reads it: two exports, an
# export and its dictionary, an export and another dictionary.
zev(ARGS export small.ZEV -o small-export.tsv)
string(REPLACE "Paris (75)" "Paris" edited_tsv "${tsv}")
file(WRITE "${WORK}/edited.tsv" "${edited_tsv}")
foreach(case "small-export.tsv:edited.tsv:1" "small.ZEV:small-export.tsv:0"
             "edited.tsv:small.ZEV:1")
    string(REPLACE ":" ";" case "${case}")
    list(POP_BACK case status)
    if(status)
        set(expect MATCH "^changed\tG09\t75\t\t\t(Paris \\(75\\)\tParis|Paris\tParis \\(75\\))\n$")
    else()
        set(expect MATCH "^$")
    endif()
    zev(ARGS diff ${case} EXIT ${status} ${expect} QUIET)
endforeach()
