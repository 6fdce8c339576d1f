// The base of the map-style framework's style objects: a type word (style
// type and sub-type, 16 bits each), the style's key in its container and
// the common defaults every style starts with.
//
// CMapStyleRecord holds the style objects of one style id in the order
// they were added, with the record's id value.
//
// These are the whole of what the smart-map styles derive from: their
// readers use the fields directly. The style framework's own per-level
// line and area records are a separate table (StyleRecordTable); no code
// looks a smart-map style up by level, so the base has no style
// operations of its own beyond its defaults.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"

namespace maco {

class CMapBaseStyle : public vitrel::RefCounted {
 public:
  static constexpr uint16_t kDefaultStyleType = 3;
  static constexpr int32_t kDefaultLevelValue = 20;

  CMapBaseStyle() = default;
  ~CMapBaseStyle() override = default;

  uint16_t getStyleType() const { return m_styleType; }
  uint16_t getSubType() const { return m_subType; }
  void setTypeWord(uint16_t type, uint16_t subType) {
    m_styleType = type;
    m_subType = subType;
  }
  uint64_t getKey() const { return m_key; }
  void setKey(uint64_t key) { m_key = key; }

  int32_t levelValue = kDefaultLevelValue;
  int32_t index = -1;
  uint8_t flags[4] = {1, 0, 1, 1};

 private:
  uint16_t m_styleType = kDefaultStyleType;
  uint16_t m_subType = 0;
  uint64_t m_key = 0;
};

class CMapStyleRecord : public vitrel::RefCounted {
 public:
  uint64_t getKey() const { return m_key; }
  void setKey(uint64_t key) { m_key = key; }
  int32_t getIdValue() const { return m_idValue; }
  void setIdValue(int32_t value) { m_idValue = value; }
  // Appends a style (null is ignored).
  void addStyle(const vitrel::SmartPtr<CMapBaseStyle>& style) {
    if (style) m_styles.push_back(style);
  }
  const std::vector<vitrel::SmartPtr<CMapBaseStyle>>& styles() const { return m_styles; }

 private:
  uint64_t m_key = 0;
  int32_t m_idValue = 0;
  std::vector<vitrel::SmartPtr<CMapBaseStyle>> m_styles;
};

}  // namespace maco
