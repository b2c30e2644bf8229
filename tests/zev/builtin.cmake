# The built-in text, written out as a dictionary file: what check, seal,
# export and import make of it, and of copies with one fault.
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")

file(COPY_FILE "${BUILTIN}" "${WORK}/DICO-FR.ZEV")

# Accepted, without a warning: it keeps every convention of the format.
zev(ARGS check DICO-FR.ZEV QUIET MATCH "^DICO-FR.ZEV: accepted\n" NOT_MATCH "warning")
zev(ARGS version --file DICO-FR.ZEV QUIET MATCH "\nload status\t0 \\(the dictionary file was read and accepted\\)\n")
zev(ARGS label --file DICO-FR.ZEV G09 75 QUIET MATCH "^Paris \\(75\\)\n$")

# Sealing changes nothing; export then import gives back the same bytes.
zev(ARGS seal DICO-FR.ZEV MATCH "^DICO-FR.ZEV: already sealed, left as it was\n$")
same_bytes("${WORK}/DICO-FR.ZEV" "${BUILTIN}")
zev(ARGS export DICO-FR.ZEV -o DICO-FR.tsv QUIET)
zev(ARGS import DICO-FR.tsv -o imported.ZEV QUIET MATCH ", 0 length columns rewritten, ")
same_bytes("${WORK}/imported.ZEV" "${BUILTIN}")

# The built-in dictionary without its source: export --builtin and dump
# --builtin give what the text compiled into the library holds, whatever
# file is installed.
zev(ARGS export --builtin -o builtin.tsv QUIET)
same_bytes("${WORK}/builtin.tsv" "${WORK}/DICO-FR.tsv")
execute_process(COMMAND ${zev_emulator} "${ZEV}" dump --file DICO-FR.ZEV
    WORKING_DIRECTORY "${WORK}" OUTPUT_FILE "${WORK}/dump-file.txt")
zev(ARGS dump --builtin QUIET STDOUT "${WORK}/dump-file.txt")
zev(ARGS dump --builtin --file DICO-FR.ZEV EXIT 2 ERROR "excludes")
zev(ARGS export EXIT 2 MATCH "^$" ERROR "export takes a FILE, or --builtin")
zev(ARGS export --builtin DICO-FR.ZEV EXIT 2 ERROR "excludes")

# Copies are written from the text as file(READ) gives it, which drops every
# CR: each LF gets its CR back, as every line of the built-in text ends with
# CR LF. The unchanged copy proves it.
file(READ "${BUILTIN}" text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${WORK}/copy.ZEV" "${text}")
same_bytes("${WORK}/copy.ZEV" "${BUILTIN}")

# One changed byte in a covered line.
string(FIND "${text}" "Paris (75)" at)
if(at LESS 0)
    message(FATAL_ERROR "the built-in text has no \"Paris (75)\"")
endif()
string(SUBSTRING "${text}" 0 ${at} before)
math(EXPR after_at "${at} + 10")
string(SUBSTRING "${text}" ${after_at} -1 after)
file(WRITE "${WORK}/changed.ZEV" "${before}Paris (76)${after}")
zev(ARGS check changed.ZEV EXIT 1
    MATCH "^changed.ZEV: not accepted, load status 18 \\(the dictionary file's digest does not match its Checksum record\\)\n"
          "\nreason: the Checksum record \\(line [0-9]+\\) states the digest [0-9A-F]+\n"
          "\nreason: the first [0-9]+ bytes of the file give the digest [0-9A-F]+\n"
    NOT_MATCH "warning")
# The library answers from the built-in text then, and says why.
zev(ARGS label --file changed.ZEV G09 75 MATCH "^Paris \\(75\\)\n$" ERROR "load status 18")
# Sealed, the change is accepted and answered.
zev(ARGS seal changed.ZEV MATCH "^changed.ZEV: sealed, [0-9]+ lines and the Checksum line, 0 length columns rewritten, ")
zev(ARGS check changed.ZEV QUIET MATCH "^changed.ZEV: accepted\n" NOT_MATCH "warning")
zev(ARGS label --file changed.ZEV G09 75 QUIET MATCH "^Paris \\(76\\)\n$")

# The digest in lower case.
string(FIND "${text}" "SHA-1 : " at REVERSE)
math(EXPR digest_at "${at} + 8")
string(SUBSTRING "${text}" 0 ${digest_at} before)
string(SUBSTRING "${text}" ${digest_at} 40 digest)
math(EXPR after_at "${digest_at} + 40")
string(SUBSTRING "${text}" ${after_at} -1 after)
string(TOLOWER "${digest}" digest)
file(WRITE "${WORK}/lower.ZEV" "${before}${digest}${after}")
zev(ARGS check lower.ZEV EXIT 1
    MATCH "\nreason: the Checksum record \\(line [0-9]+\\) writes the digest in lower case; it must be upper case\n")
