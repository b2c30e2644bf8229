# One run of zev: cmake -DZEV=... -DEMULATOR=... -DWORK=... -DCASE=... -P case.cmake,
# CASE being the arguments of zev() (zev.cmake) separated by "@@".
include("${CMAKE_CURRENT_LIST_DIR}/zev.cmake")
string(REPLACE "@@" ";" arguments "${CASE}")
zev(${arguments})
