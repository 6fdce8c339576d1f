// JSON text to JSON documents, with the lookups their readers make.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "qtk_serialize/json_document.h"

namespace {

struct DocumentRelease {
  void operator()(qtk::JsonDocument* document) const {
    document->Release();
    delete document;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::AsText(data, size);
  std::unique_ptr<qtk::JsonDocument, DocumentRelease> document(qtk::JsonDocument::Parse(text.c_str()));
  if (!document) return 0;
  static const char* const kKeys[] = {nullptr, "a", "id", "name", "value", "list", ""};
  for (const char* key : kKeys) {
    document->GetInt64(key, 0);
    document->GetDouble(key, 0.0);
    document->GetString(key);
    document->GetBool(key, false);
  }
  qtk::JsonDocument::Text printed;
  document->ToText(&printed);
  qtk::JsonDocument::FreeText(&printed);
  // The text constructor falls back to an empty object.
  qtk::JsonDocument owned(text.c_str());
  owned.SetInt64("fuzz", 1);
  owned.Release();
  return 0;
}
