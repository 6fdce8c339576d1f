#include "labels/collector/poi_show_collection.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "app/app_clock.h"
#include "labels/collector/collector_log.h"
#include "qtk/dyobj.h"
#include "qtk/geo_converter.h"

namespace veld {

void PoiExposureRecord::Fill(const BaseLabelItem* label, const UsageRecordView* view, int64_t nowMs) {
  if (label == nullptr) {
    *this = PoiExposureRecord();
    return;
  }
  timestamp = nowMs;
  state = static_cast<uint8_t>(label->GetStyleDisplayState());
  LabelRecordInfo info;
  label->GetRecordInfo(&info);
  styleA = info.styleA;
  styleB = info.styleB;
  poiType = kPoiExposureType;
  subtype = info.subtype;
  label->GetPosition(&worldX, &worldY);
  if (!info.firstId.empty()) {
    referenceId = info.firstId;
  } else if (!info.secondId.empty()) {
    referenceId = info.secondId;
  } else {
    referenceId = kPoiDefaultReferenceId;
  }
  poiId = std::to_string(label->GetFeatureId());
  if (info.hasExtension) extendParam = info.extension;
  if (view != nullptr) {
    zoom = static_cast<uint8_t>(view->GetInt(kPoiIntZoomLevel));
    pageCode = view->GetText(kPoiTaggedPageCode);
  }
}

void PoiExposureRecord::serialize(qtk::dyobj::Dyobj& object, const UsageRecordView* view) const {
  object.SetMember("spm", std::string("orvo.") + pageCode + ".map_poi.show&click");
  object.SetMember("poiid", poiId);
  object.SetMember("zoomer", static_cast<int64_t>(zoom));
  object.SetMember("poitype", static_cast<int64_t>(poiType));
  object.SetMember("subtype", static_cast<int64_t>(subtype));
  object.SetMember("timestamp", timestamp);
  object.SetMember("style", std::to_string(styleA) + "-" + std::to_string(styleB));
  object.SetMember("state", static_cast<int64_t>(state));
  int32_t region = 0;
  int32_t city = 0;
  int32_t adCode = 0;
  if (view != nullptr) {
    double lon = 0.0;
    double lat = 0.0;
    Pixel20ToLonLat(worldX, worldY, false, lon, lat);
    const int64_t lonMicro = static_cast<int64_t>(llround(lon * kPoiMicroDegrees));
    const int64_t latMicro = static_cast<int64_t>(llround(lat * kPoiMicroDegrees));
    if (!view->GetAdminCodes(lonMicro, latMicro, &region, &city, &adCode)) {
      region = 0;
      city = 0;
      adCode = 0;
    }
  }
  object.SetMember("regionCode", static_cast<int64_t>(region));
  object.SetMember("cityAdCode", static_cast<int64_t>(city));
  object.SetMember("adCode", static_cast<int64_t>(adCode));
  object.SetMember("extend_param", extendParam);
}

PoiShowCollection::PoiShowCollection(const UsageRecordView* view)
    : UsageRecordSource(kPoiShowCollectionKind, kPoiShowCollectionName, kPoiShowCollectionKey),
      m_view(view),
      m_token(std::make_shared<PoiShowCollection*>(this)) {}

PoiShowCollection::~PoiShowCollection() = default;

void PoiShowCollection::Watch(BaseLabelItem* label) {
  if (label == nullptr) return;
  std::weak_ptr<PoiShowCollection*> token = m_token;
  label->state_change_callback = [token](BaseLabelItem* item, int32_t oldState, int32_t newState) {
    if (std::shared_ptr<PoiShowCollection*> owner = token.lock())
      (*owner)->OnLabelStateChanged(item, oldState, newState);
  };
}

void PoiShowCollection::OnLabelStateChanged(const BaseLabelItem* label, int32_t oldState, int32_t newState) {
  if (newState != kLabelDisplayStateShown || oldState == kLabelDisplayStateShown) return;
  auto record = std::make_unique<PoiExposureRecord>();
  record->Fill(label, m_view, orvo_app::AppWallClockMicros() / kPoiMicrosPerMilli);
  if (m_pending.size() >= kPoiMaxPendingRecords) {
    // Nobody flushed for a long time: the oldest record makes room.
    m_pending.erase(m_pending.begin());
    if (!m_capLogged) {
      m_capLogged = true;
      COLLECTOR_LOGW(kCollectorLogLabel, "[this=%p]poi exposure records over %zu, oldest dropped",
                     static_cast<void*>(this), kPoiMaxPendingRecords);
    }
  }
  m_pending.push_back(std::move(record));
}

bool PoiShowCollection::needsFlush() const { return m_pending.size() > kPoiFlushThreshold; }

void PoiShowCollection::flush(UsageRecordWriter* writer, const UsageRecordOptions& options,
                              const std::vector<UsageRecordArea>& areas) {
  // Without a writer the records stay pending: they are deleted only once
  // written.
  if (writer == nullptr) return;
  m_selected.clear();
  for (size_t i = 0; i < m_pending.size(); ++i) {
    float x = 0.0f;
    float y = 0.0f;
    if (!m_pending[i]->ScreenPosition(m_view, &x, &y)) continue;
    for (const UsageRecordArea& area : areas) {
      if (area.Contains(x, y)) {
        m_selected.push_back(i);
        break;
      }
    }
  }
  UsageRecordFieldMap fields;
  if (!m_selected.empty()) {
    fields["mapTime"] = std::to_string(options.time);
    fields["mapMode"] = std::to_string(options.mode);
    fields["mapState"] = std::to_string(options.state);
    qtk::dyobj::details::DyobjAllocator* allocator = qtk::dyobj::details::SimpleAllocator::Instance();
    qtk::dyobj::Dyobj batch(allocator);
    batch.SetKind(qtk::dyobj::kDyobjArray);
    for (size_t index : m_selected) {
      qtk::dyobj::Dyobj object(allocator);
      object.SetKind(qtk::dyobj::kDyobjObject);
      m_pending[index]->serialize(object, m_view);
      batch.Append(object);
      m_pending[index].reset();
    }
    std::string json;
    batch.ToJson(json, false);
    fields["SmartExposure"] = json;
  }
  if (!fields.empty()) writer->Write(GetName(), GetKey(), fields);
  m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), nullptr), m_pending.end());
  m_selected.clear();
}

}  // namespace veld
