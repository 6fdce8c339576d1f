/*
 * Wraps a cJSON tree in nodes that are created on first access and cached by their parent node.
 * Reads of absent members or elements end at one shared Null node, so lookups can be chained
 * without checks. Writes go through placeholders without an item, which join the tree when they
 * get a value or a child of their own. The cJSON data is freed by the node whose owned_ is set,
 * normally the root; attached nodes only point into it. Setting or detaching a node destroys its
 * child wrappers, so references to them must not be kept.
 */
#include "map_lane/render/config/lane_json_node.h"

#include <cjson/cJSON.h>
#include <stdio.h>
#include <stdlib.h>

#include <limits>

namespace lane {

namespace {

// Enough for any double in "%.17g".
constexpr size_t kNumberTextBytes = 32;
// Base 0 lets strtoll read the prefix: "0x1F" gives 31 and "010" gives 8.
constexpr int kStrtollBase = 0;
// The doubles that convert to int64 without overflow: [-2^63, 2^63).
constexpr double kInt64Low = -9223372036854775808.0;
// 2^63 is exact as a double but the largest int64 is not, hence the >= test against this bound.
constexpr double kInt64High = 9223372036854775808.0;

// Saturates instead of overflowing: 1e19 gives the int64 maximum and 2.9 gives 2. The negated
// comparison also catches NaN, which becomes 0.
int64_t int64Of(double v) {
  if (!(v >= kInt64Low)) return v != v ? 0 : std::numeric_limits<int64_t>::min();
  if (v >= kInt64High) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(v);
}

}  // namespace

LaneJsonNode::LaneJsonNode(cJSON* item, cJSON* parent, std::string name)
    : item_(item), parent_(parent), name_(std::move(name)) {}

LaneJsonNode::~LaneJsonNode() {
  dropChildren();
  if (owned_ && item_ != nullptr) cJSON_Delete(item_);
}

LaneJsonNode& LaneJsonNode::Null() {
  static LaneJsonNode node(nullptr, nullptr, std::string());
  return node;
}

// The result is never a null pointer. Text that doesn't parse gives a node without an item, the
// same state as NewRoot.
std::unique_ptr<LaneJsonNode> LaneJsonNode::Parse(const std::string& text) {
  auto node = std::make_unique<LaneJsonNode>(cJSON_ParseWithLength(text.data(), text.size()), nullptr, std::string());
  node->owned_ = node->item_ != nullptr;
  return node;
}

std::unique_ptr<LaneJsonNode> LaneJsonNode::NewRoot() {
  return std::make_unique<LaneJsonNode>(nullptr, nullptr, std::string());
}

std::string LaneJsonNode::Print() const {
  if (item_ == nullptr) return std::string();
  char* text = cJSON_PrintUnformatted(item_);
  if (text == nullptr) return std::string();
  std::string out(text);
  // The text comes from cJSON's allocator, which hooks can replace, so it goes back through
  // cJSON_free.
  cJSON_free(text);
  return out;
}

// Hands the item to the parent when there is one it fits: named into an object, unnamed into an
// array. The tree then frees it; otherwise this node keeps ownership.
void LaneJsonNode::attach(cJSON* item) {
  item_ = item;
  owned_ = false;
  if (item == nullptr) return;
  if (parent_ != nullptr && cJSON_IsObject(parent_) && !name_.empty()) {
    cJSON_AddItemToObject(parent_, name_.c_str(), item);
  } else if (parent_ != nullptr && cJSON_IsArray(parent_) && name_.empty()) {
    cJSON_AddItemToArray(parent_, item);
  } else {
    owned_ = true;
  }
}

void LaneJsonNode::buildChildren() const {
  if (built_ || item_ == nullptr) return;
  built_ = true;
  const bool array = cJSON_IsArray(item_);
  if (!array && !cJSON_IsObject(item_)) return;
  for (cJSON* child = item_->child; child != nullptr; child = child->next) {
    if (array) {
      elements_.push_back(std::make_unique<LaneJsonNode>(child, item_, std::string()));
    } else if (child->string != nullptr) {
      // With repeated names the last one wins: {"a":1,"a":2} reads a as 2.
      members_[child->string] = std::make_unique<LaneJsonNode>(child, item_, child->string);
    }
  }
}

void LaneJsonNode::dropChildren() const {
  elements_.clear();
  members_.clear();
  built_ = false;
}

bool LaneJsonNode::IsArray() const { return item_ != nullptr && cJSON_IsArray(item_); }

// Asks the cJSON tree rather than the wrappers, so a placeholder from MemberForWrite doesn't count
// until it is set.
bool LaneJsonNode::HasMember(const std::string& name) const {
  return item_ != nullptr && cJSON_IsObject(item_) && cJSON_GetObjectItemCaseSensitive(item_, name.c_str()) != nullptr;
}

const LaneJsonNode& LaneJsonNode::Member(const std::string& name) const {
  if (item_ == nullptr) return Null();
  buildChildren();
  const auto it = members_.find(name);
  return it != members_.end() ? *it->second : Null();
}

// A node without an item becomes an object here and joins its parent, so a nested path builds
// itself level by level. A node that already holds another type is not converted; the caller gets
// Null.
LaneJsonNode& LaneJsonNode::MemberForWrite(const std::string& name) {
  if (isNull()) return *this;
  if (item_ == nullptr) {
    dropChildren();
    attach(cJSON_CreateObject());
    if (item_ == nullptr) return Null();
  }
  if (!cJSON_IsObject(item_)) return Null();
  buildChildren();
  std::unique_ptr<LaneJsonNode>& slot = members_[name];
  if (slot == nullptr) slot = std::make_unique<LaneJsonNode>(nullptr, item_, name);
  return *slot;
}

size_t LaneJsonNode::ElementCount() const {
  buildChildren();
  return elements_.size();
}

const LaneJsonNode& LaneJsonNode::Element(size_t i) const {
  buildChildren();
  return i < elements_.size() ? *elements_[i] : Null();
}

LaneJsonNode& LaneJsonNode::Append() {
  if (isNull()) return *this;
  if (item_ == nullptr) {
    dropChildren();
    attach(cJSON_CreateArray());
    if (item_ == nullptr) return Null();
  }
  if (!cJSON_IsArray(item_)) return Null();
  // Existing items must be wrapped before the new element is added, or a later buildChildren would
  // wrap them behind it. The cJSON array grows only when an element gets its value, so set each
  // one before appending the next to keep both orders equal.
  buildChildren();
  elements_.push_back(std::make_unique<LaneJsonNode>(nullptr, item_, std::string()));
  return *elements_.back();
}

// Numbers pass through a double and are exact only up to 2^53, while strings keep all 64 bits. A
// string without leading digits gives 0 with failed false.
LaneJsonValue<int64_t> LaneJsonNode::AsInt64(bool strict) const {
  if (item_ != nullptr) {
    if (cJSON_IsNumber(item_)) return {false, int64Of(item_->valuedouble)};
    if (!strict && cJSON_IsString(item_)) {
      return {false, item_->valuestring != nullptr ? strtoll(item_->valuestring, nullptr, kStrtollBase) : 0};
    }
    if (!strict && cJSON_IsBool(item_)) return {false, cJSON_IsTrue(item_) ? 1 : 0};
  }
  return {true, 0};
}

// Keeps the low 32 bits without a range test: 4294967297 reads as 1.
LaneJsonValue<int32_t> LaneJsonNode::AsInt32(bool strict) const {
  const LaneJsonValue<int64_t> v = AsInt64(strict);
  return {v.failed, static_cast<int32_t>(v.value)};
}

// Follows AsInt64, so a JSON true is accepted only when strict is false, and 0.5 truncates to
// false.
LaneJsonValue<bool> LaneJsonNode::AsBool(bool strict) const {
  const LaneJsonValue<int64_t> v = AsInt64(strict);
  return {v.failed, v.value != 0};
}

LaneJsonValue<double> LaneJsonNode::AsDouble(bool strict) const {
  if (item_ != nullptr) {
    if (cJSON_IsNumber(item_)) return {false, item_->valuedouble};
    if (!strict && cJSON_IsString(item_)) {
      return {false, item_->valuestring != nullptr ? strtod(item_->valuestring, nullptr) : 0.0};
    }
  }
  return {true, 0.0};
}

LaneJsonValue<float> LaneJsonNode::AsFloat(bool strict) const {
  const LaneJsonValue<double> v = AsDouble(strict);
  return {v.failed, static_cast<float>(v.value)};
}

LaneJsonValue<std::string> LaneJsonNode::AsString(bool strict) const {
  if (item_ != nullptr) {
    if (cJSON_IsString(item_)) return {false, item_->valuestring != nullptr ? item_->valuestring : ""};
    if (!strict && cJSON_IsNumber(item_)) {
      char text[kNumberTextBytes];
      // 17 significant digits let any finite double be read back exactly, at the price of longer
      // text: 0.1 becomes 0.10000000000000001.
      snprintf(text, sizeof(text), "%.17g", item_->valuedouble);
      return {false, text};
    }
    if (!strict && cJSON_IsBool(item_)) return {false, cJSON_IsTrue(item_) ? "true" : "false"};
  }
  return {true, std::string()};
}

// Leaves an empty placeholder that keeps its parent and name, so a setter can fill it again.
void LaneJsonNode::Detach() {
  if (isNull()) return;
  dropChildren();
  if (item_ != nullptr) {
    // Unlinking has to come before the delete, or the parent's list would still point at freed
    // memory.
    if (!owned_ && parent_ != nullptr) cJSON_DetachItemViaPointer(parent_, item_);
    cJSON_Delete(item_);
  }
  item_ = nullptr;
  owned_ = false;
}

void LaneJsonNode::SetInt64(int64_t value) {
  // Keeps writes out of the shared Null node, where one value would show up in every failed
  // lookup.
  if (isNull()) return;
  Detach();
  // cJSON stores a double, so 9007199254740993 is kept as 9007199254740992; write larger ids as
  // strings.
  attach(cJSON_CreateNumber(static_cast<double>(value)));
}

void LaneJsonNode::SetUInt64(uint64_t value) {
  if (isNull()) return;
  Detach();
  attach(cJSON_CreateNumber(static_cast<double>(value)));
}

void LaneJsonNode::SetDouble(double value) {
  if (isNull()) return;
  Detach();
  attach(cJSON_CreateNumber(value));
}

void LaneJsonNode::SetString(const std::string& value) {
  if (isNull()) return;
  Detach();
  // Passed as a C string, so the value ends at its first zero byte.
  attach(cJSON_CreateString(value.c_str()));
}

}  // namespace lane
