// The data of a smart-map placemark as its map components see it: the key
// list and suffix that name the placemark (its item key), the numeric key
// id, and the fields a placemark group reads (the group's mode, its two
// pick flags and its pick level). Components hold it through a
// ComponentResourceHolder.
//
// The scene record readers name a placemark after its scene data item
// (setItem): the key id is then the item's data key. Otherwise the key id is
// the value set by the builder, else the string hash of the item key
// (veld::StringToHashKey), cached on first use.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <utility>

namespace veld {

class MapData;

class PlacemarkData {
 public:
  PlacemarkData() = default;
  PlacemarkData(std::string keyList, std::string suffix) : m_keyList(std::move(keyList)), m_suffix(std::move(suffix)) {}

  // The comma-separated key list and the suffix.
  void setKeys(std::string keyList, std::string suffix);
  // The item key: the non-empty keys of the list joined by commas, followed
  // by the suffix (built once per key change).
  const std::string& getItemKey() const;
  // The numeric key id (computed once; see above).
  uint64_t getKeyId() const;
  // Names the placemark after `item`: its feature code and placemark id as
  // the keys, its data key as the key id.
  void setItem(MapData& item);
  void setKeyId(uint64_t id) {
    m_keyId = id;
    m_explicitKeyId = true;
    m_hasKeyId = true;
  }

  // Group placemarks: how the group treats its children, the two flags that
  // both must be set for picking, and the group's pick level.
  int32_t groupMode = 0;
  uint8_t pickFlagA = 0;
  uint8_t pickFlagB = 0;
  int32_t pickLevel = 0;

 private:
  std::string m_keyList;
  std::string m_suffix;
  mutable std::string m_itemKey;
  mutable bool m_hasItemKey = false;
  mutable uint64_t m_keyId = 0;
  mutable bool m_hasKeyId = false;
  bool m_explicitKeyId = false;
};

// The base resource holder of a component: its placemark data, a copy of
// raw bytes the component was handed and a text. Kinds derive their own
// holders from it.
class ComponentResourceHolder {
 public:
  ComponentResourceHolder() = default;
  explicit ComponentResourceHolder(std::shared_ptr<PlacemarkData> data) : m_data(std::move(data)) {}
  virtual ~ComponentResourceHolder() = default;
  ComponentResourceHolder(const ComponentResourceHolder&) = delete;
  ComponentResourceHolder& operator=(const ComponentResourceHolder&) = delete;

  PlacemarkData* getData() const { return m_data.get(); }
  const std::shared_ptr<PlacemarkData>& getSharedData() const { return m_data; }
  void setData(const std::shared_ptr<PlacemarkData>& data) { m_data = data; }

  // Replaces the byte copy with `length` bytes from `bytes`; a null pointer
  // or a length of 0 or less keeps the current copy.
  void setBytes(const uint8_t* bytes, int32_t length);
  // Frees the byte copy.
  void clearBytes();
  const uint8_t* getBytes() const { return m_bytes.get(); }
  int32_t getLength() const { return m_length; }

  void setText(std::string text) { m_text = std::move(text); }
  const std::string& getText() const { return m_text; }

 private:
  std::shared_ptr<PlacemarkData> m_data;
  std::unique_ptr<uint8_t[]> m_bytes;
  int32_t m_length = 0;
  std::string m_text;
};

}  // namespace veld
