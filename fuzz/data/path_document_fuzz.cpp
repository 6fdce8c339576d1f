// A data provider's path document from disk (XML, as the host hands its
// file name) and the same bytes as configuration text in memory: either
// configuration is taken or refused; every directory it resolves stays a
// bounded path below the root or absolute as written.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "map_data/paths/path_manager.h"

namespace {

constexpr size_t kFuzzDocumentMaxBytes = 64 * 1024;
constexpr const char* kFuzzRoot = "/fuzz-root/";

// Held in a plain array: the exit handler that removes it runs after static
// objects are gone.
char g_document_dir[64] = "";

void RemoveDocumentDir() {
  std::string dir = g_document_dir;
  unlink((dir + "/paths.xml").c_str());
  rmdir(g_document_dir);
}

std::string DocumentPath() {
  if (g_document_dir[0] == '\0') {
    snprintf(g_document_dir, sizeof(g_document_dir), "/tmp/path-document-fuzz-XXXXXX");
    if (mkdtemp(g_document_dir) == nullptr) abort();
    atexit(RemoveDocumentDir);
  }
  return std::string(g_document_dir) + "/paths.xml";
}

void CheckPaths(veld::PathManagerImp& paths) {
  for (const char* key : {"data", "res", "log", "diff"}) {
    const std::string path = paths.getPath(key);
    if (path.size() > veld::kPathMaxChars) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzDocumentMaxBytes) return 0;
  const std::string path = DocumentPath();
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);

  veld::PathManagerImp fromFile;
  fromFile.setConfigFile(kFuzzRoot, path.c_str());
  CheckPaths(fromFile);

  veld::PathManagerImp fromText;
  const std::string text = fuzz::AsText(data, size);
  fromText.setConfigData(kFuzzRoot, text.c_str());
  CheckPaths(fromText);
  return 0;
}
