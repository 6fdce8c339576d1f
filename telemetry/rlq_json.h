// Typed reads of the service's JSON documents (cloud and debug
// configuration, server answers) over the project's JSON trees
// (qtk_serialize/json_tree.h): member lookup ignores the case of ASCII
// letters, integers may be numbers or numeric texts.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

struct cJSON;

namespace rlq {

struct JsonTreeDeleter {
  void operator()(cJSON* node) const;
};
// A parsed document; null when the text did not parse.
using JsonTree = std::unique_ptr<cJSON, JsonTreeDeleter>;

JsonTree parseJson(const std::string& text);

// The member `key` of an object node; null when missing or not an object.
const cJSON* jsonMember(const cJSON* node, const char* key);
// Walks an object's (or array's) children: the first child and the next.
const cJSON* jsonFirstChild(const cJSON* node);
const cJSON* jsonNext(const cJSON* node);
// The member name of a child (null for array elements).
const char* jsonKey(const cJSON* node);

bool jsonIsObject(const cJSON* node);
bool jsonIsArray(const cJSON* node);
bool jsonIsText(const cJSON* node);
bool jsonIsNumber(const cJSON* node);
// cJSON's type code of the node (0 for null), for diagnostics.
int jsonTypeCode(const cJSON* node);

// The integer of a number node, or of a text holding a whole decimal
// integer (saturated at the 64-bit limits); 0 for every other node.
int64_t jsonInteger(const cJSON* node);
// The text of a string node (owned by the tree); null otherwise.
const char* jsonText(const cJSON* node);

}  // namespace rlq
