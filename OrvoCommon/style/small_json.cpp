/*
 * Builds a linked tree from JSON in one forward loop over a writable buffer, drawing nodes through
 * the two function pointers of a pool. parseJsonWithPool drives the scan: names and strings go
 * through readJsonString, other leaves through ReadLiteral or ReadNumber. Names and leaf values
 * point into the text, so both the text and the node storage must outlive the tree.
 * parseJsonInPlace runs the loop over a caller's array, while SmallJsonDocument copies its input
 * and supplies nodes in blocks.
 */
#include "OrvoCommon/style/small_json.h"

#include <string.h>

#include <algorithm>
#include <new>

namespace orvo_common {
namespace {

// The texts the signed 64-bit limits are written as; an integer text of
// the same length compares byte-wise against them.
constexpr char kInt64MaxText[] = "9223372036854775807";
constexpr char kInt64MinText[] = "-9223372036854775808";
// The subtraction drops the terminating NUL, giving 19 characters here and 20 for the negative
// limit with its sign.
constexpr size_t kInt64MaxTextLength = sizeof(kInt64MaxText) - 1;
constexpr size_t kInt64MinTextLength = sizeof(kInt64MinText) - 1;
// Characters of a \u escape after the 'u'.
constexpr int kUnicodeEscapeDigits = 4;

// The escapes that write one byte, and the byte they write.
constexpr char kEscapes[][2] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
                                {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'}};

bool JsonIsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }
// NUL is not in this set, so a number or literal cut off by the end of the text fails.
bool EndsPrimitive(char c) { return c == ',' || c == '}' || c == ']' || JsonIsBlank(c); }
bool JsonIsDigit(char c) { return c >= '0' && c <= '9'; }
bool JsonIsHexDigit(char c) { return JsonIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char* SkipBlanks(char* p) {
  while (JsonIsBlank(*p)) ++p;
  return p;
}

// Reads the literal `word` at `p`; returns the character that ends it, or
// null when the text differs or the literal runs on.
char* ReadLiteral(char* p, const char* word) {
  size_t length = strlen(word);
  if (strncmp(p, word, length) != 0) return nullptr;
  return EndsPrimitive(p[length]) ? p + length : nullptr;
}

// Reads a number at `p`; sets `kind` and returns the character that ends
// it, or null.
char* ReadNumber(char* p, JsonKind* kind) {
  char* start = p;
  if (*p == '-') ++p;
  if (!JsonIsDigit(*p)) return nullptr;
  // A zero may stand alone or lead a fraction or exponent: "0.5" passes, "05" does not.
  if (*p == '0') {
    ++p;
    if (JsonIsDigit(*p)) return nullptr;  // leading zero
  } else {
    while (JsonIsDigit(*p)) ++p;
  }
  *kind = kJsonInt;
  if (*p == '.') {
    ++p;
    if (!JsonIsDigit(*p)) return nullptr;
    while (JsonIsDigit(*p)) ++p;
    *kind = kJsonFloat;
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!JsonIsDigit(*p)) return nullptr;
    while (JsonIsDigit(*p)) ++p;
    *kind = kJsonFloat;
  }
  if (!EndsPrimitive(*p)) return nullptr;  // also the end of the text
  // With leading zeros already refused, a longer integer text is a larger magnitude, and equal
  // lengths compare digit by digit. 9223372036854775808 has 19 characters and its last digit
  // exceeds the limit's 7, so it fails; with a minus sign it equals the lower limit and passes.
  // Floats get no range check.
  if (*kind == kJsonInt) {
    size_t length = static_cast<size_t>(p - start);
    bool negative = *start == '-';
    const char* limit = negative ? kInt64MinText : kInt64MaxText;
    size_t limitLength = negative ? kInt64MinTextLength : kInt64MaxTextLength;
    if (length > limitLength) return nullptr;
    if (length == limitLength && strncmp(start, limit, length) > 0) return nullptr;
  }
  return p;
}

// The tail pointer keeps children in document order without walking the list. The child's own link
// is left alone.
void AppendChild(JsonNode* container, JsonNode* child) {
  if (container->value.children.last == nullptr) {
    container->value.children.first = child;
  } else {
    container->value.children.last->next = child;
  }
  container->value.children.last = child;
}

// Keeping the parent in `next` replaces a stack, so nesting depth costs no extra memory.
void OpenContainer(JsonNode* node, JsonKind kind, JsonNode* parent) {
  node->kind = kind;
  node->value.children.first = nullptr;
  node->value.children.last = nullptr;
  node->next = parent;
}

}  // namespace

JsonNode* firstJsonNode(JsonNodePool* pool) {
  if (pool->nodes == nullptr || pool->capacity == 0) return nullptr;
  pool->nextFree = 1;
  return &pool->nodes[0];
}

// The node comes back with whatever it held before; the parser sets its links, kind and value
// itself.
JsonNode* nextJsonNode(JsonNodePool* pool) {
  if (pool->nextFree >= pool->capacity) return nullptr;
  return &pool->nodes[pool->nextFree++];
}

char* readJsonString(char* p) {
  char* out = p;
  for (;;) {
    char c = *p;
    if (c == '"') {
      *out = '\0';
      return p + 1;
    }
    if (c == '\0') return nullptr;
    if (c != '\\') {
      *out++ = c;
      ++p;
      continue;
    }
    char escaped = p[1];
    if (escaped == 'u') {
      for (int i = 0; i < kUnicodeEscapeDigits; ++i) {
        if (!JsonIsHexDigit(p[2 + i])) return nullptr;  // a NUL stops here too
      }
      *out++ = '?';
      p += 2 + kUnicodeEscapeDigits;
      continue;
    }
    bool known = false;
    for (const auto& pair : kEscapes) {
      if (pair[0] == escaped) {
        *out++ = pair[1];
        known = true;
        break;
      }
    }
    // A backslash right before the terminating NUL also lands here, so the scan does not step past
    // the end.
    if (!known) return nullptr;
    p += 2;
  }
}

JsonNode* parseJsonWithPool(char* text, JsonNodePool* pool) {
  if (text == nullptr || pool == nullptr) return nullptr;
  char* p = SkipBlanks(text);
  if (*p != '{' && *p != '[') return nullptr;
  JsonNode* root = pool->first(pool);
  if (root == nullptr) return nullptr;
  root->name = nullptr;
  // The root's null parent is what ends the loop when its bracket closes; text after that bracket
  // is not looked at.
  OpenContainer(root, *p == '{' ? kJsonObject : kJsonArray, nullptr);
  JsonNode* current = root;
  ++p;
  for (;;) {
    p = SkipBlanks(p);
    char c = *p;
    if (c == '\0') return nullptr;
    // Commas are skipped wherever a value or name could start, so "[1,,2]" gives the same two
    // children as "[1,2]".
    if (c == ',') {
      ++p;
      continue;
    }
    // The NUL written over the bracket also ends a number or literal that touches it, such as the
    // 12 in "[12]". A bracket of the wrong kind falls through and fails below, as neither a quoted
    // name nor a value.
    if ((c == '}' && current->kind == kJsonObject) || (c == ']' && current->kind == kJsonArray)) {
      *p++ = '\0';
      JsonNode* parent = current->next;
      if (parent == nullptr) return root;
      // The parent must be read out before this reset, after which the field serves as the sibling
      // link.
      current->next = nullptr;
      current = parent;
      continue;
    }
    JsonNode* node = pool->next(pool);
    if (node == nullptr) return nullptr;
    node->next = nullptr;
    node->name = nullptr;
    if (current->kind == kJsonObject) {
      if (c != '"') return nullptr;
      node->name = p + 1;
      p = readJsonString(p + 1);
      if (p == nullptr) return nullptr;
      p = SkipBlanks(p);
      if (*p != ':') return nullptr;
      p = SkipBlanks(p + 1);
      if (*p == '\0') return nullptr;
      // Until here `c` was the quote of the name; the choice of value kind below needs the value's
      // first character.
      c = *p;
    }
    // Linking comes before `current` moves into a nested container, which would otherwise become
    // its own child.
    AppendChild(current, node);
    if (c == '{' || c == '[') {
      OpenContainer(node, c == '{' ? kJsonObject : kJsonArray, current);
      current = node;
      ++p;
      continue;
    }
    if (c == '"') {
      node->kind = kJsonString;
      node->value.text = p + 1;
      p = readJsonString(p + 1);
      if (p == nullptr) return nullptr;
      continue;
    }
    node->value.text = p;
    char* end = nullptr;
    if (c == 't') {
      end = ReadLiteral(p, "true");
      node->kind = kJsonBool;
    } else if (c == 'f') {
      end = ReadLiteral(p, "false");
      node->kind = kJsonBool;
    } else if (c == 'n') {
      end = ReadLiteral(p, "null");
      node->kind = kJsonNull;
    } else {
      end = ReadNumber(p, &node->kind);
    }
    if (end == nullptr) return nullptr;
    // A closing bracket stays for the loop to see; it becomes the
    // terminator when the container closes.
    p = end;
    if (*p != '}' && *p != ']') *p++ = '\0';
  }
}

JsonNode* parseJsonInPlace(char* text, JsonNode* nodes, uint32_t capacity) {
  JsonNodePool pool{nodes, capacity, 0, &firstJsonNode, &nextJsonNode};
  return parseJsonWithPool(text, &pool);
}

// Among duplicate names the first in the text wins. Elements of an array have no name, so an array
// gives null.
const JsonNode* findJsonMember(const JsonNode* container, const char* name) {
  if (container == nullptr || name == nullptr) return nullptr;
  for (const JsonNode* child = container->firstChild(); child != nullptr; child = child->next) {
    if (child->name != nullptr && strcmp(child->name, name) == 0) return child;
  }
  return nullptr;
}

// The kind is not reported: the string "1" and the number 1 give the same text, and a JSON null
// gives the text "null" rather than a null pointer.
const char* jsonMemberText(const JsonNode* container, const char* name) {
  const JsonNode* member = findJsonMember(container, name);
  return member != nullptr ? member->leafText() : nullptr;
}

uint32_t jsonNodeCapacityFor(size_t textLength) {
  // For "[1,2]", 5 / 2 + 1 = 3 nodes: the array and its two numbers.
  size_t nodes = textLength / 2 + 1;
  return nodes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(nodes);
}

namespace {

// The document's nodes in blocks: the first small, each next one twice the
// last up to a bound, so that a short text takes little and a long one few
// allocations; the whole never holds more than `limit` nodes.
constexpr uint32_t kFirstNodeBlock = 64;
constexpr uint32_t kLargestNodeBlock = 2048;

// `handedOut` counts nodes over all blocks and is held against `limit`, while the pool's
// `nextFree` and `capacity` describe the newest block alone.
struct NodeBlockPool {
  JsonNodePool pool;  // first: the parser's pool pointer is this object's
  std::vector<std::unique_ptr<JsonNode[]>>* blocks;
  uint32_t limit;
  uint32_t handedOut;
  uint32_t nextBlock;
};

JsonNode* NextBlockNode(JsonNodePool* pool) {
  auto* blocks = reinterpret_cast<NodeBlockPool*>(pool);
  if (blocks->handedOut >= blocks->limit) return nullptr;
  if (pool->nextFree >= pool->capacity) {
    // With a limit of 100 the first block has 64 nodes and the second min(128, 36) = 36.
    const uint32_t size = std::min(blocks->nextBlock, blocks->limit - blocks->handedOut);
    std::unique_ptr<JsonNode[]> block(new (std::nothrow) JsonNode[size]);
    if (block == nullptr) return nullptr;
    pool->nodes = block.get();
    pool->capacity = size;
    pool->nextFree = 0;
    // The vector may move its owning pointers when it grows, but the node arrays stay put, so
    // links between nodes remain valid.
    blocks->blocks->push_back(std::move(block));
    blocks->nextBlock = std::min(blocks->nextBlock * 2, kLargestNodeBlock);
  }
  ++blocks->handedOut;
  return &pool->nodes[pool->nextFree++];
}

// The pool starts with capacity 0, so taking the root allocates the first block like any later
// refill.
JsonNode* FirstBlockNode(JsonNodePool* pool) { return NextBlockNode(pool); }

}  // namespace

// Each call first drops the previous tree, so nodes and texts from an earlier parse must no longer
// be used, even if this one fails.
const JsonNode* SmallJsonDocument::parse(const char* data, size_t size) {
  root_ = nullptr;
  nodeBlocks_.clear();
  text_.reset();
  if (data == nullptr) return nullptr;
  // The scan stops at `size`, so the input needs no terminator; the copy gets one.
  size_t length = strnlen(data, size);
  if (length > kSmallJsonMaxTextBytes) return nullptr;
  text_.reset(new (std::nothrow) char[length + 1]);
  if (text_ == nullptr) return nullptr;
  memcpy(text_.get(), data, length);
  text_[length] = '\0';
  NodeBlockPool blocks{
      {nullptr, 0, 0, &FirstBlockNode, &NextBlockNode}, &nodeBlocks_, jsonNodeCapacityFor(length), 0, kFirstNodeBlock};
  // The pool is a local, but its blocks belong to nodeBlocks_, so the tree survives the return.
  root_ = parseJsonWithPool(text_.get(), &blocks.pool);
  return root_;
}

}  // namespace orvo_common
