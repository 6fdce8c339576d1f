// LaneJsonNode: a node over one cJSON item through which the lane render
// records read and write their JSON form. A node knows its parent item and
// its member name, builds its child nodes on first look-up and converts
// values leniently on request. Look-ups that find nothing answer the shared
// null node, so chained look-ups never fail; setters on it do nothing.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

struct cJSON;

namespace lane {

// A conversion: `failed` when the item could not give the value (the value
// is then the default: 0, 0.0 or empty).
template <typename T>
struct LaneJsonValue {
  bool failed;
  T value;
};

class LaneJsonNode {
 public:
  LaneJsonNode(cJSON* item, cJSON* parent, std::string name);
  ~LaneJsonNode();
  LaneJsonNode(const LaneJsonNode&) = delete;
  LaneJsonNode& operator=(const LaneJsonNode&) = delete;

  // The shared node without an item.
  static LaneJsonNode& Null();
  // A root node owning the parsed document; a node without item when the
  // text is not JSON.
  static std::unique_ptr<LaneJsonNode> Parse(const std::string& text);
  // An owned root without item (its first write makes one).
  static std::unique_ptr<LaneJsonNode> NewRoot();
  // The item as compact JSON text; empty without an item.
  std::string Print() const;

  bool valid() const { return item_ != nullptr; }
  bool isNull() const { return this == &Null(); }
  bool IsArray() const;

  bool HasMember(const std::string& name) const;
  // Reading: the member's node, or the null node.
  const LaneJsonNode& Member(const std::string& name) const;
  // Writing: makes this node an object when it has no item, and creates an
  // empty named member when missing. The null node answers itself.
  LaneJsonNode& MemberForWrite(const std::string& name);
  size_t ElementCount() const;
  const LaneJsonNode& Element(size_t i) const;
  // Makes this node an array when it has no item; the null node when the
  // item is not an array.
  LaneJsonNode& Append();

  LaneJsonValue<int64_t> AsInt64(bool strict) const;
  LaneJsonValue<int32_t> AsInt32(bool strict) const;
  LaneJsonValue<bool> AsBool(bool strict) const;
  LaneJsonValue<double> AsDouble(bool strict) const;
  LaneJsonValue<float> AsFloat(bool strict) const;
  LaneJsonValue<std::string> AsString(bool strict) const;

  void SetInt64(int64_t value);
  void SetInt32(int32_t value) { SetInt64(value); }
  void SetUInt64(uint64_t value);
  void SetDouble(double value);
  void SetFloat(float value) { SetDouble(value); }
  void SetString(const std::string& value);

  // Removes the item from its parent, deletes the child nodes and the item.
  void Detach();

 private:
  void attach(cJSON* item);
  void buildChildren() const;
  void dropChildren() const;

  bool owned_ = false;
  cJSON* item_;
  cJSON* parent_;
  std::string name_;
  mutable std::vector<std::unique_ptr<LaneJsonNode>> elements_;
  mutable std::map<std::string, std::unique_ptr<LaneJsonNode>> members_;
  mutable bool built_ = false;
};

}  // namespace lane
