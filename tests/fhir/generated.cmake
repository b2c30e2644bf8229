# The text of a generated dictionary, in `text` (UTF-8, tab-separated, as
# zev import reads it): tables T1, with qualified, wildcard, duplicate and
# hidden records, codes that FHIR cannot take as they are, and T2, which
# NOM_CHAMP does not list.
string(ASCII 9 tab)
set(lines
    "NOM_TABLE|NOM_TABLE|||15|Noms des tables"
    "NOM_TABLE|NOM_CHAMP|||15|Noms des champs"
    "NOM_TABLE|T1|||8|Table un"
    "NOM_TABLE|T2|||9|Table deux"
    "NOM_TABLE|G999|||20|Informations fichier"
    "NOM_CHAMP|NOM_TABLE|||15|Nom de la table"
    "NOM_CHAMP|NOM_CHAMP|||12|Nom du champ"
    "NOM_CHAMP|T1|||8|Champ un"
    "NOM_CHAMP|G999|||20|Informations fichier"
    "T1|A|||5|plain"
    "T1|A|||6|hidden"
    "T1|B|1||5|B one"
    "T1|B|*||5|B any"
    "T1|B|2||5|B two"
    "T1|B|1||11|B one again"
    "T1|C|*|*|6|C both"
    "T1|C|1|2|4|C 12"
    "T1|D|1|*|5|D 1 *"
    "T1|D|*|2|5|D * 2"
    "T1|A B|||5|space"
    "T1|E||||"
    "T1|F|G||5|F G  "
    "T1|F|G||7|again F"
    "T1|L’|||7|Déjà vu"
    "T1|7 |||8|trailing"
    "T1|x|y|z|0|"
    "T1|%7C|||5|a bar"
    "T2|1|||3|one"
    "T2|A|||1|a"
    "G999|Version|||15|Version : essai")
set(text "")
foreach(line IN LISTS lines)
    string(REPLACE "|" "${tab}" line "${line}")
    string(APPEND text "${line}\n")
endforeach()
