// The card label data of a point label: the texts and dynamic properties
// from which its card template's variables are filled. For the current
// zoom level, bindTemplate hands out three parallel lists: template keys
// ("${name}", "${desc}", "${poiName}", ...), value lists and name layouts.
//
// Property keys: "${var}" binds var; "{var$3_12}" (anything with a "$" after
// the first byte and braces) binds ${var} for zooms 3 to 12; a "$list" piece
// makes the value a list literal "[a, "b", null]". There is no escape
// syntax.
//
// Owned by one card entry table; used by the logic thread only.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "labels/card/card_name_layout.h"
#include "render/base/ref_counted.h"

namespace glyph {
class BreakIteractorFactory;
}

namespace veld {

using CardStringMap = std::unordered_map<std::string, std::string>;
using CardKeyList = std::vector<std::string>;
using CardValueLists = std::vector<std::vector<std::string>>;
using CardLayoutList = std::vector<vitrel::SmartPtr<CardNameLayout>>;

// The template key the card's name is bound as.
inline constexpr char kCardNameKey[] = "${name}";

struct CardPropertyBinding {
  int32_t minZoom = 1;
  int32_t maxZoom = 22;
  std::vector<std::string> values;
  bool isList = false;
};

class CardProperties {
 public:
  CardProperties();

  // Replaces the bindings with those of `map` (every property lands under
  // its template key, a failed parse under the empty key) and keeps a copy
  // of the map. An empty map empties the bindings and the raw map.
  void assign(const CardStringMap& map);
  // Adds or changes the properties of `map`; an empty value removes its key.
  // True when a property was added or changed.
  bool update(const CardStringMap& map);
  // One property into its template key and binding (see the header).
  static bool parseProperty(const std::string& key, const std::string& value, std::string& outKey,
                            CardPropertyBinding& outBinding);
  // The template key of a property key; the key itself when it has none.
  static void templateKeyOf(const std::string& key, std::string& outKey);
  // Per template key, the first binding whose range holds the zoom and that
  // has values.
  void emitForZoom(CardKeyList& keys, CardValueLists& values, CardLayoutList& layouts, float zoom) const;

  const std::unordered_map<std::string, std::vector<CardPropertyBinding>>& bindings() const { return bindings_; }
  const CardStringMap& rawProperties() const { return rawProperties_; }

 private:
  std::unordered_map<std::string, std::vector<CardPropertyBinding>> bindings_;
  CardStringMap rawProperties_;
};

struct CardPropertyGroups {
  CardPropertyGroups();
  // The groups named in `order`, in that order.
  void emitForZoom(CardKeyList& keys, CardValueLists& values, CardLayoutList& layouts, float zoom) const;

  std::vector<std::string> order;
  std::unordered_map<std::string, CardProperties> groups;
};

class MapLabelCardData {
 public:
  MapLabelCardData() = default;
  MapLabelCardData(const MapLabelCardData&) = delete;
  MapLabelCardData& operator=(const MapLabelCardData&) = delete;

  // Empties `keys`, then appends: "${name}" with the name layout, "${desc}",
  // "${desc1}", ... and the properties and groups bound at `zoom`. With
  // nothing at all, "${cardKey}" alone (then `keys` holds one entry more
  // than the other two lists).
  void bindTemplate(CardKeyList& keys, CardValueLists& values, CardLayoutList& layouts, float zoom) const;
  // Name and name layout always (the layout copied, never shared), the
  // descriptions and properties when `deep`, the groups whenever the other
  // has them. Nothing for null.
  void copyFrom(const MapLabelCardData* other, bool deep);
  void destroy();

  void appendDescription(const std::string& text) { descriptions.push_back(text); }
  void setProperties(const CardStringMap& map);
  bool updateProperties(const CardStringMap& map);
  bool propertiesEqual(const CardStringMap& map);
  bool getProperty(const std::string& key, std::string& out) const;
  // Every raw property whose key contains "icon".
  void collectIconProperties(CardStringMap& out) const;
  void setGroupProperties(const std::string& groupName, const CardStringMap& map);
  void setGroupOrder(const std::vector<std::string>& names);
  void clearGroupOrder();

  // The name from a label text: UTF-8, at most 63 UTF-16 units; the part
  // after the first "^" becomes a new description unless `keepWhole`. A
  // non-empty suffix is appended and gives a new layout whose line end is
  // the split.
  void setName(const char* text, const char* suffix, bool keepWhole);
  void clearName();
  // Name, name layout and (from the multi-name table) descriptions from one
  // or two text lines; false, changing nothing, for any other count.
  // `factory` gives the break iterators for boundaries the lines lack; null
  // uses glyph engine 1's.
  bool buildNameLayout(const std::vector<CardTextLine>& lines, const std::vector<std::string>& languages,
                       const MultiNameProvider* multiNames, const void* keyGroup, bool multiNameMode, int32_t nameIndex,
                       bool multiNameEnabled, bool appendSecondLine, bool chineseBreaks,
                       glyph::BreakIteractorFactory* factory = nullptr);

  std::string name;
  vitrel::SmartPtr<CardNameLayout> nameLayout;
  std::vector<std::string> descriptions;
  std::unique_ptr<CardProperties> properties;
  std::unique_ptr<CardPropertyGroups> propertyGroups;
};

}  // namespace veld
