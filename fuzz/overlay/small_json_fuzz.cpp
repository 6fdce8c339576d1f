// JSON texts of the SDK's styles and tile headers, read by the small
// in-place reader over a node array sized from the text. Whatever the
// text, a tree that parses has containers whose children end, leaves whose
// texts end inside the copy, and no more nodes than the array holds;
// nothing is read or written outside the copy (ASan). The same bytes are
// read as an icon reference.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "OrvoCommon/style/icon_reference.h"
#include "OrvoCommon/style/small_json.h"

namespace {

constexpr size_t kJsonFuzzMaxBytes = 1 << 16;

void CheckSmallJson(bool ok) {
  if (!ok) abort();
}

// Walks the tree without recursion (the text may nest deeply); returns the
// number of nodes.
size_t CountNodes(const orvo_common::JsonNode* root, const char* begin, const char* end) {
  std::vector<const orvo_common::JsonNode*> stack{root};
  size_t count = 0;
  while (!stack.empty()) {
    const orvo_common::JsonNode* node = stack.back();
    stack.pop_back();
    ++count;
    if (node->name != nullptr) CheckSmallJson(node->name >= begin && node->name + strlen(node->name) < end);
    if (!node->isContainer()) {
      const char* text = node->leafText();
      CheckSmallJson(text >= begin && text + strlen(text) < end);
      continue;
    }
    for (const orvo_common::JsonNode* c = node->firstChild(); c != nullptr; c = c->next) stack.push_back(c);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kJsonFuzzMaxBytes) return 0;
  // An exact-size copy with its terminator, so that a read past it shows.
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  uint32_t capacity = orvo_common::jsonNodeCapacityFor(size);
  std::vector<orvo_common::JsonNode> nodes(capacity);
  const orvo_common::JsonNode* root = orvo_common::parseJsonInPlace(text.data(), nodes.data(), capacity);
  if (root != nullptr) {
    CheckSmallJson(root == nodes.data() && root->isContainer());
    CheckSmallJson(CountNodes(root, text.data(), text.data() + text.size()) <= capacity);
    orvo_common::findJsonMember(root, "code");
    orvo_common::jsonMemberText(root, "message");
  }
  // A tight array refuses what does not fit, never writes past it.
  std::vector<orvo_common::JsonNode> few(2);
  std::vector<char> again(data, data + size);
  again.push_back('\0');
  orvo_common::parseJsonInPlace(again.data(), few.data(), static_cast<uint32_t>(few.size()));
  orvo_common::SmallJsonDocument document;
  document.parse(reinterpret_cast<const char*>(data), size);
  // The same bytes as an icon reference of the custom style file.
  for (bool background : {false, true}) {
    orvo_common::IconReference reference;
    orvo_common::parseIconReference(reinterpret_cast<const char*>(data), size, background, &reference);
    CheckSmallJson(reference.scaleHeight == reference.height);
  }
  return 0;
}
