// JSON text to the serialiser's trees (cJSON with exact 64-bit integers),
// printed both ways and read back.
#include <cjson/cJSON.h>
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "qtk_serialize/json_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::AsText(data, size);
  cJSON* root = Serialize::JsonParse(text.c_str());
  if (root == nullptr) return 0;
  for (const cJSON* node = root->child; node != nullptr; node = node->next) {
    Serialize::JsonInt64(node);
    Serialize::JsonDouble(node);
    if (node->string != nullptr) Serialize::JsonMember(root, node->string);
  }
  char* compact = Serialize::JsonPrint(root, false);
  char* formatted = Serialize::JsonPrint(root, true);
  if (compact != nullptr) {
    cJSON* again = Serialize::JsonParse(compact);
    if (again == nullptr) __builtin_trap();  // a printed tree reads back
    cJSON_Delete(again);
  }
  Serialize::JsonFreeText(compact);
  Serialize::JsonFreeText(formatted);
  cJSON_Delete(root);
  return 0;
}
