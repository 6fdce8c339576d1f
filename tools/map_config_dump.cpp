// Prints the summary of a map configuration document.
//
//   map_config_dump [file]
//
// Without a file it prints the built-in document. Exit code 0 when the
// document was read, 1 when it could not be read or parsed, 2 for bad
// arguments.
#include "map_base/core/config/map_config_dump.h"

#include <stdio.h>

#include <string>

#include "map_base/core/config/default_map_config.h"

namespace {

// Largest document read (the built-in one is about 25 KB).
constexpr size_t kMaxDocumentBytes = size_t{16} << 20;

bool ReadFile(const char* path, std::string* text, std::string* error) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    *error = "cannot open the file";
    return false;
  }
  text->clear();
  char chunk[4096];
  bool ok = true;
  for (;;) {
    const size_t got = fread(chunk, 1, sizeof(chunk), file);
    if (got == 0) break;
    if (text->size() + got > kMaxDocumentBytes) {
      *error = "the file is larger than " + std::to_string(kMaxDocumentBytes) + " bytes";
      ok = false;
      break;
    }
    text->append(chunk, got);
  }
  if (ok && ferror(file)) {
    *error = "read error";
    ok = false;
  }
  fclose(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    fprintf(stderr, "usage: %s [map configuration file]\n", argv[0]);
    return 2;
  }
  std::string text;
  if (argc == 2) {
    std::string error;
    if (!ReadFile(argv[1], &text, &error)) {
      fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
      return 1;
    }
  } else {
    text.assign(maco::GetDefaultMapConfigDocument(), maco::GetDefaultMapConfigDocumentLength());
  }
  const maco::MapConfigDump dump = maco::DumpMapConfig(text);
  if (!dump.ok) {
    fprintf(stderr, "%s: %s\n", argc == 2 ? argv[1] : "built-in document", dump.error.c_str());
    return 1;
  }
  fwrite(dump.text.data(), 1, dump.text.size(), stdout);
  return 0;
}
