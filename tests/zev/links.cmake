# zev seal through links (POSIX systems): the new file is never one that is
# already there, a sealed link stays a link, and the target keeps its mode.
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")

# A link planted where a new file might be written is left alone.
file(WRITE "${WORK}/victim.txt" "untouched\n")
file(COPY "${FIXTURES}/length-column.ZEV" DESTINATION "${WORK}")
file(CREATE_LINK victim.txt "${WORK}/length-column.ZEV.zev-new" SYMBOLIC)
file(CREATE_LINK victim.txt "${WORK}/.length-column.ZEV.zev-new" SYMBOLIC)
zev(ARGS seal length-column.ZEV MATCH ", 2 length columns rewritten \\(lines 15 and 19\\), ")
file(READ "${WORK}/victim.txt" victim)
if(NOT victim STREQUAL "untouched\n")
    message(FATAL_ERROR "seal wrote through a link: victim.txt holds ${victim}")
endif()
same_bytes("${WORK}/length-column.ZEV" "${FIXTURES}/small.ZEV")
file(REMOVE "${WORK}/length-column.ZEV.zev-new" "${WORK}/.length-column.ZEV.zev-new")

# Sealing a link seals the file it points to; the link stays.
file(MAKE_DIRECTORY "${WORK}/real")
file(COPY "${FIXTURES}/unsealed.ZEV" DESTINATION "${WORK}/real")
file(CREATE_LINK real/unsealed.ZEV "${WORK}/link.ZEV" SYMBOLIC)
execute_process(COMMAND chmod 640 "${WORK}/real/unsealed.ZEV")
zev(ARGS seal link.ZEV MATCH "^link.ZEV: sealed, ")
if(NOT IS_SYMLINK "${WORK}/link.ZEV")
    message(FATAL_ERROR "link.ZEV is no longer a link")
endif()
same_bytes("${WORK}/real/unsealed.ZEV" "${FIXTURES}/unsealed.sealed.ZEV")
execute_process(COMMAND stat -c %a "${WORK}/real/unsealed.ZEV" OUTPUT_VARIABLE mode
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT mode STREQUAL "640")
    message(FATAL_ERROR "the sealed file has mode ${mode}, not 640")
endif()
file(GLOB leftovers "${WORK}/.*.zev-*" "${WORK}/real/.*.zev-*")
if(leftovers)
    message(FATAL_ERROR "left behind: ${leftovers}")
endif()

# What is not a regular file is never replaced by one: a pipe stays a pipe.
execute_process(COMMAND mkfifo "${WORK}/pipe.ZEV")
zev(ARGS seal "${FIXTURES}/unsealed.ZEV" -o pipe.ZEV EXIT 2 ERROR "pipe.ZEV is not a regular file")
execute_process(COMMAND stat -c %F "${WORK}/pipe.ZEV" OUTPUT_VARIABLE kind
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT kind STREQUAL "fifo")
    message(FATAL_ERROR "pipe.ZEV is now a ${kind}")
endif()
