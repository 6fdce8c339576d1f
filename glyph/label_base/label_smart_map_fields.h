// What the smart-map label set reads and writes of a label item: the
// highlight marks, the disable word, the data record's name, type, category
// and identifiers, the attribute block that smart-map records copy, and the
// highlight style the set applied. The label's creator (the map core's
// label component, the smart map, the card service) fills the record
// fields; the set writes the marks.
//
// Threads: the view's logic thread, like the label item.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

namespace veld {

// Entries of a label's attribute block.
inline constexpr size_t kLabelAttributeCount = 20;
// The disable word of a label whose POI its owner removed (a label copied
// from it follows it out).
inline constexpr uint32_t kLabelDisabledRemoved = 1;
// Data type of a label whose POI has a smart card.
inline constexpr int32_t kLabelDataTypeCardPoi = 9;

struct LabelSmartMapFields {
  // The highlight byte (labels of type 0x20010) and the data record's
  // highlight word.
  uint8_t highlight = 0;
  int32_t highlightWord = 0;
  // Non-zero: the label is disabled (never copied, picked or updated by
  // the smart-map label set).
  uint32_t disableWord = 0;
  // The data record: its name (empty: the label's POI name), its data type,
  // its 64-bit category value, its key text, its POI id text and data
  // references, its size value and its attribute block.
  std::string recordName;
  int32_t dataType = 0;
  uint64_t categoryValue = 0;
  std::string keyText;
  std::string poiIdText;
  std::string dataReferences;
  float sizeValue = 0.0f;
  std::array<int32_t, kLabelAttributeCount> attributes{};
  // The path of the icon resources of the label's card.
  std::string cardIconPath;
  // Marked by the set (a copy taken from the POI cache).
  uint8_t marked = 0;
  // The display state before the highlight; -1: none.
  int32_t stateBeforeHighlight = -1;
  // The highlight style applied: style key, texts, overrides at level 20,
  // extra texts, style id and value.
  int32_t styleKey = 0;
  std::vector<std::string> styleTexts;
  std::vector<std::pair<int32_t, int32_t>> styleOverrides;
  std::vector<std::string> extraTexts;
  uint64_t styleId = 0;
  int32_t styleValue = 0;
};

}  // namespace veld
