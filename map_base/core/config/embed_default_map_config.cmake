# cmake -DINPUT=<text file> -DOUTPUT=<file.cpp> -P embed_default_map_config.cmake
#
# Writes a C++ source that holds the bytes of INPUT, followed by a NUL, as
# the built-in map configuration behind maco::GetDefaultMapConfigDocument().
# The bytes go in as numbers, so any text (quotes, backslashes, long lines)
# survives unchanged.
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "embed_default_map_config: INPUT and OUTPUT are required")
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
# Sixteen bytes per line.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
       "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(input_name "${INPUT}" NAME)
set(text "// Generated from ${input_name} at build time; edit that file instead.
#include \"map_base/core/config/default_map_config.h\"

namespace maco {

namespace {
// ${byte_count} bytes of text and a terminating NUL.
const unsigned char kEmbeddedDefaultMapConfig[] = {
${bytes}
0x00};
}  // namespace

const char* GetDefaultMapConfigDocument() { return reinterpret_cast<const char*>(kEmbeddedDefaultMapConfig); }

size_t GetDefaultMapConfigDocumentLength() { return sizeof(kEmbeddedDefaultMapConfig) - 1; }

}  // namespace maco
")
# Rewrite only on change, so that an unchanged text does not recompile.
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
