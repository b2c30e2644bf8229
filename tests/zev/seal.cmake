# zev seal: rejected files become accepted, keeping their lines; what cannot
# be sealed is refused and left as it was.
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")

function(no_leftovers)
    file(GLOB leftovers "${WORK}/.*.zev-*" "${WORK}/*.zev-*")
    if(leftovers)
        message(FATAL_ERROR "left behind: ${leftovers}")
    endif()
endfunction()

# LF line ends, a wrong and an empty length column, no Checksum line and no
# line end after the last line: the lines added end like the others.
file(COPY "${FIXTURES}/unsealed.ZEV" DESTINATION "${WORK}")
zev(ARGS check unsealed.ZEV EXIT 1)
zev(ARGS seal unsealed.ZEV -o sealed.ZEV QUIET
    MATCH "^sealed.ZEV: sealed, 21 lines and the Checksum line, 2 length columns rewritten \\(lines 15 and 21\\), SHA-1 : [0-9A-F]+\n"
          "\nnote: line 21 had no line end: LF added\n"
          "\nnote: there was no Checksum line: one added at the end, in table G999\n")
same_bytes("${WORK}/sealed.ZEV" "${FIXTURES}/unsealed.sealed.ZEV")
same_bytes("${WORK}/unsealed.ZEV" "${FIXTURES}/unsealed.ZEV")
zev(ARGS check sealed.ZEV MATCH "^sealed.ZEV: accepted\n" NOT_MATCH "warning")
zev(ARGS seal sealed.ZEV MATCH "^sealed.ZEV: already sealed, left as it was\n$")

# Rejected for their Checksum line alone: sealed in place, they are the
# accepted file again, byte for byte.
foreach(name lower-case-digest checksum-space no-checksum checksum-first)
    file(COPY "${FIXTURES}/${name}.ZEV" DESTINATION "${WORK}")
    zev(ARGS seal ${name}.ZEV MATCH "^${name}.ZEV: sealed, 21 lines and the Checksum line, 0 length ")
    same_bytes("${WORK}/${name}.ZEV" "${FIXTURES}/small.ZEV")
endforeach()
zev(ARGS seal "${FIXTURES}/checksum-first.ZEV" -o moved.ZEV
    MATCH "\nnote: the Checksum line \\(line 1\\) moved to the end\n")

# A Checksum line without its line end is an old seal all the same.
file(READ "${FIXTURES}/small.ZEV" small)
string(REPLACE "\n" "\r\n" small "${small}")
string(REGEX REPLACE "\r\n$" "" cut "${small}")
file(WRITE "${WORK}/cut.ZEV" "${cut}")
zev(ARGS seal cut.ZEV MATCH "^cut.ZEV: sealed, 21 lines and the Checksum line, 0 length " NOT_MATCH "warning")
same_bytes("${WORK}/cut.ZEV" "${FIXTURES}/small.ZEV")

# Wrong length columns are rewritten.
file(COPY "${FIXTURES}/length-column.ZEV" DESTINATION "${WORK}")
zev(ARGS seal length-column.ZEV MATCH ", 2 length columns rewritten \\(lines 15 and 19\\), ")
same_bytes("${WORK}/length-column.ZEV" "${FIXTURES}/small.ZEV")

# A changed label is sealed as it is: the file then answers with it.
file(COPY "${FIXTURES}/changed-byte.ZEV" DESTINATION "${WORK}")
zev(ARGS seal changed-byte.ZEV MATCH ", 0 length columns rewritten, ")
zev(ARGS check changed-byte.ZEV MATCH "^changed-byte.ZEV: accepted\n")
zev(ARGS label --file changed-byte.ZEV G09 75 MATCH "^Paris \\(76\\)\n$" QUIET)

# An empty file becomes a Checksum line of the digest of nothing (a file
# without NOM_TABLE: only with --force).
file(COPY "${FIXTURES}/empty.ZEV" DESTINATION "${WORK}")
zev(ARGS seal empty.ZEV EXIT 1 ERROR "there is no NOM_TABLE table: no table can be found; add one\n")
zev(ARGS seal --force empty.ZEV MATCH "SHA-1 : DA39A3EE5E6B4B0D3255BFEF95601890AFD80709\n")
zev(ARGS check empty.ZEV MATCH "^empty.ZEV: accepted\n")

# What leaves a record unreachable is refused, unless --force: then it is a
# warning.
zev(ARGS seal "${FIXTURES}/split-table.ZEV" -o split.ZEV EXIT 1 MATCH "^$"
    ERROR "split-table.ZEV cannot be sealed: line 18: table \"G09\" is split into 2 runs \\(lines 13-14, line 18\\)[^\n]*; keep the lines of each table together\n"
          "nothing was written \\(--force writes it anyway\\)")
if(EXISTS "${WORK}/split.ZEV")
    message(FATAL_ERROR "a refused seal wrote split.ZEV")
endif()
zev(ARGS seal --force "${FIXTURES}/split-table.ZEV" -o split.ZEV
    MATCH "\nwarning: line 18: table \"G09\" is split into 2 runs")
zev(ARGS check split.ZEV MATCH "^split.ZEV: accepted\n")

# Lines over the limit cannot be sealed: the file stays as it was.
file(COPY "${FIXTURES}/overlong.ZEV" DESTINATION "${WORK}")
zev(ARGS seal overlong.ZEV EXIT 1 MATCH "^$"
    ERROR "overlong.ZEV cannot be sealed: line 22 is 522 characters long, its line end included"
          "overlong.ZEV cannot be sealed: line 23 is 600 characters long")
same_bytes("${WORK}/overlong.ZEV" "${FIXTURES}/overlong.ZEV")

# Files that cannot be read or written.
zev(ARGS seal no-such.ZEV EXIT 2 ERROR "cannot open no-such.ZEV")
zev(ARGS seal "${FIXTURES}/small.ZEV" -o no-such-folder/small.ZEV EXIT 2 ERROR "cannot create")
no_leftovers()
