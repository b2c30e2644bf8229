# What a line holds that the library would read back otherwise is refused by
# seal, import and check --strict (unless --force), naming line, column and
# fix; findings are counted, the first of each kind listed; lines too long
# to read are named as such.
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")

function(not_written name)
    if(EXISTS "${WORK}/${name}")
        message(FATAL_ERROR "a refused write made ${name}")
    endif()
endfunction()

file(READ "${FIXTURES}/small.ZEV" small)

# UTF-8 in the ISO 8859-1 dictionary: an export sealed as it is, a sealed
# file edited in a UTF-8 editor.
zev(ARGS export "${FIXTURES}/small.ZEV" -o new.tsv QUIET)
zev(ARGS seal new.tsv -o new.ZEV EXIT 1 MATCH "^$"
    ERROR "new.tsv cannot be sealed: line 3: the label \\(column 6\\) holds UTF-8: the bytes 0xC3 0xA9 \\(character 8\\) are \"é\" in UTF-8, which the dictionary, in ISO 8859-1, shows as \"Ã©\"; the text was saved as UTF-8: write the dictionary from it with zev import\n")
not_written(new.ZEV)
string(REPLACE "Paris (75)" "Île-de-France" edited "${small}")
file(WRITE "${WORK}/edited.ZEV" "${edited}")
zev(ARGS seal edited.ZEV EXIT 1 ERROR "line 15: the label \\(column 6\\) holds UTF-8: the bytes 0xC3 0x8E \\(character 1\\) are \"Î\"")
zev(ARGS seal --force edited.ZEV MATCH "\nwarning: line 15: the label \\(column 6\\) holds UTF-8")
zev(ARGS check edited.ZEV MATCH "^edited.ZEV: accepted\n" "\nwarning: line 15: the label \\(column 6\\) holds UTF-8")
zev(ARGS check --strict edited.ZEV EXIT 1 MATCH "^edited.ZEV: accepted\n")
# A text made UTF-8 twice is caught by import.
file(READ "${FIXTURES}/small.tsv" tsv)
string(REPLACE "Département" "DÃ©partement" twice "${tsv}")
file(WRITE "${WORK}/twice.tsv" "${twice}")
zev(ARGS import twice.tsv -o twice.ZEV EXIT 1 ERROR "twice.tsv cannot be sealed: line 9: the label \\(column 6\\) holds UTF-8: the bytes 0xC3 0xA9")
not_written(twice.ZEV)

# A NUL byte in a label and in a code, a CR inside a label.
set(inside
    "line 14: the code \\(column 2\\) holds a NUL byte \\(character 2\\): the library ends the string there, and what follows becomes the next column. remove the NUL byte"
    "line 15: the label \\(column 6\\) holds a NUL byte \\(character 6\\): the library ends the string there, so the label reads back as \"Paris\""
    "line 19: the label \\(column 6\\) holds a CR \\(character 8\\): the library drops it, so the label reads back as \"L’essai\\(A\\)\". remove the CR, or end the line there")
zev(ARGS seal "${FIXTURES}/inside.ZEV" -o inside.ZEV EXIT 1 MATCH "^$" ERROR ${inside})
not_written(inside.ZEV)
zev(ARGS seal --force "${FIXTURES}/inside.ZEV" -o inside.ZEV MATCH "\nwarning: line 15: the label")
zev(ARGS check inside.ZEV MATCH "^inside.ZEV: accepted\n" ${inside})
zev(ARGS check --strict inside.ZEV EXIT 1 MATCH "^inside.ZEV: accepted\n" ${inside})

# Codes and qualifiers that queries cannot give; a wildcard with a space
# still matches, and a space in front can still be given.
string(REPLACE "G102\t30\t3\t" "G102\t30\t3 \t" spaces "${small}")
string(REPLACE "G102\t99\t*\t" "G102\t99\t* \t" spaces "${spaces}")
string(REPLACE "G09\t01\t" "G09\t 01\t" spaces "${spaces}")
file(WRITE "${WORK}/spaces.ZEV" "${spaces}")
zev(ARGS seal spaces.ZEV -o spaces-sealed.ZEV EXIT 1 MATCH "^$"
    ERROR "line 17: the first qualifier \"3 \" ends with a space: queries drop the trailing spaces of what they are asked, so no query finds this record; remove the space"
          "spaces.ZEV cannot be sealed: 1 finding above")
string(REPLACE "G102\t30\t3 \t" "G102\t30\t3\t" spaces "${spaces}")
file(WRITE "${WORK}/spaces.ZEV" "${spaces}")
zev(ARGS seal spaces.ZEV MATCH "\nwarning: line 13: the code \" 01\" begins with a space: only a query that gives the space finds this record"
    NOT_MATCH "\"\\* \"")
zev(ARGS label --file spaces.ZEV G09 " 01" MATCH "^Ain \\(01\\)\n$")

# Findings are counted, the first of each kind listed.
set(many "${small}")
foreach(i RANGE 1 30)
    string(REPLACE "G50\tB\t" "G50\tC${i}\nG50\tB\t" many "${many}")
endforeach()
file(WRITE "${WORK}/many.ZEV" "${many}")
zev(ARGS check many.ZEV EXIT 1 MATCH "\nwarning: line 20: the line has 2 columns"
    "\nwarning: 10 more lines without 6 columns are not listed \\(30 in all, the first 20 above\\)\n")
zev(ARGS seal many.ZEV EXIT 1
    ERROR "many.ZEV cannot be sealed: line 39 has 2 columns"
          "many.ZEV cannot be sealed: 10 more lines without a length column are not listed \\(30 in all, the first 20 above\\)\n")
zev(ARGS seal many.ZEV EXIT 1 NOT_MATCH "line 40 has 2 columns")

# A line that goes on past what is read is named as longer than the limit;
# a line read whole, by its length.
string(REPEAT "x" 1200000 endless)
file(WRITE "${WORK}/endless.tsv" "${endless}\n")
zev(ARGS import endless.tsv -o endless.ZEV EXIT 1
    ERROR "^zev: endless.tsv cannot be sealed: line 1 is longer than 521 characters \\([0-9]+ read, the rest was not\\)")
not_written(endless.ZEV)
zev(ARGS check endless.tsv EXIT 1 MATCH "\nreason: line 1 is over [0-9]+ characters long \\(the rest was not read\\)")
string(REPEAT "y" 600 long)
file(WRITE "${WORK}/long.tsv" "${long}\n")
zev(ARGS import long.tsv -o long.ZEV EXIT 1 ERROR "line 1 is 602 characters long, its line end included")

# Standard input is named as such.
zev(ARGS seal - INPUT "${FIXTURES}/unsealed.ZEV" STDOUT "${FIXTURES}/unsealed.sealed.ZEV"
    ERROR "^zev: standard input: sealed, 21 lines")
