# The dictionary file's path is printed in UTF-8, in text and in JSON, also
# where the system gives it in another code page (Windows).
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")

file(MAKE_DIRECTORY "${WORK}/Données")
file(COPY "${FIXTURES}/small.ZEV" DESTINATION "${WORK}/Données")
zev(ARGS version --file Données/small.ZEV QUIET
    MATCH "\ndictionary file\tDonnées/small.ZEV \\(given with --file\\)\n")
zev(ARGS version --format json --file Données/small.ZEV QUIET
    MATCH "\n  \"load_status\": 0,\n" "\n  \"dictionary_file\": \"Données/small.ZEV\",\n")
