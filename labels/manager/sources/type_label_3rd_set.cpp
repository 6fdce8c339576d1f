/*
 * Keeps the label records that callers hand in, at most one per business id and name, and turns
 * them into label items through the view. Record changes mark the set dirty; CollectLabels calls
 * checkDataLabelItem first, which rebuilds the items when the set is dirty or the data level
 * changed, and then adds those that fit the zoom to the caller's map. Records are the lasting
 * state, and items can be dropped and rebuilt from them.
 */
#include "labels/manager/sources/type_label_3rd_set.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <unordered_set>

#include "glyph/label_base/base_label_item.h"
#include "glyph/text/string_hash_key.h"

namespace veld {

namespace {

// The priority key of a weight; false for NaN.
bool PriorityOf(float weight, uint64_t* out) {
  // NaN passes both comparisons below unchanged, and converting it to an integer is undefined, so
  // it has to be refused first.
  if (isnan(weight)) return false;
  double w = weight;
  if (w < 0.0) w = 0.0;
  // Weights are clamped before scaling, so all negative weights share the key of 0 and all weights
  // above the maximum share the key of the maximum.
  if (w > veld::kLabel3rdMaxWeight) w = veld::kLabel3rdMaxWeight;
  *out = static_cast<uint64_t>(w * veld::kLabel3rdWeightScale) - veld::kLabel3rdPriorityBias;
  return true;
}

// A world coordinate a label can stand at: finite and within the 32-bit
// world range the labels keep.
bool IsWorldCoordinate(double v) { return isfinite(v) && fabs(v) <= veld::kLabel3rdMaxWorldCoordinate; }

// At most 63 UTF-16 units of UTF-8 text (a pair is never split).
std::u16string KeptText(const std::string& text) {
  std::u16string units;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // A byte that starts no complete sequence becomes one U+FFFD and decoding resumes at the next
    // byte, so E2 82 at the end of the text gives two of them. The length test precedes each look
    // ahead and keeps it inside the text.
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    const unsigned char c = s[i];
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
      cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      len = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
      cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      len = 3;
    } else if ((c & 0xF8) == 0xF0 && i + 3 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80 &&
               (s[i + 3] & 0xC0) == 0x80) {
      cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      len = 4;
    }
    i += len;
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // With 62 units kept, a pair would make 64, so the text ends there; stopping rather than
      // skipping means no later character fills the gap.
      if (units.size() + 2 > veld::kLabel3rdMaxTextUnits) break;
      cp -= 0x10000;
      // For U+1F600 the rest is F600: the top bits 3D give D83D and the low ten bits 200 give
      // DE00.
      units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      if (units.size() + 1 > veld::kLabel3rdMaxTextUnits) break;
      units.push_back(static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp));
    }
  }
  return units;
}

// The record of one business's label by name (names compare as C strings).
bool IsRecordOf(const Label3rdData& record, const std::string& name, int32_t businessId) {
  return record.businessId == businessId && strcmp(record.name.c_str(), name.c_str()) == 0;
}

// Erases the elements that match; returns how many went.
template <class T, class Match>
int32_t EraseMatching(std::vector<T>* list, Match match) {
  const size_t before = list->size();
  list->erase(std::remove_if(list->begin(), list->end(), match), list->end());
  return static_cast<int32_t>(before - list->size());
}

}  // namespace

TypeLabel3rdSet::TypeLabel3rdSet() { m_records.reserve(8); }

TypeLabel3rdSet::~TypeLabel3rdSet() = default;

// The pointer stays owned by the set. It survives growth of m_records, which moves only the
// unique_ptrs, and is valid until that record is erased.
Label3rdData* TypeLabel3rdSet::FindRecord(const std::string& name, int32_t businessId) {
  for (const std::unique_ptr<Label3rdData>& record : m_records) {
    if (IsRecordOf(*record, name, businessId)) return record.get();
  }
  return nullptr;
}

int32_t TypeLabel3rdSet::AddLabels(const Label3rdData* records, int32_t count) {
  if (records == nullptr || count <= 0) return 0;
  m_dirty = true;
  int32_t taken = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Label3rdData& in = records[i];
    // A weight that is not a number gives no priority key; a position that
    // is not a finite world coordinate places no label.
    if (isnan(in.weight) || !IsWorldCoordinate(in.x) || !IsWorldCoordinate(in.y)) continue;
    // A known record is overwritten in place and keeps its position; if one batch names it twice,
    // the later entry wins and both count as taken.
    if (Label3rdData* stored = FindRecord(in.name, in.businessId)) {
      *stored = in;
    } else {
      m_records.push_back(std::make_unique<Label3rdData>(in));
    }
    ++taken;
  }
  m_level = -1;
  m_items.clear();
  return taken;
}

int32_t TypeLabel3rdSet::ClearLabels(int32_t businessId, int32_t nightFlag) {
  m_dirty = true;
  // Only the lowest bit counts: 3 selects records with flag 1, and 2 those with flag 0.
  const int32_t night = nightFlag & 1;
  const int32_t deleted = EraseMatching(&m_records, [businessId, night](const std::unique_ptr<Label3rdData>& record) {
    return record->businessId == businessId && record->nightFlag == night;
  });
  // Items are erased here too and not left to the rebuild, because checkDataLabelItem puts that
  // off while there is no style manager and CollectLabels would go on adding them.
  EraseMatching(&m_items, [businessId, night](const veld::BaseLabelItemRef& ref) {
    const veld::BaseLabelItem* item = ref.Get();
    return item != nullptr && item->business_id == businessId && item->night_mode == night;
  });
  return deleted;
}

int32_t TypeLabel3rdSet::RemovePoiData(const Label3rdPoiKey* entries, int32_t count) {
  if (entries == nullptr || count <= 0) return 0;
  m_dirty = true;
  int32_t found = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Label3rdPoiKey& entry = entries[i];
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
      if (IsRecordOf(**it, entry.name, entry.businessId)) {
        m_records.erase(it);
        ++found;
        break;
      }
    }
    const uint64_t featureId = veld::StringToHashKey(entry.name);
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
      veld::BaseLabelItem* item = it->Get();
      if (item != nullptr && item->business_id == entry.businessId && item->GetFeatureId() == featureId) {
        m_items.erase(it);
        break;
      }
    }
  }
  return found;
}

bool TypeLabel3rdSet::UpdatePoiData(const Label3rdPoiVisibility* entries, int32_t count) {
  m_dirty = true;
  if (entries == nullptr) return false;
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    if (Label3rdData* record = FindRecord(entries[i].name, entries[i].businessId)) {
      record->visible = entries[i].visible;
      any = true;
    }
  }
  return any;
}

void TypeLabel3rdSet::checkDataLabelItem(const std::vector<veld::BaseLabelItemRef>* collected) {
  if (m_view == nullptr) return;
  const int32_t level = m_view->GetDataLevel(veld::kLabel3rdDataType, static_cast<int32_t>(m_view->GetZoomLevel()));
  if (level == m_level && !m_dirty) return;
  // Leaves before the flag and level are updated, so the old items stay and the rebuild is tried
  // again on the next call.
  if (!m_view->HasStyleManager()) return;
  m_items.clear();
  m_dirty = false;
  m_level = level;
  std::unordered_set<uint64_t> existing;
  if (collected != nullptr) {
    for (const veld::BaseLabelItemRef& label : *collected) {
      if (label) existing.insert(label->GetFeatureId());
    }
  }
  for (const std::unique_ptr<Label3rdData>& record : m_records) {
    if (!record || record->visible == 0) continue;
    const uint64_t featureId = veld::StringToHashKey(record->name);
    if (existing.count(featureId) != 0) continue;
    uint64_t priority = 0;
    if (!PriorityOf(record->weight, &priority)) continue;
    Label3rdItemRequest request;
    request.record = record.get();
    const bool night = record->nightFlag != 0;
    request.styleKey = night ? record->nightStyleKey : record->dayStyleKey;
    request.styleSubKey = night ? record->nightStyleSubKey : record->dayStyleSubKey;
    request.fallbackKey = night ? veld::kLabel3rdNightFallbackKey : veld::kLabel3rdDayFallbackKey;
    request.fallbackSubKey = night ? veld::kLabel3rdNightFallbackSubKey : veld::kLabel3rdDayFallbackSubKey;
    request.dataLevel = level;
    request.text = KeptText(record->text);
    veld::BaseLabelItemRef label = m_view->MakeLabel(request);
    if (!label) continue;
    label->source_kind = veld::kLabel3rdSourceKind;
    label->business_id = record->businessId;
    label->night_mode = night ? 1 : 0;
    // The cast drops the fraction toward zero, so 12.9 becomes 12 and -12.9 becomes -12. It relies
    // on AddLabels having refused coordinates that are not finite or too large.
    label->world_x = static_cast<double>(static_cast<int64_t>(record->x));
    label->world_y = static_cast<double>(static_cast<int64_t>(record->y));
    label->priority = priority;
    label->min_display_zoom = static_cast<float>(record->minLevel);
    label->max_display_zoom = static_cast<float>(record->maxLevel);
    m_view->MakeLabelKey(label.Get(), request, m_keySuffix);
    m_items.push_back(label);
  }
}

size_t TypeLabel3rdSet::CollectLabels(veld::BaseLabelHashMap& labels,
                                      const std::vector<veld::BaseLabelItemRef>* collected) {
  checkDataLabelItem(collected);
  if (m_view == nullptr) return 0;
  const int32_t zoom = static_cast<int32_t>(m_view->GetZoomLevel());
  size_t added = 0;
  for (const veld::BaseLabelItemRef& item : m_items) {
    if (!item) continue;
    const float minLevel = fabs(item->min_display_zoom - veld::kLabel3rdLowMinLevel) <= veld::kLabel3rdLevelEpsilon
                               ? veld::kLabel3rdLowMinLevelShown
                               : item->min_display_zoom;
    // All three values are truncated and both ends are included: zoom 16.9 counts as 16 and still
    // shows an item whose maximum is 16.
    if (zoom < static_cast<int32_t>(minLevel) || zoom > static_cast<int32_t>(item->max_display_zoom)) continue;
    // Items with equal keys overwrite each other in the map but are each counted.
    labels[item->GetLabelKey()] = item;
    ++added;
  }
  return added;
}

size_t TypeLabel3rdSet::DropCreatedItems() {
  const size_t dropped = m_items.size();
  m_items.clear();
  // The dirty flag is untouched; resetting the level is what makes the next check rebuild from the
  // kept records.
  m_level = -1;
  return dropped;
}

void TypeLabel3rdSet::ApplyTextScale() {
  if (m_view == nullptr) return;
  for (const veld::BaseLabelItemRef& item : m_items) {
    if (item) m_view->ApplyTextScale(item.Get());
  }
}

}  // namespace veld
