/*
 * Keeps picked labels, as copies or as the focus label itself, so that they outlast the collection
 * they came from. highlightByName() records a name and asks the host for a refresh;
 * collectLabels() then looks the name up in one of three maps, highlights the label found and
 * keeps it. A smart card takes another path: selectCandidate() builds it, a later
 * highlightByName() marks it dirty, and collectLabels() then requests its label from the card
 * service. Kept labels, their sources and the shown labels live in separate containers, so
 * whatever drops a kept label must update the other two as well.
 */
#include "labels/manager/sources/smart_map_label_set.h"

#include <math.h>

#include <utility>

#include "labels/text/text_label_item.h"
#include "map_base/core/keys/base36.h"
#include "map_modules/business/smartmap/smart_map_text.h"
#include "qtk/dyobj_json.h"

namespace veld {

using veld::HookedPoiRecord;
using veld::SmartMapPoiRecord;
using veld::SmartMapPoiRecordRef;
using veld::SmartMapPropertyList;

namespace {

// The buffer starts zeroed and is returned as a C string, so the text ends at the first zero byte.
std::string base36Of(uint64_t key) {
  char text[maco::kBase36BufferSize] = {};
  maco::EncodeBase36(key, text);
  return text;
}

uint64_t keyOfName(const std::string& name) {
  // Longer texts are no base-36 key (DecodeBase36 answers 0 for them).
  return maco::DecodeBase36(name.c_str());
}

bool isDisabled(const veld::BaseLabelItem& label) { return label.smart_map.disableWord != 0; }

// The label's display state (point labels: their card's mode).
int32_t displayStateOf(const veld::BaseLabelItem& label) {
  if (const auto* text = dynamic_cast<const TextLabelItem*>(&label)) return text->GetStyleDisplayState();
  return static_cast<int32_t>(label.state);
}

// A text label takes the state through its own setter first. The state is then read back, and only
// when it did not take is the plain state word written.
void setDisplayState(veld::BaseLabelItem* label, int32_t state) {
  if (auto* text = dynamic_cast<TextLabelItem*>(label)) {
    text->SetDisplayState(state, 0, 0);
    // Labels without a card of their own keep the state in the state word.
    if (text->GetStyleDisplayState() != state) text->state = static_cast<uint32_t>(state);
    return;
  }
  label->state = static_cast<uint32_t>(state);
}

// Builds a JSON object with a single member: the path card.json gives {"icons_10000":"card.json"}.
// The length is passed along, so the path is not cut at an embedded zero.
std::string iconSourceJson(const std::string& path) {
  qtk::dyobj::DyobjJsonBuffer buffer;
  qtk::dyobj::DyobjJsonWriter writer(buffer);
  writer.StartObject();
  writer.Key(kSmartCardIconMember);
  writer.String(path.data(), static_cast<rapidjson::SizeType>(path.size()));
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

bool hits(vitrel::Framework* framework, veld::BaseLabelItem* label, float x, float y, float radius) {
  std::vector<veld::LabelHitRect> rects;
  label->GetHitRectangles(framework, &rects);
  // A negative, infinite or NaN radius counts as 0, which leaves the bare rectangles. The edges
  // are inclusive: with left 10 and radius 5, x = 5 still hits and x = 4 does not.
  const float r = isfinite(radius) && radius > 0.0f ? radius : 0.0f;
  for (const veld::LabelHitRect& rect : rects) {
    if (x >= rect.left - r && x <= rect.right + r && y >= rect.top - r && y <= rect.bottom + r) return true;
  }
  return false;
}

}  // namespace

SmartMapLabelSet::SmartMapLabelSet(veld::SmartMapLabelSetHost* host) : m_host(host) {
  m_selectedNames.max_load_factor(1.0f);
  m_candidates.max_load_factor(1.0f);
  m_shownLabels.max_load_factor(1.0f);
  m_releaseFlags.max_load_factor(1.0f);
  clearAll();
}

// Goes through clearAll(), which may still call the host to cancel a pending card, so the host has
// to be alive here.
SmartMapLabelSet::~SmartMapLabelSet() { clearAll(); }

std::string SmartMapLabelSet::recordNameOf(const veld::BaseLabelItem& label) {
  return !label.smart_map.recordName.empty() ? label.smart_map.recordName : label.GetPoiName();
}

void SmartMapLabelSet::refresh() {
  if (m_host != nullptr) m_host->refreshLabelsImmediately();
}

// A null flag is ignored and does not remove one already stored under the name.
void SmartMapLabelSet::setReleaseFlag(const std::string& name, std::shared_ptr<uint8_t> flag) {
  if (flag) m_releaseFlags[name] = std::move(flag);
}

// Writes through the shared byte, so whoever else holds the flag sees the value. The entry stays
// in the map, and a name without a flag is ignored.
void SmartMapLabelSet::writeReleaseFlag(const std::string& name, uint8_t value) {
  auto found = m_releaseFlags.find(name);
  if (found != m_releaseFlags.end() && found->second) *found->second = value;
}

void SmartMapLabelSet::clearAll() {
  // The flags must be written before the map is cleared, since clearing drops this set's only way
  // to reach them.
  for (auto& entry : m_releaseFlags) {
    if (entry.second) *entry.second = 1;
  }
  m_releaseFlags.clear();
  dropCardId(true);
  m_shownLabels.clear();
  m_keptLabels.clear();
  m_sources.clear();
  m_selectedNames.clear();
  m_focusLabel = veld::BaseLabelItemRef();
  m_candidates.clear();
}

// Ends the pending card request. With `cancel` the card service is told at once; without it the id
// moves to m_previousCardId and the next highlightByName() cancels it. An id of 0 means that
// nothing is pending, and then the smart card is left as it is too.
void SmartMapLabelSet::dropCardId(bool cancel) {
  if (m_pendingCardId == 0) return;
  // The id is widened with its sign, exactly as requestCardLabel() does when it stores the label;
  // both must form the same key. An id of 7 gives key 7, and -1 would give a key with all 64 bits
  // set.
  m_shownLabels.erase(static_cast<uint64_t>(static_cast<int64_t>(m_pendingCardId)));
  const bool keepCard = m_host != nullptr && m_host->settings().keepCard != 0;
  // The card is dropped only if the pending id is its own and the host's keepCard setting is 0.
  // This has to be tested before the pending id is reset below.
  if (m_smartCard && m_smartCard->cardId == m_pendingCardId && !keepCard) m_smartCard = SmartMapPoiRecordRef();
  if (cancel) {
    if (veld::SmartMapCardService* cards = m_host != nullptr ? m_host->cardService() : nullptr) {
      cards->cancelCardLabel(m_pendingCardId);
    }
  } else {
    m_previousCardId = m_pendingCardId;
  }
  m_pendingCardId = 0;
}

// Smart-map labels are compared by record name, all others by the 64-bit key decoded from the
// name. The caller passes both, so the name is decoded once for a whole search.
bool SmartMapLabelSet::matchesName(veld::BaseLabelItem* label, const std::string& name, uint64_t key) const {
  if (label == nullptr) return false;
  if (label->label_type == kSmartMapLabelType) return recordNameOf(*label) == name;
  return label->GetLabelKey() == key;
}

// With a smart card present the request only marks the card dirty and the selected names stay as
// they are; otherwise `name` replaces the previous selection, so at most one name is selected at a
// time. Kept labels that do not match the name are dropped, and the refresh leads to the
// collection that picks up the new one.
void SmartMapLabelSet::highlightByName(const std::string& name, int32_t value) {
  // A card id that was put aside without cancellation is cancelled now that a new highlight takes
  // over.
  if (m_previousCardId >= 1) {
    if (veld::SmartMapCardService* cards = m_host != nullptr ? m_host->cardService() : nullptr) {
      cards->cancelCardLabel(m_previousCardId);
    }
    m_previousCardId = 0;
  }
  if (m_smartCard) {
    m_cardDirty = 1;
  } else {
    m_selectedNames.clear();
    m_selectedNames[name] = value;
  }
  // Only the flag registered for `name` survives; erase() returns the next entry, so the loop
  // advances in one of the two ways only.
  for (auto it = m_releaseFlags.begin(); it != m_releaseFlags.end();) {
    it = it->first == name ? std::next(it) : m_releaseFlags.erase(it);
  }
  const uint64_t key = keyOfName(name);
  std::vector<veld::BaseLabelItemRef> kept;
  kept.reserve(m_keptLabels.size());
  for (const veld::BaseLabelItemRef& label : m_keptLabels) {
    if (!label) continue;
    bool stays = false;
    if (label->label_type == kSmartMapLabelType) {
      stays = recordNameOf(*label) == name;
    } else {
      stays = label->GetLabelKey() == key;
      if (label->label_type == kSmartMapHighlightLabelType && !isDisabled(*label)) label->smart_map.highlight = 1;
    }
    if (stays) {
      kept.push_back(label);
    } else {
      // The shown entry goes with the kept label, or updateHooked() would go on reporting it.
      m_shownLabels.erase(label->GetLabelKey());
    }
  }
  m_keptLabels.swap(kept);
  // Must follow the swap, because pruneSources() compares against m_keptLabels. Both lists have to
  // be in order before refresh(), which can lead straight into a new collection.
  pruneSources();
  refresh();
  if (m_focusLabel && recordNameOf(*m_focusLabel) == name) reportClick(name);
}

// Ends the whole selection, whatever its name: `name` only decides which release flag is written
// and whether the click report is sent. The focus label itself stays, so it can be highlighted
// again later.
void SmartMapLabelSet::clearHighlight(const std::string& name) {
  writeReleaseFlag(name, 1);
  dropCardId(true);
  m_selectedNames.clear();
  m_keptLabels.clear();
  m_sources.clear();
  m_shownLabels.clear();
  refresh();
  if (m_focusLabel && recordNameOf(*m_focusLabel) == name) reportClick(std::string());
}

// An empty name sends an empty fragment together with the map state, which is how clearHighlight()
// reports the end of a focus highlight. Without an event service nothing is sent.
void SmartMapLabelSet::reportClick(const std::string& name) {
  if (m_host == nullptr) return;
  const veld::SmartMapLabelSettings& s = m_host->settings();
  const std::string state = veld::makeMapStateJson(s.mapMode, s.mapTime, s.mapState, false);
  veld::SmartMapEventService* events = m_host->eventService();
  if (events == nullptr) return;
  std::string fragment;
  if (!name.empty()) {
    fragment = veld::makeClickFragment(name, s.clickFeatureCode, s.clickPosition[0], s.clickPosition[1],
                                       s.clickPosition[2], kSmartMapClickType);
  }
  events->onMapEvent(state, fragment);
}

// The label joins the kept list, and with `shown` also the map that updateHooked() reports from. A
// null label is refused, and dropRemovedLabels() relies on that. A label that is its own source
// gets no source entry.
void SmartMapLabelSet::keep(const veld::BaseLabelItemRef& label, bool shown, veld::BaseLabelItem* source) {
  if (!label) return;
  m_keptLabels.push_back(label);
  if (shown) m_shownLabels[label->GetLabelKey()] = label;
  if (source != nullptr && source != label.Get()) m_sources[label.Get()] = veld::BaseLabelItemRef(source);
}

// A copy does not see its original being disabled later, so the source held in m_sources is
// checked as well as the label.
bool SmartMapLabelSet::isRemoved(veld::BaseLabelItem* label) const {
  if (label == nullptr) return true;
  if (isDisabled(*label)) return true;
  auto found = m_sources.find(label);
  return found != m_sources.end() && found->second && isDisabled(*found->second);
}

// The keys of m_sources are plain addresses that hold good only while the label is kept. An entry
// left behind could be matched by a new label at the same address, which would then seem removed
// whenever the old source is disabled.
void SmartMapLabelSet::pruneSources() {
  for (auto it = m_sources.begin(); it != m_sources.end();) {
    bool kept = false;
    for (const veld::BaseLabelItemRef& label : m_keptLabels) {
      if (label.Get() == it->first) {
        kept = true;
        break;
      }
    }
    it = kept ? std::next(it) : m_sources.erase(it);
  }
}

void SmartMapLabelSet::dropRemovedLabels() {
  bool dropped = false;
  for (auto it = m_keptLabels.begin(); it != m_keptLabels.end();) {
    if (!isRemoved(it->Get())) {
      ++it;
      continue;
    }
    auto shown = m_shownLabels.find((*it)->GetLabelKey());
    // The shown entry is erased only if it holds this very label; another label, such as a card's,
    // may be stored under the same key and must stay.
    if (shown != m_shownLabels.end() && shown->second.Get() == it->Get()) m_shownLabels.erase(shown);
    if (m_focusLabel.Get() == it->Get()) m_focusLabel = veld::BaseLabelItemRef();
    it = m_keptLabels.erase(it);
    dropped = true;
  }
  // The focus label may have been chosen without being kept yet, so the loop above would miss it.
  if (m_focusLabel && isRemoved(m_focusLabel.Get())) m_focusLabel = veld::BaseLabelItemRef();
  if (dropped) pruneSources();
}

void SmartMapLabelSet::raise(veld::BaseLabelItem* label) {
  if (label == nullptr) return;
  label->collision_style.enabled = true;
  label->collision_style.topPriority = true;
}

// Turns a label into its highlighted form: top collision priority, the host's zoom range, display
// state 5 and, if enabled, the host's highlight style. `flag` is true when the call comes from
// applySmartData(); the style is then applied only while parameter44 is 0.
void SmartMapLabelSet::highlightLabel(veld::BaseLabelItem* label, bool flag) {
  if (label == nullptr || m_host == nullptr) return;
  const veld::SmartMapLabelSettings& s = m_host->settings();
  label->smart_map.highlightWord = 1;
  raise(label);
  label->SetLayoutState(veld::kLabelLayoutStateLeave);
  label->min_display_zoom = static_cast<float>(s.highlightLevels[0]);
  label->max_display_zoom = static_cast<float>(s.highlightLevels[1]);
  const int32_t before = displayStateOf(*label);
  // The earlier state is read before the change, both to be stored and to tell whether the label
  // really changed.
  label->smart_map.stateBeforeHighlight = before;
  setDisplayState(label, kSmartMapHighlightState);
  const int32_t after = displayStateOf(*label);
  bool changed = after != before;
  const veld::SmartMapHighlightStyle& style = s.highlightStyle;
  if (style.isEnabled() && (!flag || s.parameter44 == 0)) {
    veld::LabelSmartMapFields& f = label->smart_map;
    // Both comparisons need the old values, so they come before the assignments. A styleId of 0
    // means that the style brings no id: the label then keeps its own id and value.
    const bool textsChanged = f.styleTexts != style.texts || f.extraTexts != style.extraTexts;
    const bool idChanged = style.styleId != 0 && (f.styleId != style.styleId || f.styleValue != style.styleValue);
    f.styleKey = style.styleKey;
    f.styleTexts = style.texts;
    f.styleOverrides = style.overrides;
    f.extraTexts = style.extraTexts;
    if (style.styleId != 0) {
      f.styleId = style.styleId;
      f.styleValue = style.styleValue;
    }
    if (textsChanged || idChanged) changed = true;
  }
  // Only a real change makes the label be prepared again; highlighting it again with the same
  // state and style leaves it prepared.
  if (changed) label->prepared = 0;
  // The state is tested rather than assumed, so the label's data is attached only if the highlight
  // state was really taken.
  if (after == kSmartMapHighlightState) m_host->attachLabelData(label);
}

void SmartMapLabelSet::collectLabels(veld::BaseLabelHashMap& output, veld::BaseLabelHashMap& standard,
                                     veld::BaseLabelHashMap& poi) {
  // Comes first so that a removed label no longer counts as a match below, and its name, if still
  // selected, is looked up afresh in this collection.
  dropRemovedLabels();
  if (m_keptLabels.empty() && m_selectedNames.empty() && !m_smartCard) return;
  // A dirty card takes this collection for itself: its label is requested and the selected names
  // wait for a later one.
  if (m_smartCard && m_cardDirty != 0) {
    requestCardLabel();
    return;
  }
  for (const auto& selected : m_selectedNames) {
    const std::string& name = selected.first;
    const uint64_t key = keyOfName(name);
    bool matched = false;
    for (const veld::BaseLabelItemRef& label : m_keptLabels) {
      if (matchesName(label.Get(), name, key)) {
        matched = true;
        break;
      }
    }
    // A name that already has a kept label needs no second copy. This also skips the removal from
    // `output` at the end of the loop.
    if (matched) continue;

    // The caches' labels are copied before they are changed, so the highlight does not show in the
    // originals. A null copy means that nothing is kept for this name.
    auto copyOf = [this](veld::BaseLabelItem* label) {
      return m_host != nullptr ? m_host->copyLabel(label) : veld::BaseLabelItemRef();
    };
    auto findIn = [&](veld::BaseLabelHashMap& map, auto accept) -> veld::BaseLabelItem* {
      for (auto& entry : map) {
        veld::BaseLabelItem* label = entry.second.Get();
        if (label != nullptr && accept(*label)) return label;
      }
      return nullptr;
    };
    switch (selected.second) {
      // Looks only in the standard cache, by key, and takes only the highlightable type. The label
      // gets the highlight byte but keeps its display state.
      case kSmartMapSelectStandard: {
        auto found = standard.find(key);
        veld::BaseLabelItem* label = found != standard.end() ? found->second.Get() : nullptr;
        if (label != nullptr && label->label_type == kSmartMapHighlightLabelType && !isDisabled(*label)) {
          if (veld::BaseLabelItemRef copy = copyOf(label)) {
            copy->smart_map.highlight = 1;
            raise(copy.Get());
            keep(copy, false, label);
          }
        }
        break;
      }
      // Both values search this collection's smart-map labels by record name or key, which takes a
      // scan because the map is ordered by key alone.
      case kSmartMapSelectOutputA:
      case kSmartMapSelectOutputB: {
        veld::BaseLabelItem* label = findIn(output, [&](veld::BaseLabelItem& l) {
          return l.label_type == kSmartMapLabelType && !isDisabled(l) &&
                 (recordNameOf(l) == name || l.GetLabelKey() == key);
        });
        if (label != nullptr) {
          if (veld::BaseLabelItemRef copy = copyOf(label)) {
            highlightLabel(copy.Get(), false);
            keep(copy, false, label);
          }
        }
        break;
      }
      case kSmartMapSelectFocus: {
        // The focus label already belongs to the set, so it is highlighted and kept itself,
        // without a copy or a source. Only when it does not match is a label of any type searched
        // for in `output`.
        if (m_focusLabel && (recordNameOf(*m_focusLabel) == name || m_focusLabel->GetLabelKey() == key)) {
          highlightLabel(m_focusLabel.Get(), false);
          keep(m_focusLabel, true);
          break;
        }
        veld::BaseLabelItem* label = findIn(output, [&](veld::BaseLabelItem& l) {
          return !isDisabled(l) && (recordNameOf(l) == name || l.GetLabelKey() == key);
        });
        if (label != nullptr) {
          if (veld::BaseLabelItemRef copy = copyOf(label)) {
            highlightLabel(copy.Get(), false);
            keep(copy, true, label);
          }
        }
        break;
      }
      // Takes ordinary POI labels from the POI cache by key; the two types with their own
      // selection values are left out. The copy is marked and set to the highlight state directly,
      // without the zoom range or style of highlightLabel().
      case kSmartMapSelectPoiCacheA:
      case kSmartMapSelectPoiCacheB: {
        auto found = poi.find(key);
        veld::BaseLabelItem* label = found != poi.end() ? found->second.Get() : nullptr;
        if (label != nullptr && label->label_type != kSmartMapHighlightLabelType &&
            label->label_type != kSmartMapLabelType && !isDisabled(*label)) {
          if (veld::BaseLabelItemRef copy = copyOf(label)) {
            setDisplayState(copy.Get(), kSmartMapHighlightState);
            copy->smart_map.marked = 1;
            raise(copy.Get());
            if (m_host != nullptr) m_host->attachLabelData(copy.Get());
            keep(copy, false, label);
          }
        }
        break;
      }
      default:
        break;
    }
    // Removes the first match from `output`, even if nothing was kept for the name. It has to come
    // after the switch, which may still copy from that entry; the loop ends at once because the
    // erase invalidates the iterator.
    for (auto it = output.begin(); it != output.end(); ++it) {
      if (matchesName(it->second.Get(), name, key)) {
        output.erase(it);
        break;
      }
    }
  }
}

void SmartMapLabelSet::requestCardLabel() {
  if (!m_smartCard || m_host == nullptr) return;
  const veld::SmartMapLabelSettings& s = m_host->settings();
  SmartMapPoiRecord& card = *m_smartCard;
  // The host's card fields count only when both switches are set and parameter44 is 0. Within
  // them, a cardValue of 0 leaves the position and state that selectCandidate() took from the
  // candidate.
  if (s.cardSwitches[0] != 0 && s.cardSwitches[1] != 0 && s.parameter44 == 0) {
    if (s.cardValue != 0) {
      card.position = s.cardValue;
      card.state = s.cardState;
    }
    card.properties.Append(s.cardProperties);
    if (s.cardClickByte != 0) {
      card.cardBytes[1] = 1;
      card.clickProperties.Append(s.cardClickProperties);
    }
  }
  m_host->markCardRequestSent();
  // The candidate's own icon is used only when the host supplied no card value.
  if (s.cardValue == 0 && !m_iconPath.empty()) card.properties.Set(kSmartCardIconKey, iconSourceJson(m_iconPath));
  veld::SmartMapCardService* cards = m_host->cardService();
  // Without a card service nothing changed for the labels: the card stays
  // dirty for the next collection and no refresh is asked for (a refresh
  // would collect again at once, and again, until a service appears).
  if (cards == nullptr) return;
  veld::BaseLabelItemRef label = cards->requestCardLabel(card);
  // selectCandidate() gives the card no id, so the id is read only after the service has been
  // called with the card. It is stored even if no label came back, so that the request can still
  // be cancelled.
  m_pendingCardId = card.cardId;
  if (label) m_shownLabels[static_cast<uint64_t>(static_cast<int64_t>(card.cardId))] = label;
  // Cleared before refresh(); otherwise the collection that follows would request the card again
  // and refresh without end.
  m_cardDirty = 0;
  writeReleaseFlag(card.name, 0);
  refresh();
}

// Reports from m_shownLabels, so a card label is included, while kept labels that were not stored
// as shown are not.
void SmartMapLabelSet::updateHooked() {
  veld::SmartMapRecordService* records = m_host != nullptr ? m_host->recordService() : nullptr;
  if (records == nullptr) return;
  for (auto& entry : m_shownLabels) {
    veld::BaseLabelItem* label = entry.second.Get();
    if (label == nullptr) continue;
    HookedPoiRecord record;
    record.name = recordNameOf(*label);
    // A label without a name is reported under the base-36 text of its key, which keyOfName() can
    // turn back into that key.
    if (record.name.empty()) record.name = base36Of(label->GetLabelKey());
    record.poiId = label->smart_map.poiIdText;
    record.dataReferences = label->smart_map.dataReferences;
    record.source = kSmartMapHookSource;
    record.kind = kSmartMapHookKind;
    // The category value holds two 32-bit halves. A high half of 12024 is reported as 12029 with
    // the low half unchanged, so (12024, 7) becomes (12029, 7) with second kind 2. A high half of
    // 12027 passes only with low half 23 or 24; for other values the record keeps its default
    // category.
    const uint64_t c = label->smart_map.categoryValue;
    const uint32_t high = static_cast<uint32_t>(c >> 32);
    const uint32_t low = static_cast<uint32_t>(c);
    if (high == kSmartMapCategoryA || high == kSmartMapCategoryB) {
      record.categoryCode = (static_cast<uint64_t>(kSmartMapCategoryB) << 32) | low;
      record.secondKind = kSmartMapCategorySecondKind;
    } else if (high == kSmartMapCategoryC && (low == kSmartMapCategoryCLowA || low == kSmartMapCategoryCLowB)) {
      record.categoryCode = (static_cast<uint64_t>(kSmartMapCategoryC) << 32) | low;
    }
    records->recordHookedPoi(record);
  }
}

// Only whether the text is empty matters here; its content is not read.
void SmartMapLabelSet::applySmartData(const std::string& text) {
  for (const veld::BaseLabelItemRef& label : m_keptLabels) {
    if (!label || label->IsHidden() || isDisabled(*label)) continue;
    if (!text.empty()) {
      highlightLabel(label.Get(), true);
    } else if (m_host != nullptr) {
      // The state restored comes from the host's highlight style, not from stateBeforeHighlight,
      // which is reset to -1. The label must then be prepared again to show the change.
      setDisplayState(label.Get(), m_host->settings().highlightStyle.restoreState);
      label->smart_map.stateBeforeHighlight = -1;
      label->prepared = 0;
    }
    // Leaves after the first usable label; hidden and disabled ones before it were skipped.
    return;
  }
}

// Labels are tried in the order they were kept, so where two overlap the one kept first is picked.
// The record is filled from the label and the host's settings; without a host the scale is 1 and
// the parts that need settings are left at their defaults.
SmartMapPoiRecordRef SmartMapLabelSet::pickLabel(vitrel::Framework* framework, const std::string& clickDivId, float x,
                                                 float y, float radius, veld::BaseLabelItemRef* picked) {
  for (const veld::BaseLabelItemRef& label : m_keptLabels) {
    if (!label || label->IsHidden() || isDisabled(*label)) continue;
    if (!hits(framework, label.Get(), x, y, radius)) continue;
    auto record = vitrel::MakeSmart<SmartMapPoiRecord>();
    const veld::SmartMapLabelSettings* s = m_host != nullptr ? &m_host->settings() : nullptr;
    record->kind = kSmartMapTapKind;
    const float scale = s != nullptr ? s->displayScale : 1.0f;
    const float size = scale * label->smart_map.sizeValue;
    // Converting a float that does not fit in an int32_t is undefined, so NaN, infinity and sizes
    // of 2.0e9 or more become 0. The fraction is cut: scale 2 with size 15.75 gives 31.
    record->size = isfinite(size) && fabsf(size) < 2.0e9f ? static_cast<int32_t>(size) : 0;
    record->priority = kSmartMapTapPriority;
    record->state = displayStateOf(*label);
    if (s != nullptr) record->pageCode = s->pageText;
    int32_t sx = 0, sy = 0;
    if (m_host != nullptr && m_host->screenPosition(label.Get(), &sx, &sy)) {
      // Packs y into the high half and x into the low half: (100, 200) gives (200 << 32) | 100.
      // Each goes through uint32_t first, or the sign bits of a negative x would overwrite y.
      record->position = (static_cast<uint64_t>(static_cast<uint32_t>(sy)) << 32) | static_cast<uint32_t>(sx);
    }
    record->pairFirst = 0;
    record->pairSecond = 1;
    record->name = recordNameOf(*label);
    if (record->name.empty()) record->name = base36Of(label->GetLabelKey());
    record->identifier = label->smart_map.poiIdText;
    record->attributes = label->smart_map.attributes;
    record->shortValue = kSmartMapTapShortValue;
    if (s != nullptr) {
      // The general click properties are used if there are any, otherwise the fallback list; the
      // extra properties are added in both cases.
      record->properties.Append(s->clickProperties.empty() ? s->fallbackClickProperties : s->clickProperties);
      record->properties.Append(s->extraProperties);
    }
    record->properties.Set(kSmartMapClickDivIdKey, clickDivId);
    if (picked != nullptr) *picked = label;
    return record;
  }
  return SmartMapPoiRecordRef();
}

// Stores a copy, replacing what was under `index`. If the copy fails, the earlier candidate under
// that index stays.
void SmartMapLabelSet::addCandidate(int32_t index, veld::BaseLabelItem* label) {
  if (label == nullptr || isDisabled(*label) || label->smart_map.keyText == kSmartMapRecommendKeyText ||
      m_host == nullptr) {
    return;
  }
  veld::BaseLabelItemRef copy = m_host->copyLabel(label);
  if (copy) m_candidates[index] = std::move(copy);
}

// False covers several cases: an unknown index, a refused key text, a card POI that became the
// smart card, and a card POI while cards are not allowed. The candidates are dropped in all of
// them, so each round of candidates allows one selection.
bool SmartMapLabelSet::selectCandidate(int32_t index, bool copy) {
  bool result = false;
  auto found = m_candidates.find(index);
  // Held by its own reference, not by an iterator, so that it does not depend on m_candidates
  // while the calls below run.
  veld::BaseLabelItemRef candidate = found != m_candidates.end() ? found->second : veld::BaseLabelItemRef();
  if (candidate && candidate->smart_map.keyText != kSmartMapRecommendKeyText) {
    if (candidate->smart_map.dataType != veld::kLabelDataTypeCardPoi) {
      clearSmartCard(true);
      // Falls back to the candidate itself when no copy is wanted or none can be made, so the
      // focus label is never null here.
      veld::BaseLabelItemRef focus = candidate;
      if (copy && m_host != nullptr) {
        if (veld::BaseLabelItemRef made = m_host->copyLabel(candidate.Get())) focus = made;
      }
      m_focusLabel = focus;
      m_focusLabel->smart_map.highlight = 0;
      m_focusLabel->smart_map.highlightWord = 0;
      // A nameless label gets its key's base-36 text as record name, so that a later highlight
      // request with that text finds it through recordNameOf().
      if (m_focusLabel->smart_map.recordName.empty() && m_focusLabel->GetPoiName().empty()) {
        m_focusLabel->smart_map.recordName = base36Of(m_focusLabel->GetLabelKey());
      }
      result = true;
    } else if (m_host != nullptr && m_host->settings().smartCardsAllowed) {
      m_iconPath = candidate->smart_map.cardIconPath;
      auto card = vitrel::MakeSmart<SmartMapPoiRecord>();
      card->state = kSmartMapHighlightState;
      card->position = candidate->smart_map.categoryValue;
      card->priority = kSmartCardPriority;
      card->pairFirst = 0;
      card->pairSecond = 1;
      card->cardBytes[0] = 1;
      card->cardBytes[1] = 1;
      card->attributes = candidate->smart_map.attributes;
      card->name = recordNameOf(*candidate);
      if (card->name.empty()) card->name = base36Of(candidate->GetLabelKey());
      m_smartCard = card;
      // The new card waits: its label is not requested until highlightByName() marks it dirty.
      m_cardDirty = 0;
    }
  }
  m_candidates.clear();
  return result;
}

// Without a card this does nothing, so the release flags stay untouched too. With one, all flags
// are written 1 and dropped, as in clearAll().
void SmartMapLabelSet::clearSmartCard(bool cancel) {
  if (!m_smartCard) return;
  dropCardId(cancel);
  for (auto& entry : m_releaseFlags) {
    if (entry.second) *entry.second = 1;
  }
  m_releaseFlags.clear();
  // Needed even after dropCardId(), which leaves the card in place when no id is pending or
  // keepCard is set.
  m_smartCard = SmartMapPoiRecordRef();
}

}  // namespace veld
