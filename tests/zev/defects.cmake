# A maintainer's slips, made in the tab-separated text or in the dictionary
# file: what would lose or hide a record is refused, nothing is written, and
# every line at fault is named on standard error with what to do.
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")
cmake_policy(SET CMP0007 NEW)

function(not_written name)
    if(EXISTS "${WORK}/${name}")
        message(FATAL_ERROR "a refused run wrote ${name}")
    endif()
endfunction()

file(READ "${FIXTURES}/small.tsv" tsv)

# Writes `text` to WORK/NAME.tsv, the small text with `from` replaced by `to`.
function(edited name from to)
    string(FIND "${tsv}" "${from}" at)
    if(at LESS 0)
        message(FATAL_ERROR "small.tsv has no \"${from}\"")
    endif()
    string(REPLACE "${from}" "${to}" text "${tsv}")
    file(WRITE "${WORK}/${name}.tsv" "${text}")
endfunction()

# A label is never lost: a line whose length column is missing or is not a
# number is refused, with --force too.
file(WRITE "${WORK}/lost.ZEV" "G09\t75\t\t10\tParis (75)\r\n")
file(WRITE "${WORK}/lost.orig" "G09\t75\t\t10\tParis (75)\r\n")
foreach(force "" "--force")
    zev(ARGS seal ${force} lost.ZEV EXIT 1 MATCH "^$"
        ERROR "lost.ZEV cannot be sealed: line 1: the length column holds \"Paris \\(75\\)\", not a number")
    same_bytes("${WORK}/lost.ZEV" "${WORK}/lost.orig")
endforeach()
edited(lost "G09\t75\t\t\t10\tParis (75)\nG102\t30\t1\t\t6\tZone C"
            "G09\t75\t\t10\tParis (75)\nG102\t30\t1\tZone C")
zev(ARGS import lost.tsv -o lost-import.ZEV EXIT 1 MATCH "^$"
    ERROR "lost.tsv cannot be sealed: line 15: the length column holds \"Paris \\(75\\)\", not a number"
          "lost.tsv cannot be sealed: line 16 has 4 columns: it has no length column")
not_written(lost-import.ZEV)

# Each slip that leaves a record or table unreachable, alone.
# (";" would cut a list item: "." stands for it in these patterns.)
set(slips
    "blank|G09\t01\t\t\t8\tAin (01)\n|G09\t01\t\t\t8\tAin (01)\n\n|line 14: the line is blank: [^\n]* \\(the lines of \"G09\" after it, lines 15-16, are never found\\). remove it\nzev: [^\n]*: 1 finding above"
    "tab-in-label|Paris (75)|Paris\t(75)|line 15: the line has 7 columns.*. a TAB in the label hides what follows it"
    "blank-lines-at-end|SHA-1 : 3E184D174B47AAD4F943F01571A3A0FD5750DE11\n|SHA-1 : 3E184D174B47AAD4F943F01571A3A0FD5750DE11\n\n\n|line 23: the line is blank: [^\n]* \\(the lines of \"G999\" after it, the Checksum line added at the end, are never found\\).*line 24: the line is blank.*: 2 findings above"
    "table-space|G50\tB|G50 \tB|line 20: the table name \"G50 \" ends with a space.*. remove the space"
    "code-space|G09\t75\t|G09\t75 \t|line 15: the code \"75 \" ends with a space"
    "checksum-in-table|G09\t75\t\t\t10\tParis (75)\n|G09\t75\t\t\t10\tParis (75)\nG09\tChecksum\t\t\t2\tok\n|line 16: the line has the code Checksum in table \"G09\".*. give it another code"
    "not-in-catalogue|NOM_TABLE\tG50\t\t\t13\tTable d’essai\n||line 18: table \"G50\" \\(lines 18-19\\) is not listed in NOM_TABLE: it cannot be found. add a NOM_TABLE line for it"
    "not-in-fields|NOM_CHAMP\tG102\t\t\t14\tZone tarifaire\n||NOM_CHAMP has no line for \"G102\".*. add a NOM_CHAMP line for it"
    "repeated|G09\t75\t\t\t10\tParis (75)\n|G09\t75\t\t\t10\tParis (75)\nG09\t75\t\t\t5\tParis\n|line 16: the line repeats code \"75\" of table \"G09\" \\(line 15\\): only line 15 is returned"
    "wildcard|G102\t99\t*\t\t11\tNon définie\n|G102\t99\t*\t\t11\tNon définie\nG102\t99\t7\t\t6\tZone 7\n|line 19: code \"99\" of table \"G102\" is hidden by line 18, whose qualifiers match every query for this line: only line 18 is returned. put this line before line 18")
foreach(slip IN LISTS slips)
    string(REPLACE "|" ";" parts "${slip}")
    list(GET parts 0 name)
    list(GET parts 1 from)
    list(GET parts 2 to)
    list(GET parts 3 error)
    edited(${name} "${from}" "${to}")
    zev(ARGS import ${name}.tsv -o ${name}.ZEV EXIT 1 MATCH "^$"
        ERROR "${name}.tsv cannot be sealed: ${error}"
              "nothing was written \\(--force writes it anyway\\)")
    not_written(${name}.ZEV)
endforeach()

# Sorted lines: G999 is no longer last, so the Checksum line that ends the
# file would split it.
string(REGEX REPLACE "\n$" "" lines "${tsv}")
string(REPLACE "\n" ";" lines "${lines}")
list(SORT lines)
string(REPLACE ";" "\n" sorted "${lines}")
file(WRITE "${WORK}/sorted.tsv" "${sorted}\n")
zev(ARGS import sorted.tsv -o sorted.ZEV EXIT 1
    ERROR "sorted.tsv cannot be sealed: line 10: table \"G999\" is split into 2 runs \\(line 10, the Checksum line added at the end\\)[^\n]*; keep its lines together, at the end")
not_written(sorted.ZEV)

# Several slips in one text: every one is named, the conversion errors of
# import too.
string(REPLACE "Paris (75)" "Paris\t(75)" several "${tsv}")
string(REPLACE "G50\tB" "G50 \tB" several "${several}")
string(REPLACE "Non définie\n" "Non définie\nG102\t99\t7\t\t6\tZone 7\n" several "${several}")
file(WRITE "${WORK}/several.tsv" "${several}")
zev(ARGS import several.tsv -o several.ZEV EXIT 1
    ERROR "line 15: the line has 7 columns" "line 19: code \"99\" of table \"G102\" is hidden by line 18"
          "line 21: the table name \"G50 \" ends with a space" "line 21: table \"G50 \" is not listed in NOM_TABLE" "4 findings above")
string(REPLACE "Zone C" "Zone €" unmappable "${several}")
string(REPLACE "Zone B" "Zone ₤" unmappable "${unmappable}")
file(WRITE "${WORK}/unmappable.tsv" "${unmappable}")
zev(ARGS import unmappable.tsv -o several.ZEV EXIT 2
    ERROR "unmappable.tsv: line 16, column 19: the character U\\+20AC" "unmappable.tsv: line 17, column 19: the character U\\+20A4"
          "unmappable.tsv cannot be sealed: line 15: the line has 7 columns" "4 findings above")
not_written(several.ZEV)

# --force writes it anyway, warning of each on standard output; check
# accepts the file, and fails it with --strict.
zev(ARGS import --force several.tsv -o several.ZEV
    MATCH "^several.ZEV: written from several.tsv and sealed, " "\nwarning: line 15: the line has 7 columns"
          "\nwarning: line 19: code \"99\"")
zev(ARGS check several.ZEV MATCH "^several.ZEV: accepted\n" "\nwarning: line 15: the line has 7 columns")
zev(ARGS check --strict several.ZEV EXIT 1 MATCH "^several.ZEV: accepted\n")

# Mixed line ends, in a dictionary file.
# (file(READ) drops every CR: each LF gets its CR back, as in small.ZEV.)
file(READ "${FIXTURES}/small.ZEV" small)
string(REPLACE "\n" "\r\n" small "${small}")
string(REPLACE "Paris (75)\r\n" "Paris (75)\n" mixed "${small}")
file(WRITE "${WORK}/mixed.ZEV" "${mixed}")
zev(ARGS seal mixed.ZEV EXIT 1
    ERROR "mixed.ZEV cannot be sealed: line 15: ends with LF, line 1 with CR LF: the file mixes line ends; end every line the same way")

# Without its Version line, G999 holds only the Checksum line: a warning,
# not a split table.
edited(no-version "G999\tVersion\t\t\t17\tVersion : essai 1\n" "")
zev(ARGS import no-version.tsv -o no-version.ZEV NOT_MATCH "split"
    MATCH "\nwarning: G999 has no Version record")

# A length column that its rewrite makes too long names its line.
string(REPEAT "x" 509 long)
string(REPLACE "G09\t75\t\t\t10\tParis (75)\r\n" "G09\t75\t\t\t10\tParis (75)\r\nG09\t76\t\t\t\t${long}\r\n" grown "${small}")
file(WRITE "${WORK}/grown.ZEV" "${grown}")
zev(ARGS check grown.ZEV EXIT 1 MATCH "load status 18")
zev(ARGS seal grown.ZEV EXIT 1
    ERROR "grown.ZEV cannot be sealed: line 16 is 524 characters long once its length column says 509; a line holds at most 521: shorten its label")
file(WRITE "${WORK}/grown.orig" "${grown}")
same_bytes("${WORK}/grown.ZEV" "${WORK}/grown.orig")

# So does a last line that the line end which seal adds makes too long.
string(REPEAT "x" 504 long)
file(WRITE "${WORK}/unended.ZEV" "${small}G999\tInfo\t\t\t504\t${long}")
zev(ARGS seal --force unended.ZEV EXIT 1
    ERROR "unended.ZEV cannot be sealed: line 23 is 522 characters long once it has a line end; a line holds at most 521: shorten it")
file(WRITE "${WORK}/unended.orig" "${small}G999\tInfo\t\t\t504\t${long}")
same_bytes("${WORK}/unended.ZEV" "${WORK}/unended.orig")

# Findings in line order, those that no --force writes among the others; a
# line whose TABs an editor turned into spaces says so.
string(REPLACE "G09\t75\t\t\t10\tParis (75)" "G09    75            10    Paris (75)" spaced "${tsv}")
string(REPLACE "G09\t2A" "G09 \t2A" spaced "${spaced}")
file(WRITE "${WORK}/spaced.tsv" "${spaced}")
zev(ARGS import spaced.tsv -o spaced.ZEV EXIT 1 MATCH "^$"
    ERROR "^zev: spaced.tsv cannot be sealed: line 14: the table name \"G09 \" ends with a space[^\n]*\nzev: spaced.tsv cannot be sealed: line 14: [^\n]*\nzev: spaced.tsv cannot be sealed: line 15 has 1 columns: it has no length column[^\n]*; it has spaces where TABs belong \\(an editor may have turned its TABs into spaces\\): separate its columns with TABs\n")
not_written(spaced.ZEV)
zev(ARGS check spaced.tsv EXIT 1 MATCH "\nwarning: line 15: the line has 1 columns; [^\n]*; it has spaces where TABs belong")
