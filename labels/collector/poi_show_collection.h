// The exposure records of business POI labels: when a business label that
// the show collection watches becomes shown, the collection makes an
// exposure record of it; the view's usage record registry flushes the
// collection, which writes the records shown in the registry's screen areas
// as one "SmartExposure" batch under "map_poi" / "show_collection".
//
// At most kPoiMaxPendingRecords records wait: beyond that the oldest is
// dropped (logged once per collection), so a view whose registry never
// flushes does not grow without bound.
//
// Threads: the view's logic thread (label state changes and the registry's
// flush).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "labels/collector/usage_record_source.h"

namespace qtk {
namespace dyobj {
class Dyobj;
}  // namespace dyobj
}  // namespace qtk

namespace veld {

// Source kind, name and key of the show collection; the record registry
// kind it is registered under.
inline constexpr int32_t kPoiShowCollectionKind = 13;
inline constexpr char kPoiShowCollectionName[] = "map_poi";
inline constexpr char kPoiShowCollectionKey[] = "show_collection";
inline constexpr int32_t kPoiShowRegistryKind = 2;
// More pending records than this ask for a flush.
inline constexpr size_t kPoiFlushThreshold = 9;
// Most records that wait for a flush.
inline constexpr size_t kPoiMaxPendingRecords = 500;
// POI type of label exposures; reference id of a label without ids.
inline constexpr int16_t kPoiExposureType = 11;
inline constexpr char kPoiDefaultReferenceId[] = "QXT100000";
// Engine parameters: integer zoom level (integer table), page code (tagged
// values).
inline constexpr int32_t kPoiIntZoomLevel = 39;
inline constexpr int32_t kPoiTaggedPageCode = 31;
inline constexpr int64_t kPoiMicrosPerMilli = 1000;
// Geographic codes are asked in 1/1,000,000 degree.
inline constexpr double kPoiMicroDegrees = 1000000.0;

class PoiExposureRecord : public UsageRecord {
 public:
  PoiExposureRecord() = default;
  ~PoiExposureRecord() override = default;

  // Fills the record from `label` (null: every field reset) at `nowMs`,
  // with the engine values of `view` when there is one.
  void Fill(const BaseLabelItem* label, const UsageRecordView* view, int64_t nowMs);
  // Writes the record's members into `object`.
  void serialize(qtk::dyobj::Dyobj& object, const UsageRecordView* view) const;

  uint8_t zoom = 0;
  uint8_t state = 0;
  int16_t poiType = 0;
  int32_t subtype = 0;
  int32_t styleA = 0;
  int32_t styleB = 0;
  int64_t timestamp = 0;
  std::string pageCode;
  std::string poiId;
  std::string referenceId;
  std::string extendParam;
};

class PoiShowCollection : public UsageRecordSource {
 public:
  // `view` (may be null) outlives the collection. Time stamps are the
  // application's wall clock.
  explicit PoiShowCollection(const UsageRecordView* view);
  ~PoiShowCollection() override;
  PoiShowCollection(const PoiShowCollection&) = delete;
  PoiShowCollection& operator=(const PoiShowCollection&) = delete;

  // Installs on `label` a state-change callback bound to the collection (a
  // callback that outlives the collection does nothing).
  void Watch(BaseLabelItem* label);
  // A label's display state changed: a record when it became shown.
  void OnLabelStateChanged(const BaseLabelItem* label, int32_t oldState, int32_t newState);

  bool needsFlush() const override;
  void flush(UsageRecordWriter* writer, const UsageRecordOptions& options,
             const std::vector<UsageRecordArea>& areas) override;

  size_t PendingCount() const { return m_pending.size(); }
  const PoiExposureRecord* PendingAt(size_t index) const {
    return index < m_pending.size() ? m_pending[index].get() : nullptr;
  }

 private:
  const UsageRecordView* m_view;
  std::vector<std::unique_ptr<PoiExposureRecord>> m_pending;
  std::vector<size_t> m_selected;
  bool m_capLogged = false;
  // Callbacks installed by Watch hold it weakly.
  std::shared_ptr<PoiShowCollection*> m_token;
};

}  // namespace veld
