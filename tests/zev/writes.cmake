# What zev writes: never over its own input, a backup when asked, what a
# replaced dictionary becomes, and nothing left behind, not even by a dead run.
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")

set(posix TRUE)
if(EMULATOR)
    set(posix FALSE)   # Windows, under Wine
endif()

function(no_leftovers)
    file(GLOB leftovers "${WORK}/.*.zev-*")
    if(leftovers)
        message(FATAL_ERROR "left behind: ${leftovers}")
    endif()
endfunction()

function(unchanged name fixture)
    same_bytes("${WORK}/${name}" "${FIXTURES}/${fixture}")
endfunction()

# An output that is the input itself is refused, whatever the command.
file(COPY "${FIXTURES}/small.ZEV" "${FIXTURES}/small.tsv" "${FIXTURES}/unsealed.ZEV"
     DESTINATION "${WORK}")
zev(ARGS export small.ZEV -o small.ZEV EXIT 1 MATCH "^$"
    ERROR "small.ZEV is the input small.ZEV itself: writing it would destroy what is read; nothing written")
unchanged(small.ZEV small.ZEV)
zev(ARGS import small.tsv -o small.tsv EXIT 1 ERROR "small.tsv is the input small.tsv itself")
unchanged(small.tsv small.tsv)
zev(ARGS export ./small.ZEV --force -o small.ZEV EXIT 1 ERROR "is the input ./small.ZEV itself")
unchanged(small.ZEV small.ZEV)
# export never replaces a sealed dictionary by text, unless --force.
zev(ARGS export unsealed.ZEV -o small.ZEV EXIT 1 MATCH "^$"
    ERROR "small.ZEV holds a sealed dictionary, which export would replace by tab-separated text; nothing written \\(--force writes it anyway\\)")
unchanged(small.ZEV small.ZEV)
zev(ARGS export small.ZEV -o copy.tsv QUIET)
zev(ARGS export small.ZEV -o copy.tsv QUIET)   # over text, as before
file(COPY "${FIXTURES}/small.ZEV" DESTINATION "${WORK}/forced")
zev(ARGS export --force small.ZEV -o forced/small.ZEV QUIET)
same_bytes("${WORK}/forced/small.ZEV" "${FIXTURES}/small.tsv")
# seal -o naming its input seals it in place.
zev(ARGS seal unsealed.ZEV -o ./unsealed.ZEV MATCH "^./unsealed.ZEV: sealed, 21 lines")
unchanged(unsealed.ZEV unsealed.sealed.ZEV)
if(posix)
    file(CREATE_LINK small.ZEV "${WORK}/link.ZEV" SYMBOLIC)
    zev(ARGS export link.ZEV -o small.ZEV EXIT 1 ERROR "small.ZEV is the input link.ZEV itself")
    file(CREATE_LINK "${WORK}/small.ZEV" "${WORK}/hard.ZEV")
    zev(ARGS export hard.ZEV --force -o small.ZEV EXIT 1 ERROR "small.ZEV is the input hard.ZEV itself")
    unchanged(small.ZEV small.ZEV)
    file(REMOVE "${WORK}/link.ZEV" "${WORK}/hard.ZEV")
endif()

# --backup keeps the file replaced as FILE.bak, an older backup replaced.
file(COPY "${FIXTURES}/length-column.ZEV" DESTINATION "${WORK}")
file(WRITE "${WORK}/length-column.ZEV.bak" "an older backup\n")
zev(ARGS seal --backup length-column.ZEV
    MATCH "\nnote: the old file is kept as [^\n]*length-column.ZEV.bak\n")
unchanged(length-column.ZEV small.ZEV)
unchanged(length-column.ZEV.bak length-column.ZEV)
zev(ARGS seal --backup length-column.ZEV MATCH "already sealed, left as it was\n$")
unchanged(length-column.ZEV.bak length-column.ZEV)
file(COPY "${FIXTURES}/changed-byte.ZEV" DESTINATION "${WORK}")
zev(ARGS import --backup small.tsv -o changed-byte.ZEV MATCH "\nnote: the old file is kept as ")
unchanged(changed-byte.ZEV small.ZEV)
unchanged(changed-byte.ZEV.bak changed-byte.ZEV)
zev(ARGS import small.tsv -o new.ZEV NOT_MATCH "kept as|changes")   # nothing to keep
if(EXISTS "${WORK}/new.ZEV.bak")
    message(FATAL_ERROR "a backup of a file that did not exist")
endif()

# What a replaced dictionary becomes, as diff counts it, and a warning when
# records change under the same Version label.
file(COPY "${FIXTURES}/changed-byte.ZEV" DESTINATION "${WORK}/count")
zev(DIR "${WORK}/count" ARGS seal changed-byte.ZEV
    MATCH "\nchanges, as zev diff counts them: 0 added, 0 removed, 0 changed\nnote: counted from changed-byte.ZEV as it stood[^\n]*\n$")
zev(DIR "${WORK}/count" ARGS import "${FIXTURES}/small.tsv" -o changed-byte.ZEV
    MATCH "\nchanges, as zev diff counts them: 0 added, 0 removed, 1 changed\n"
          "\nwarning: records changed but the Version label did not \\(Version : essai 1\\)")
file(READ "${FIXTURES}/small.tsv" text)
string(REPLACE "Paris (75)" "Paris" text "${text}")
string(REPLACE "essai 1" "essai 2" text "${text}")
string(REPLACE "G09\t01\t\t\t8\tAin (01)\n" "" text "${text}")
file(WRITE "${WORK}/count/edited.tsv" "${text}")
zev(DIR "${WORK}/count" ARGS import edited.tsv -o changed-byte.ZEV
    MATCH "\nchanges, as zev diff counts them: 0 added, 1 removed, 1 changed\n"
          "\nversion: Version : essai 1 -> Version : essai 2\n" NOT_MATCH "warning")

# diff shows leading and trailing spaces.
file(READ "${FIXTURES}/small.tsv" text)
string(REPLACE "Déjà vu  " "Déjà vu" text "${text}")
string(REPLACE "\tZone C" "\t Zone C" text "${text}")
file(WRITE "${WORK}/spaces.tsv" "${text}")
zev(ARGS import spaces.tsv -o spaces.ZEV)
zev(ARGS diff small.ZEV spaces.ZEV EXIT 1 QUIET
    MATCH "\nchanged\tG102\t30\t1\t\tZone C\t␣Zone C\n"
          "\nchanged\tG50\tB\t\t\tDéjà vu␣␣\tDéjà vu\n")
zev(ARGS diff --raw small.ZEV spaces.ZEV EXIT 1 MATCH "\tZone C\t Zone C\n")   # as stored

# The temporary files of a dead run are removed by the next write beside
# them; those of a live run, and other files, stay. (4194305 is no process:
# above the largest pid of Linux, and odd, which no Windows pid is.)
file(COPY "${FIXTURES}/unsealed.ZEV" DESTINATION "${WORK}/debris")
set(dead "${WORK}/debris/.unsealed.ZEV.zev-4194305-0000abcd")
set(other "${WORK}/debris/.unsealed.ZEV.zev-4194305-notmine")
file(WRITE "${dead}" "left by a dead run\n")
file(WRITE "${other}" "not a temporary name\n")
if(posix)
    set(alive "${WORK}/debris/.unsealed.ZEV.zev-1-0000abcd")
    file(WRITE "${alive}" "process 1 is alive\n")
endif()
zev(DIR "${WORK}/debris" ARGS seal unsealed.ZEV MATCH "^unsealed.ZEV: sealed, ")
if(EXISTS "${dead}")
    message(FATAL_ERROR "the file of a dead run is still there")
endif()
if(NOT EXISTS "${other}" OR (posix AND NOT EXISTS "${alive}"))
    message(FATAL_ERROR "a file that is not a dead run's was removed")
endif()
file(REMOVE "${other}" "${alive}")

# A name as long as a name can be (a temporary name cannot add to it).
if(posix)
    string(REPEAT "n" 251 long)
    set(long "${long}.ZEV")
    file(COPY_FILE "${FIXTURES}/unsealed.ZEV" "${WORK}/${long}")
    zev(ARGS seal ${long} MATCH ": sealed, 21 lines")
    unchanged(${long} unsealed.sealed.ZEV)
    file(REMOVE "${WORK}/${long}")
endif()

# Files with other names, and links to nothing.
if(posix)
    file(COPY "${FIXTURES}/unsealed.ZEV" DESTINATION "${WORK}/links")
    file(CREATE_LINK "${WORK}/links/unsealed.ZEV" "${WORK}/links/other.ZEV")
    zev(DIR "${WORK}/links" ARGS seal unsealed.ZEV EXIT 1 MATCH "^$"
        ERROR "unsealed.ZEV has another name \\(a hard link\\), which keeps the old content; nothing written \\(--force writes it anyway\\)")
    zev(DIR "${WORK}/links" ARGS seal --force unsealed.ZEV
        MATCH "\nnote: [^\n]*unsealed.ZEV has another name \\(a hard link\\), which keeps the old content\n")
    same_bytes("${WORK}/links/unsealed.ZEV" "${FIXTURES}/unsealed.sealed.ZEV")
    same_bytes("${WORK}/links/other.ZEV" "${FIXTURES}/unsealed.ZEV")
    file(CREATE_LINK nowhere.ZEV "${WORK}/links/dangling.ZEV" SYMBOLIC)
    zev(DIR "${WORK}/links" ARGS seal unsealed.ZEV -o dangling.ZEV EXIT 1 MATCH "^$"
        ERROR "dangling.ZEV is a symbolic link to a file that does not exist")
    if(NOT IS_SYMLINK "${WORK}/links/dangling.ZEV" OR EXISTS "${WORK}/links/nowhere.ZEV")
        message(FATAL_ERROR "a dangling link was written through or replaced")
    endif()
endif()

file(GLOB_RECURSE leftovers "${WORK}/.*.zev-*" "${WORK}/*/.*.zev-*")
if(leftovers)
    message(FATAL_ERROR "left behind: ${leftovers}")
endif()
