// The small JSON reader of the SDK's style and model code: parses a
// writable, NUL-terminated text in place (terminators and decoded strings
// are written into the text) into a tree of nodes taken from an array the
// caller supplies. It never allocates, never recurses and converts no
// numbers: callers read the value texts themselves.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

namespace orvo_common {

// Kinds of a node; a kind greater than kJsonArray is a leaf.
enum JsonKind : int32_t {
  kJsonObject = 0,
  kJsonArray = 1,
  kJsonString = 2,
  kJsonBool = 3,
  kJsonInt = 4,    // as written, sign included; always fits a signed 64-bit value
  kJsonFloat = 5,  // as written; has a fraction, an exponent or both
  kJsonNull = 6,
};

struct JsonNode;

struct JsonChildren {
  JsonNode* first;
  JsonNode* last;
};

// One value. `next` is the next sibling; while a container is open during
// the parse it holds the container's parent instead. `name` is the member
// name of an object's member (in the text), null otherwise. Leaves hold
// their value text, containers their first and last child.
struct JsonNode {
  JsonNode* next;
  char* name;
  union {
    char* text;
    JsonChildren children;
  } value;
  JsonKind kind;

  bool isContainer() const { return kind == kJsonObject || kind == kJsonArray; }
  // The first child of a container, null for an empty one or a leaf.
  const JsonNode* firstChild() const { return isContainer() ? value.children.first : nullptr; }
  // The value text of a leaf, null for a container.
  const char* leafText() const { return isContainer() ? nullptr : value.text; }
};

// The caller's node array and the parser's two ways into it.
struct JsonNodePool {
  JsonNode* nodes;
  uint32_t capacity;
  uint32_t nextFree;
  JsonNode* (*first)(JsonNodePool* pool);
  JsonNode* (*next)(JsonNodePool* pool);
};

// Node 0, the next free index set to 1 (null for an empty array).
JsonNode* firstJsonNode(JsonNodePool* pool);
// The node at the next free index, or null once the array is used up.
JsonNode* nextJsonNode(JsonNodePool* pool);

// The root (node 0) or null. The text must be writable and NUL-terminated;
// after a failure it may be partly rewritten and must not be parsed again.
JsonNode* parseJsonInPlace(char* text, JsonNode* nodes, uint32_t capacity);
JsonNode* parseJsonWithPool(char* text, JsonNodePool* pool);

// Decodes the string that starts at `p` (after its opening quote) over
// itself; returns the position after the closing quote, or null.
char* readJsonString(char* p);

// The first child of `container` named exactly `name`, or null (also for a
// leaf passed as container).
const JsonNode* findJsonMember(const JsonNode* container, const char* name);
// The value text of that member if it is a leaf, else null.
const char* jsonMemberText(const JsonNode* container, const char* name);

// Nodes enough for any text of `textLength` bytes: every value but the root
// takes at least two bytes of text.
uint32_t jsonNodeCapacityFor(size_t textLength);

// Texts longer than this are refused by SmallJsonDocument.
inline constexpr size_t kSmallJsonMaxTextBytes = 4u << 20;

// A parse of a copy of outside bytes (up to the first NUL) over nodes taken
// as the parse needs them, in blocks, never more than the text could need
// (jsonNodeCapacityFor). The tree lives as long as the document.
class SmallJsonDocument {
 public:
  SmallJsonDocument() = default;
  SmallJsonDocument(const SmallJsonDocument&) = delete;
  SmallJsonDocument& operator=(const SmallJsonDocument&) = delete;

  // The root, or null when the text is too long, cannot be held or fails.
  const JsonNode* parse(const char* data, size_t size);
  const JsonNode* root() const { return root_; }

 private:
  std::unique_ptr<char[]> text_;
  std::vector<std::unique_ptr<JsonNode[]>> nodeBlocks_;
  const JsonNode* root_ = nullptr;
};

}  // namespace orvo_common
