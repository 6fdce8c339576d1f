# cmake -DINPUTS=<kind:id:file,...> -DOUTPUT=<file.cpp> -P embed_default_resources.cmake
#
# Writes a C++ source that holds the bytes of each INPUT file as one entry
# of the engine's default resource table behind
# maco::FindDefaultMapCoreResource() (map_core_images.h). The bytes go in as
# numbers, so any file survives unchanged.
if(NOT INPUTS OR NOT OUTPUT)
  message(FATAL_ERROR "embed_default_resources: INPUTS and OUTPUT are required")
endif()
string(REPLACE "," ";" INPUTS "${INPUTS}")
set(arrays "")
set(entries "")
set(index 0)
foreach(input IN LISTS INPUTS)
  string(REPLACE ":" ";" parts "${input}")
  list(GET parts 0 kind)
  list(GET parts 1 id)
  list(GET parts 2 file)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  get_filename_component(name "${file}" NAME)
  string(APPEND arrays "// ${name}\nconst unsigned char kResource${index}[] = {${bytes}};\n")
  string(APPEND entries "    {${kind}, ${id}, kResource${index}, sizeof(kResource${index})},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(text "// Generated from the files in resources/ at build time; edit those files instead.
#include \"map_base/core/effect/map_core_images.h\"

namespace maco {

namespace {
${arrays}
struct Entry {
  int32_t kind;
  int32_t id;
  const unsigned char* bytes;
  size_t length;
};
const Entry kEntries[] = {
${entries}};
}  // namespace

bool FindDefaultMapCoreResource(int32_t kind, int32_t id, const uint8_t** bytes, size_t* length) {
  for (const Entry& entry : kEntries) {
    if (entry.kind != kind || entry.id != id) continue;
    *bytes = entry.bytes;
    *length = entry.length;
    return true;
  }
  return false;
}

}  // namespace maco
")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
