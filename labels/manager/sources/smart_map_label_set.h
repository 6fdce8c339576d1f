// The smart-map label set of a label scene: keeps the point labels that the
// smart map or the host picked out on the map while they are picked, even
// when their tile is no longer collected:
//  - the labels highlighted by name (the host's highlight requests);
//  - the focus label chosen among the click candidates of a map gesture;
//  - the card label of a focused card POI's smart card, which the host's
//    card service makes.
// Each collection it adds its labels (collectLabels, then labels()); it
// answers smart-map taps on them, reports its hooked POIs to the record
// service and highlight changes to the smart-map event service.
//
// POI names are the base-36 texts of the POIs' 64-bit label keys.
//
// Threads: the view's logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "labels/manager/sources/smart_map_label_services.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// Label types the set treats apart: smart-map labels (matched by their
// record name) and highlightable POI labels (matched by key, marked with
// the highlight byte).
inline constexpr uint32_t kSmartMapLabelType = 0x1000000;
inline constexpr uint32_t kSmartMapHighlightLabelType = 0x20010;
// Candidates of this key text are never added or selected.
inline constexpr const char* kSmartMapRecommendKeyText = "hook_mainmap_recommend";
// The display state of highlighted labels.
inline constexpr int32_t kSmartMapHighlightState = 5;
// Highlight selection types (the value of a selected name).
inline constexpr int32_t kSmartMapSelectStandard = 1;
inline constexpr int32_t kSmartMapSelectPoiCacheA = 2;
inline constexpr int32_t kSmartMapSelectOutputA = 3;
inline constexpr int32_t kSmartMapSelectOutputB = 4;
inline constexpr int32_t kSmartMapSelectPoiCacheB = 5;
inline constexpr int32_t kSmartMapSelectFocus = 6;
// Tap records.
inline constexpr int32_t kSmartMapTapKind = 4;
inline constexpr int32_t kSmartMapTapPriority = 900;
inline constexpr int16_t kSmartMapTapShortValue = 16;
inline constexpr const char* kSmartMapClickDivIdKey = "smartmap_clickDivId";
// Smart cards.
inline constexpr int32_t kSmartCardPriority = 899;
inline constexpr const char* kSmartCardIconKey = "lottieIconSource";
inline constexpr const char* kSmartCardIconMember = "icons_10000";
// Click reports.
inline constexpr int32_t kSmartMapClickType = 1;
// Hooked-POI records.
inline constexpr const char* kSmartMapHookSource = "hook_mainmap";
inline constexpr int32_t kSmartMapHookKind = 2;
inline constexpr uint32_t kSmartMapCategoryA = 12024;
inline constexpr uint32_t kSmartMapCategoryB = 12029;
inline constexpr uint32_t kSmartMapCategoryC = 12027;
inline constexpr uint32_t kSmartMapCategoryCLowA = 23;
inline constexpr uint32_t kSmartMapCategoryCLowB = 24;
inline constexpr int32_t kSmartMapCategorySecondKind = 2;

class SmartMapLabelSet {
 public:
  // `host` (not owned) outlives the set.
  explicit SmartMapLabelSet(veld::SmartMapLabelSetHost* host);
  ~SmartMapLabelSet();
  SmartMapLabelSet(const SmartMapLabelSet&) = delete;
  SmartMapLabelSet& operator=(const SmartMapLabelSet&) = delete;

  // Ends every highlight (release flags written 1 and dropped), drops the
  // pending card id with cancellation, forgets every label and candidate.
  void clearAll();
  // The host's highlight request for `name` with the selection type
  // `value`, and its end.
  void highlightByName(const std::string& name, int32_t value);
  void clearHighlight(const std::string& name);
  // Before the collector stores labels(): drops the kept labels whose POI
  // the host removed (the label, or the label it was copied from, is
  // disabled), then adds the labels of the selected
  // names from `standard` (the standard cache), `output` (this collection)
  // and `poi` (the POI cache), removing their matches from `output`, or
  // requests the smart card's label.
  void collectLabels(veld::BaseLabelHashMap& output, veld::BaseLabelHashMap& standard, veld::BaseLabelHashMap& poi);
  // Reports every shown label as a hooked POI.
  void updateHooked();
  // The label scene's smart-data operation: a non-empty text highlights the
  // first kept label that is not hidden, an empty one restores it.
  void applySmartData(const std::string& text);
  // A new tap record for the first kept label, not hidden, whose hit
  // rectangles hold (x, y) within `radius`; null when none is hit. With
  // `picked` the hit label goes there too (the tap's selection record).
  veld::SmartMapPoiRecordRef pickLabel(vitrel::Framework* framework, const std::string& clickDivId, float x, float y,
                                       float radius, veld::BaseLabelItemRef* picked = nullptr);
  // A copy of the label becomes the candidate under `index`.
  void addCandidate(int32_t index, veld::BaseLabelItem* label);
  // Makes the candidate under `index` the focus label (true), or for a card
  // POI the smart card (false); every candidate is released.
  bool selectCandidate(int32_t index, bool copy);
  void clearSmartCard(bool cancel);
  // The flag written 1 when the highlight of `name` ends and 0 when its
  // card label has been requested.
  void setReleaseFlag(const std::string& name, std::shared_ptr<uint8_t> flag);

  // The labels the set keeps, which the collector stores under their keys.
  const std::vector<veld::BaseLabelItemRef>& labels() const { return m_keptLabels; }
  veld::BaseLabelItem* focusLabel() const { return m_focusLabel.Get(); }
  veld::SmartMapPoiRecord* smartCard() const { return m_smartCard.Get(); }
  size_t shownCount() const { return m_shownLabels.size(); }
  size_t candidateCount() const { return m_candidates.size(); }
  size_t selectedCount() const { return m_selectedNames.size(); }
  bool isSelected(const std::string& name) const { return m_selectedNames.count(name) != 0; }
  bool hasReleaseFlag(const std::string& name) const { return m_releaseFlags.count(name) != 0; }
  int32_t pendingCardId() const { return m_pendingCardId; }
  int32_t previousCardId() const { return m_previousCardId; }
  bool isCardDirty() const { return m_cardDirty != 0; }

  // The record name of a label: its data record's name, else its POI name.
  static std::string recordNameOf(const veld::BaseLabelItem& label);

 private:
  void refresh();
  void dropCardId(bool cancel);
  void reportClick(const std::string& name);
  void requestCardLabel();
  void highlightLabel(veld::BaseLabelItem* label, bool flag);
  // A label the set keeps highlighted asks for the top collision priority:
  // it shows while picked, whatever of equal priority (the glyphs and
  // icons of the labels around it) would take its place.
  static void raise(veld::BaseLabelItem* label);
  bool matchesName(veld::BaseLabelItem* label, const std::string& name, uint64_t key) const;
  // `source`: the label the kept one was copied from (null: none).
  void keep(const veld::BaseLabelItemRef& label, bool shown, veld::BaseLabelItem* source = nullptr);
  // Drops the kept labels whose POI the host removed (the label or the
  // label it was copied from is disabled).
  void dropRemovedLabels();
  bool isRemoved(veld::BaseLabelItem* label) const;
  // Forgets the sources of labels no longer kept.
  void pruneSources();
  void writeReleaseFlag(const std::string& name, uint8_t value);

  veld::SmartMapLabelSetHost* m_host;
  std::unordered_map<std::string, int32_t> m_selectedNames;
  std::vector<veld::BaseLabelItemRef> m_keptLabels;
  // The label each kept copy was copied from.
  std::unordered_map<const veld::BaseLabelItem*, veld::BaseLabelItemRef> m_sources;
  veld::BaseLabelItemRef m_focusLabel;
  std::unordered_map<int32_t, veld::BaseLabelItemRef> m_candidates;
  std::unordered_map<uint64_t, veld::BaseLabelItemRef> m_shownLabels;
  veld::SmartMapPoiRecordRef m_smartCard;
  int32_t m_pendingCardId = 0;
  int32_t m_previousCardId = 0;
  std::string m_iconPath;
  uint8_t m_cardDirty = 0;
  std::unordered_map<std::string, std::shared_ptr<uint8_t>> m_releaseFlags;
};

}  // namespace veld
