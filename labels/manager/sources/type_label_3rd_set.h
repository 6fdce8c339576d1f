// The external label sets: point labels that the host supplies by business
// id (names, positions, styles, day and night records), kept for one view
// and turned into label items for the current data level. The label
// collector asks the set every collection pass to add its items that show
// at the current zoom level; any edit marks the set dirty and the next pass
// rebuilds every item.
//
// Threads: the view's logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"

namespace veld {
// Label type of a plain external point label, of a composite one; the
// label state's source kind of external labels.
inline constexpr uint32_t kLabel3rdType = 0x10400;
inline constexpr uint32_t kLabel3rdCompositeType = 0x200001;
inline constexpr int32_t kLabel3rdSourceKind = 6;
// Fallback style pairs of night records and of day records (none).
inline constexpr int32_t kLabel3rdNightFallbackKey = 10010;
inline constexpr int32_t kLabel3rdNightFallbackSubKey = 4;
inline constexpr int32_t kLabel3rdDayFallbackKey = -1;
inline constexpr int32_t kLabel3rdDayFallbackSubKey = -1;
// Most UTF-16 units of a label text.
inline constexpr size_t kLabel3rdMaxTextUnits = 63;
// The priority key: weight x 1,000,000 less the bias, modulo 2^64. Weights
// are clamped to [0, kLabel3rdMaxWeight] before the conversion (the
// largest weight whose key still fits 64 bits), NaN rejects the record.
inline constexpr double kLabel3rdWeightScale = 1000000.0;
inline constexpr uint64_t kLabel3rdPriorityBias = 0x1A00000000000000ULL;
inline constexpr double kLabel3rdMaxWeight = 1.8e13;
// Data type whose data level the items are made for.
inline constexpr int32_t kLabel3rdDataType = 1;
// The largest world coordinate of a record's position.
inline constexpr double kLabel3rdMaxWorldCoordinate = 2147483647.0;
// A minimum level within this of 3 shows from level 1.
inline constexpr float kLabel3rdLowMinLevel = 3.0f;
inline constexpr float kLabel3rdLowMinLevelShown = 1.0f;
inline constexpr double kLabel3rdLevelEpsilon = 1e-8;
// The key suffix of every item.
inline constexpr int32_t kLabel3rdKeySuffix = -1;

// One external label record; the message handler has converted its
// position to level-20 pixel coordinates.
class Label3rdData {
 public:
  Label3rdData() = default;
  Label3rdData(const Label3rdData&) = default;
  Label3rdData& operator=(const Label3rdData&) = default;
  virtual ~Label3rdData() = default;

  std::string text;
  double x = 0.0;
  double y = 0.0;
  std::string name;
  int32_t labelCode = 0;
  int32_t dayStyleKey = 0;
  int32_t dayStyleSubKey = 0;
  int32_t nightStyleKey = 0;
  int32_t nightStyleSubKey = 0;
  int32_t minLevel = 0;
  int32_t maxLevel = 0;
  float weight = 0.0f;
  int32_t businessId = 0;
  int32_t nightFlag = 0;
  std::vector<std::string> extraParts;
  uint8_t visible = 1;
  // Minimum x, minimum y, maximum x, maximum y.
  double iconBounds[4] = {0.0, 0.0, 0.0, 0.0};
};

// Entries of the removal and visibility updates.
struct Label3rdPoiKey {
  std::string name;
  int32_t businessId = 0;
};
struct Label3rdPoiVisibility {
  std::string name;
  int32_t businessId = 0;
  uint8_t visible = 0;
};

// What an item is made from: the record and what the set chose for it.
struct Label3rdItemRequest {
  const Label3rdData* record = nullptr;
  int32_t styleKey = 0;
  int32_t styleSubKey = 0;
  int32_t fallbackKey = 0;
  int32_t fallbackSubKey = 0;
  int32_t dataLevel = 0;
  // The text kept (at most 63 UTF-16 units).
  std::u16string text;
};

// What the set reads and makes through its view.
class Label3rdView {
 public:
  virtual ~Label3rdView() = default;
  // The camera's current zoom level.
  virtual float GetZoomLevel() const = 0;
  // The data level of `dataType` at zoom level `level`.
  virtual int32_t GetDataLevel(int32_t dataType, int32_t level) const = 0;
  // Whether the view has a style manager to make labels with.
  virtual bool HasStyleManager() const = 0;
  // A point label for the request (composite when the record has extra
  // parts that parse), with the kept text, the record's icon bounds when
  // they are valid and the name's map-core hash as its feature id; null
  // when none could be made. The set fills in the rest.
  virtual veld::BaseLabelItemRef MakeLabel(const Label3rdItemRequest& request) = 0;
  // The label's key from the key layout and the set's suffix.
  virtual uint64_t MakeLabelKey(veld::BaseLabelItem* label, const Label3rdItemRequest& request, int32_t suffix) = 0;
  // Re-applies the text scale to a label.
  virtual void ApplyTextScale(veld::BaseLabelItem* label) = 0;
};

class TypeLabel3rdSet {
 public:
  TypeLabel3rdSet();
  ~TypeLabel3rdSet();
  TypeLabel3rdSet(const TypeLabel3rdSet&) = delete;
  TypeLabel3rdSet& operator=(const TypeLabel3rdSet&) = delete;

  void Bind(Label3rdView* view) { m_view = view; }

  // Adds or replaces (same name and business id) records; answers the
  // number of records taken.
  int32_t AddLabels(const Label3rdData* records, int32_t count);
  // Deletes the records of a business id and night flag (its lowest bit);
  // answers the number deleted.
  int32_t ClearLabels(int32_t businessId, int32_t nightFlag);
  int32_t RemovePoiData(const Label3rdPoiKey* entries, int32_t count);
  bool UpdatePoiData(const Label3rdPoiVisibility* entries, int32_t count);

  // Rebuilds the items when the data level changed or a record did;
  // `collected` are the labels already collected (or null).
  void checkDataLabelItem(const std::vector<veld::BaseLabelItemRef>* collected);
  // Adds the items that show at the current zoom level to `labels`;
  // answers the number added.
  size_t CollectLabels(veld::BaseLabelHashMap& labels, const std::vector<veld::BaseLabelItemRef>* collected);
  // Drops the items made from the records; answers the number dropped.
  size_t DropCreatedItems();
  // Re-applies the text scale to the items.
  void ApplyTextScale();

  const std::vector<std::unique_ptr<Label3rdData>>& GetRecords() const { return m_records; }
  const std::vector<veld::BaseLabelItemRef>& GetItems() const { return m_items; }
  int32_t GetLevel() const { return m_level; }
  bool IsDirty() const { return m_dirty; }

 private:
  Label3rdData* FindRecord(const std::string& name, int32_t businessId);

  Label3rdView* m_view = nullptr;
  std::vector<std::unique_ptr<Label3rdData>> m_records;
  std::vector<veld::BaseLabelItemRef> m_items;
  int32_t m_level = -1;
  int32_t m_keySuffix = veld::kLabel3rdKeySuffix;
  bool m_dirty = true;
};

}  // namespace veld
