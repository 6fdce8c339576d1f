#include "telemetry/rlq_json.h"

#include <cjson/cJSON.h>
#include <errno.h>
#include <stdlib.h>

#include "qtk_serialize/json_tree.h"

namespace rlq {

void JsonTreeDeleter::operator()(cJSON* node) const { cJSON_Delete(node); }

JsonTree parseJson(const std::string& text) { return JsonTree(Serialize::JsonParse(text.c_str())); }

const cJSON* jsonMember(const cJSON* node, const char* key) {
  if (!jsonIsObject(node) || key == nullptr) return nullptr;
  return Serialize::JsonMember(node, key);
}

const cJSON* jsonFirstChild(const cJSON* node) {
  if (node == nullptr || !(cJSON_IsObject(node) || cJSON_IsArray(node))) return nullptr;
  return node->child;
}

const cJSON* jsonNext(const cJSON* node) { return node == nullptr ? nullptr : node->next; }

const char* jsonKey(const cJSON* node) { return node == nullptr ? nullptr : node->string; }

bool jsonIsObject(const cJSON* node) { return node != nullptr && cJSON_IsObject(node); }

bool jsonIsArray(const cJSON* node) { return node != nullptr && cJSON_IsArray(node); }

bool jsonIsText(const cJSON* node) { return node != nullptr && cJSON_IsString(node) && node->valuestring != nullptr; }

bool jsonIsNumber(const cJSON* node) { return node != nullptr && cJSON_IsNumber(node); }

int jsonTypeCode(const cJSON* node) { return node == nullptr ? 0 : node->type & 0xFF; }

int64_t jsonInteger(const cJSON* node) {
  if (jsonIsNumber(node)) return Serialize::JsonInt64(node);
  if (!jsonIsText(node)) return 0;
  const char* text = node->valuestring;
  if (*text == '\0') return 0;
  char* end = nullptr;
  errno = 0;
  const long long value = strtoll(text, &end, 10);
  if (end == text || *end != '\0') return 0;
  return value;  // strtoll saturates on overflow
}

const char* jsonText(const cJSON* node) { return jsonIsText(node) ? node->valuestring : nullptr; }

}  // namespace rlq
