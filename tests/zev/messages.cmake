# The mistakes a maintainer makes with a dictionary file, each met by a
# message that names the cause and the fix.
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")

file(READ "${FIXTURES}/small.ZEV" small)

# A sealed file whose digest alone fails: an edit, or line ends converted to
# LF (and nothing else: the same file edited too is an edit).
string(REPLACE "\r\n" "\n" lf "${small}")
string(REPLACE "Paris (75)" "Paris (76)" lf_edited "${lf}")
string(REPLACE "Paris (75)" "Paris (76)" edited "${small}")
foreach(case "lf:converted since" "lf_edited:edited since it was sealed: run zev seal"
             "edited:edited since it was sealed: run zev seal")
    string(REPLACE ":" ";" case "${case}")
    list(POP_FRONT case name cause)
    file(WRITE "${WORK}/${name}.ZEV" "${${name}}")
    zev(ARGS check ${name}.ZEV EXIT 1 MATCH "\nreason: [^\n]*${cause}[^\n]*\n$")
endforeach()
