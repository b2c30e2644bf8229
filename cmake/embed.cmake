# Writes a C++ source that holds the bytes of a file as veltorix::kBuiltinText.
# cmake -DINPUT=<file> -DOUTPUT=<source> -P embed.cmake
# Runs on the build machine, so it serves cross builds as well.
file(READ "${INPUT}" hex HEX)
file(SIZE "${INPUT}" size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by cmake/embed.cmake; do not edit.\n"
"#include \"dictionary/library.h\"\n\n"
"namespace veltorix {\n\n"
"namespace {\n\n"
"const unsigned char bytes[${size}] = {\n    ${bytes}\n};\n\n"
"}  // namespace\n\n"
"extern const Text kBuiltinText = {bytes, sizeof bytes};\n\n"
"}  // namespace veltorix\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
