# zev search: case and accents aside, in the built-in text and in a small
# dictionary of every kind of letter.
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")

file(COPY_FILE "${BUILTIN}" "${WORK}/DICO-FR.ZEV")
zev(ARGS search --file DICO-FR.ZEV ardeche QUIET MATCH "^G09\t07\t\t\tArdèche \\(07\\)\n$")
zev(ARGS search --file DICO-FR.ZEV ARDÈCHE G09 QUIET MATCH "^G09\t07\t\t\tArdèche \\(07\\)\n$")
zev(ARGS search --file DICO-FR.ZEV ardeche G102 EXIT 1 MATCH "^$" ERROR "no label of G102 holds")

# Labels with letters of every kind, sealed so that --file answers from them.
string(ASCII 146 quote)
foreach(pair "Icap:206" "Ecap:201" "egrave:232" "AE:198" "ae:230" "szlig:223" "Ccedil:199"
             "times:215" "yuml:255" "Ouml:214")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 code)
    string(ASCII ${code} ${name})
endforeach()
set(labels
    "1\t${Icap}le-de-France"
    "2\t${AE}gir et ${ae}ther"
    "3\tStra${szlig}e"
    "4\t${Ccedil}a va"
    "5\t2 ${times} 3"
    "6\tNO${Ecap}L ${Ouml}l"
    "7\tL${quote}${egrave}re"
    "8\tHa${yuml}")
set(text "")
foreach(catalogue NOM_TABLE NOM_CHAMP)
    foreach(table NOM_TABLE NOM_CHAMP T G999)
        string(APPEND text "${catalogue}\t${table}\t\t\t0\t${table}\r\n")
    endforeach()
endforeach()
foreach(line IN LISTS labels)
    string(REPLACE "\t" "\t\t\t0\t" line "${line}")
    string(APPEND text "T\t${line}\r\n")
endforeach()
string(APPEND text "G999\tVersion\t\t\t0\tVersion : lettres\r\n")
file(WRITE "${WORK}/letters.ZEV" "${text}")
zev(ARGS seal letters.ZEV)
zev(ARGS check letters.ZEV MATCH "^letters.ZEV: accepted\n")

# TEXT, then the codes it finds in table T.
foreach(case "ile:1" "ILE-DE:1" "aegir:2" "AETHER:2" "strasse:3" "ca va:4" "x 3:none" "noel:6"
             "ÖL:6" "l'ere:7" "L’ÈRE:7" "hay:8" "e:1@2@3@6@7" "zz:none")
    string(REPLACE ":" ";" case "${case}")
    list(GET case 0 wanted)
    list(GET case 1 codes)
    if(codes STREQUAL "none")
        zev(ARGS search --file letters.ZEV "${wanted}" T EXIT 1 MATCH "^$")
    else()
        string(REPLACE "@" "\t[^\n]*\nT\t" lines "${codes}")
        zev(ARGS search --file letters.ZEV "${wanted}" T QUIET MATCH "^T\t${lines}\t[^\n]*\n$")
    endif()
endforeach()

# TEXT in ISO 8859-1: with --raw, and without it when it is not UTF-8. A
# Windows command line is characters, not bytes: there --raw takes them
# through the dictionary's character set, as without it.
string(ASCII 232 egrave)
if(EMULATOR STREQUAL "")
    zev(ARGS search --raw --file DICO-FR.ZEV "ard${egrave}che" QUIET
        MATCH "^G09\t07\t\t\tArd${egrave}che \\(07\\)\n$")
    zev(ARGS search --file DICO-FR.ZEV "ARD${egrave}CHE" QUIET MATCH "^G09\t07\t\t\tArdèche \\(07\\)\n$")
else()
    zev(ARGS search --raw --file DICO-FR.ZEV "ARDÈCHE" QUIET
        MATCH "^G09\t07\t\t\tArd${egrave}che \\(07\\)\n$")
endif()
