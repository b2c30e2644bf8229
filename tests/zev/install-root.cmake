# zev install --root on every system zev is built for: the tree's own
# dictionary folder (var/lib/korvelle/hlx/coffre under the root on Linux,
# ProgramData\korvelle\hlx\coffre on Windows, the drive letter dropped), the
# edition replaced kept as DICO-FR.ZEV.bak, a refused file that changes
# nothing, --restore. The install into the machine's own folder is
# tests/zev/install.sh's (Linux, in a mount namespace).
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")

if(EMULATOR)
    set(folder "${WORK}/image/ProgramData/korvelle/hlx/coffre")
else()
    set(folder "${WORK}/image/var/lib/korvelle/hlx/coffre")
endif()
set(installed "${folder}/DICO-FR.ZEV")
file(MAKE_DIRECTORY "${folder}")
file(COPY "${FIXTURES}/small.ZEV" "${FIXTURES}/unsealed.sealed.ZEV" "${FIXTURES}/changed-byte.ZEV"
     DESTINATION "${WORK}")

zev(ARGS install --root image small.ZEV QUIET
    MATCH "^installed\timage[/\\\\][^\n]*DICO-FR.ZEV\nedition\tVersion : essai 1\nprevious edition\tnone: no file was in place\n$")
same_bytes("${installed}" "${WORK}/small.ZEV")

zev(ARGS install --root image unsealed.sealed.ZEV
    MATCH "\nedition\tVersion : essai 2\nprevious edition\tVersion : essai 1, kept as [^\n]*DICO-FR.ZEV.bak\n$")
same_bytes("${installed}" "${WORK}/unsealed.sealed.ZEV")
same_bytes("${installed}.bak" "${WORK}/small.ZEV")

zev(ARGS install --root image changed-byte.ZEV EXIT 1
    ERROR "changed-byte.ZEV is not accepted by the library, load status 18 [^\n]*: nothing installed")
same_bytes("${installed}" "${WORK}/unsealed.sealed.ZEV")
same_bytes("${installed}.bak" "${WORK}/small.ZEV")

zev(ARGS install --root image --restore --format json
    MATCH "\"restored\": true,\n  \"edition\": \"Version : essai 1\",\n  \"unchanged\": false,\n  \"previous_edition\": \"Version : essai 2\",")
same_bytes("${installed}" "${WORK}/small.ZEV")
same_bytes("${installed}.bak" "${WORK}/unsealed.sealed.ZEV")

file(GLOB leftovers "${folder}/.*.zev-*")
if(leftovers)
    message(FATAL_ERROR "left behind: ${leftovers}")
endif()
