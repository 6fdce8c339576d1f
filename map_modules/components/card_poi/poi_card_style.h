// The POI card style a card label carries (its template name in the card
// style table, the views it binds and their attributes, anchor, sides) and
// the view's card cache: built POI cards by card id, the pending claims of
// the builds under way, inflated templates by content hash and the
// overload flag of a pass.
//
// Threads: the label pass (logic thread) uses the cache; the cards and the
// pending set are guarded by the cache's mutex because the labels' pool
// claims ids too. Templates are the logic thread's alone.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/components/card_component/card_layout_set.h"

namespace veld {

// Sides of a card layout (a style's default side and a suffix's code).
inline constexpr int32_t kPoiSideBottom = 0;
inline constexpr int32_t kPoiSideRight = 1;
inline constexpr int32_t kPoiSideTop = 2;
inline constexpr int32_t kPoiSideLeft = 3;
inline constexpr int32_t kPoiSideCentre = 4;
inline constexpr int32_t kPoiSideNone = -1;

// Side codes of a label style.
inline constexpr int32_t kPoiSideCodeNone = 0;
inline constexpr int32_t kPoiSideCodeTop = 2;
inline constexpr int32_t kPoiSideCodeRight = 8;
inline constexpr int32_t kPoiSideCodeBottom = 32;
inline constexpr int32_t kPoiSideCodeLeft = 128;

// Colour mode that applies no colours; card mode that hides views whose
// placeholders stay unresolved.
inline constexpr int32_t kPoiColourModeNone = 1;
inline constexpr int32_t kPoiCardModeHideUnresolved = 1;

// One view a style binds: its id and its attributes by name ("style",
// "src", "text", "animation", "style3d", "data", "value", "pendant").
struct PoiCardStyleItem {
  std::string name;
  std::map<std::string, std::string> attributes;
};

struct PoiCardStyle {
  std::string name;
  std::vector<std::shared_ptr<const PoiCardStyleItem>> items;
  int32_t anchor[2] = {0, 0};
  int32_t defaultSide = kPoiSideBottom;
  bool twoSided = false;
  // 0: the card style table itself, else its child table of that id.
  uint16_t styleId = 0;
};
using PoiCardStyleRef = std::shared_ptr<const PoiCardStyle>;
using PoiSubCardMap = std::map<std::string, PoiCardStyleRef>;

// What one content binding does to the views of a built card.
struct PoiCardBinding {
  int32_t kind = 0;  // card::CardDispatchKind
  std::string viewId;
  std::string value;
};

// A placeholder key with its values (applied to every view kind).
struct PoiCardPlaceholder {
  std::string key;
  std::vector<std::string> values;
  std::string binding;
};

// One layout of a built card: its side suffix, its composed text and the
// content hash of that text, its anchor and how the card treats it.
struct PoiCardLayout {
  std::string id;
  std::string text;
  uint64_t hash = 0;
  float anchor[2] = {0.0f, 0.0f};
  bool measured = false;
  bool standalone = false;
  bool placement = true;
  // -2: not attached; -1 and up: the layout it is attached to.
  int32_t attachIndex = -2;
};

// The built form of a POI card, shared by every card of the same id.
struct PoiCardResult {
  std::vector<PoiCardLayout> layouts;
  std::vector<PoiCardBinding> bindings;
  std::vector<PoiCardPlaceholder> placeholders;
  bool hideUnresolved = false;
  bool twoSided = false;
  bool openCascade = false;
  // The layout the card starts with (-1: the first).
  int32_t presetIndex = -1;
  // The cards as the first card of the id laid them out; later cards of
  // the id take them over (null: they build their own).
  std::shared_ptr<const MapCardLayoutResult> layout;
};
using PoiCardResultRef = std::shared_ptr<const PoiCardResult>;

class CardCache : public ICardTemplateCache {
 public:
  CardCache() = default;
  ~CardCache() override = default;
  CardCache(const CardCache&) = delete;
  CardCache& operator=(const CardCache&) = delete;

  bool has(uint64_t cardId) const;
  // Null when the id is not cached.
  PoiCardResultRef get(uint64_t cardId) const;
  void put(uint64_t cardId, PoiCardResultRef result);
  // True, marking the id pending, when it is neither cached nor pending.
  bool claim(uint64_t cardId);
  void release(uint64_t cardId);
  bool isPending(uint64_t cardId) const;

  vitrel::SmartPtr<card::MapCardWrapper> lookupTemplate(uint64_t key) override;
  void storeTemplate(uint64_t key, vitrel::SmartPtr<card::MapCardWrapper> wrapper) override;
  size_t templateCount() const { return templates_.size(); }

  void setOverloaded(bool overloaded) { overloaded_ = overloaded; }
  bool overloaded() const { return overloaded_; }

 private:
  // Guards the cards and the pending set.
  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, PoiCardResultRef> cards_;
  std::unordered_map<uint64_t, vitrel::SmartPtr<card::MapCardWrapper>> templates_;
  std::set<uint64_t> pending_;
  bool overloaded_ = false;
};

}  // namespace veld
