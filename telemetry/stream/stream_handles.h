// Owning handles the stream sources share: a JSON tree (cJSON), a printed
// JSON text and a C file.
#pragma once

#include <cjson/cJSON.h>
#include <stdio.h>

#include <memory>

#include "qtk_serialize/json_tree.h"

namespace orvo_stream {

struct JsonTreeDeleter {
  void operator()(cJSON* node) const { cJSON_Delete(node); }
};
using JsonTree = std::unique_ptr<cJSON, JsonTreeDeleter>;

struct JsonTextDeleter {
  void operator()(char* text) const { Serialize::JsonFreeText(text); }
};
using JsonText = std::unique_ptr<char, JsonTextDeleter>;

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

}  // namespace orvo_stream
