# zev export and zev import: dictionary text to UTF-8 and back, sealed.
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")

# Every accepted fixture comes back byte for byte; those whose findings
# leave a record or table unreachable only with --force.
foreach(name small split-table catalogue repeated longest-line)
    set(force)
    if(name MATCHES "^(split-table|catalogue|repeated)$")
        set(force --force)
        zev(ARGS export "${FIXTURES}/${name}.ZEV" -o ${name}.tsv QUIET)
        zev(ARGS import ${name}.tsv -o ${name}.ZEV EXIT 1 ERROR "nothing was written")
    endif()
    zev(ARGS export "${FIXTURES}/${name}.ZEV" -o ${name}.tsv QUIET)
    zev(ARGS import ${force} ${name}.tsv -o ${name}.ZEV
        MATCH "^${name}.ZEV: written from ${name}.tsv and sealed, [0-9]+ lines and the Checksum line, 0 length columns rewritten, ")
    same_bytes("${WORK}/${name}.ZEV" "${FIXTURES}/${name}.ZEV")
endforeach()
same_bytes("${WORK}/small.tsv" "${FIXTURES}/small.tsv")

# An edit as an editor on Windows saves it: a byte order mark, CR LF line
# ends; a longer label, the Checksum line deleted. From standard input.
file(READ "${FIXTURES}/small.tsv" text)
string(REPLACE "Paris (75)" "Paris (Seine)" text "${text}")
string(REGEX REPLACE "G999\tChecksum[^\n]*\n" "" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 bom)
file(WRITE "${WORK}/edited.tsv" "${bom}${text}")
zev(ARGS import - -o edited.ZEV INPUT "${WORK}/edited.tsv"
    MATCH "^edited.ZEV: written from standard input and sealed, 21 lines and the Checksum line, 1 length column rewritten \\(line 15\\), "
          "\nnote: there was no Checksum line: one added at the end, in table G999\n")
zev(ARGS check edited.ZEV MATCH "^edited.ZEV: accepted\n" NOT_MATCH "warning")
zev(ARGS label --file edited.ZEV G09 75 MATCH "^Paris \\(Seine\\)\n$" QUIET)
zev(ARGS label --file edited.ZEV G50 A MATCH "^L’essai \\(A\\)\n$" QUIET)

# A text that cannot be converted leaves the target as it was.
file(COPY "${FIXTURES}/small.ZEV" DESTINATION "${WORK}")
zev(ARGS import "${FIXTURES}/unmappable.tsv" -o small.ZEV EXIT 2 ERROR "line 15, column 19")
same_bytes("${WORK}/small.ZEV" "${FIXTURES}/small.ZEV")

# A line over the limit is refused after conversion, like seal refuses it.
zev(ARGS export "${FIXTURES}/overlong.ZEV" -o overlong.tsv ERROR "line 22 is 522 characters")
zev(ARGS import overlong.tsv -o overlong.ZEV EXIT 1
    ERROR "overlong.tsv cannot be sealed: line 22 is 522 characters long")
if(EXISTS "${WORK}/overlong.ZEV")
    message(FATAL_ERROR "a refused import wrote overlong.ZEV")
endif()

# Files that cannot be read.
zev(ARGS export no-such.ZEV EXIT 2 ERROR "cannot open no-such.ZEV")
zev(ARGS import no-such.tsv -o x.ZEV EXIT 2 ERROR "cannot open no-such.tsv")
