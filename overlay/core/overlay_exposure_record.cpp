/*
 * Queues records of drawn overlay items, filters them by screen position and passes on the visible
 * ones. fillExposureRecord copies what it needs from the item and the view, and addRecord takes
 * ownership of the result. flush and commitNotes both run selectVisible and then empty the queue,
 * so a record goes out at most once; flush passes whole records to the stored sender, commitNotes
 * writes them as JSON through its caller's callback. A separate table, keyed by view and kind,
 * finds the tracker or another source. The table has its own mutex, but the queue is used without
 * a lock, so callers must serialise calls on one tracker.
 */
#include "overlay/core/overlay_exposure_record.h"

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

// "%.1f" of `value`, cut to five characters.
std::string OneDecimal(float value) {
  // Room for five characters and the terminator; snprintf drops the rest, so 17.26 gives "17.3"
  // but 1234.5 gives "1234.".
  char text[6];
  snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return text;
}

// One registered channel: its source, and the overlay tracker when the
// channel is the overlays' one.
struct TrackingChannel {
  ExposureItemSource* source = nullptr;
  // Same object as source, kept under its own type so that FindOverlayChannel needs no cast. Null
  // for channels added through RegisterChannel.
  OverlayExposureTracker* overlays = nullptr;
};
using ChannelKey = std::pair<IMapView*, int32_t>;

// Guards the table and the pointers in it, not the objects they point to. Hold it for as long as
// the reference from Channels() is in use.
std::mutex g_channelsMutex;
std::map<ChannelKey, TrackingChannel>& Channels() {
  // Never destroyed: views may unregister during static destruction.
  static auto* channels = new std::map<ChannelKey, TrackingChannel>();
  return *channels;
}

// Under g_channelsMutex. False when the table is full.
bool PutChannel(IMapView* view, int32_t kind, const TrackingChannel& channel) {
  std::map<ChannelKey, TrackingChannel>& table = Channels();
  const ChannelKey key{view, kind};
  // A null source means removal, and that succeeds even if the key was not there.
  if (channel.source == nullptr) {
    table.erase(key);
    return true;
  }
  auto it = table.find(key);
  // The limit stops new keys only; an existing channel can still be replaced when the table is
  // full.
  if (it == table.end() && table.size() >= BehaviourTracker::kMaxChannels) return false;
  table[key] = channel;
  return true;
}

// Edges count as inside, so a point lying exactly on the border of an exclusion is hidden.
bool Inside(const OverlayExposureTracker::Rect& r, float x, float y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace

OverlayExposureRecord::~OverlayExposureRecord() = default;

void OverlayExposureRecord::toJson(qtk::dyobj::Dyobj& out, const ExposureJsonContext& context) const {
  AdcodeStatus status;
  // Without a positive position or a lookup, the codes below keep the defaults of AdcodeStatus.
  if (position.x > 0.0 && position.y > 0.0 && context.adcodeLookup) {
    double lon = 0.0, lat = 0.0;
    Pixel20ToLonLat(position.x, position.y, false, lon, lat);
    status.count = 4;
    // The lookup takes whole millionths of a degree, and the cast cuts toward zero: 116.3974289
    // becomes 116397428.
    context.adcodeLookup(static_cast<int64_t>(lon * 1000000.0), static_cast<int64_t>(lat * 1000000.0), &status);
  }
  const std::string zoomText = OneDecimal(zoom);
  const std::string pitchText = OneDecimal(pitch);
  out.SetMember("function", functionCode);
  out.SetMember("entitytype", int64_t{0});
  out.SetMember("zoomer", zoomText);
  out.SetMember("scale", zoomText);
  out.SetMember("pitch", pitchText);
  out.SetMember("tilt", pitchText);
  out.SetMember("featureCode", std::string("Overlay_") + featureName);
  out.SetMember("itemid", static_cast<int64_t>(itemId));
  out.SetMember("regionCode", static_cast<int64_t>(status.entries[0].country));
  out.SetMember("cityAdCode", static_cast<int64_t>(status.entries[0].city));
  out.SetMember("adCode", static_cast<int64_t>(status.entries[0].district));
}

void fillExposureRecord(OverlayExposureRecord* record, const MapBaseOverlayItem* item, IMapView* view,
                        const std::shared_ptr<ItemExposureState>& state) {
  if (record == nullptr || item == nullptr) return;
  IMapViewPosture* posture = view ? view->getPosture() : nullptr;
  // With no view or posture, zoom and pitch keep the values the record already had.
  if (posture != nullptr) {
    record->zoom = posture->getZoomLevel();
    record->pitch = posture->getCameraPitch();
  }
  record->itemId = item->getGuid();
  item->getPosition(record->position, kOverlayCoordWorld20, false);
  // The posture is fetched at each call, so the visibility test uses the camera at flush time, not
  // at record time. The view is held as a bare pointer and must outlive the queued record.
  record->screenPoint = [view](double x, double y, double z, float* sx, float* sy) {
    IMapViewPosture* p = view ? view->getPosture() : nullptr;
    return p != nullptr && p->worldToScreen(x, y, z, *sx, *sy);
  };
  record->functionCode = item->getTrackCode();
  // Shared with the item's side, so that selectVisible can reset it if the record is dropped.
  record->exposureState = state;
  MapBaseOverlay* owner = item->getOwner();
  record->featureName = owner ? owner->getTrackingString() : std::string();
}

OverlayExposureTracker::~OverlayExposureTracker() = default;

bool OverlayExposureTracker::addRecord(std::unique_ptr<OverlayExposureRecord> record) {
  // A refused record is destroyed here, because the parameter owns it.
  if (!record || m_pending.size() >= kMaxPendingRecords) return false;
  m_pending.push_back(std::move(record));
  return true;
}

// Fills m_visible with bare pointers into m_pending, in queue order. They are valid only until
// m_pending changes.
void OverlayExposureTracker::selectVisible(const Rect& viewport, const std::vector<Rect>& exclusions) {
  m_visible.clear();
  for (const auto& record : m_pending) {
    bool visible = true;
    // Records that need no screen check pass whatever the viewport and the exclusions are.
    if (record->needsScreenCheck()) {
      float sx = 0.0f, sy = 0.0f;
      const Coord3D<double>& p = record->position;
      // A missing projection callback or a failed projection counts as not visible, just like a
      // point outside the viewport.
      visible = record->screenPoint && record->screenPoint(p.x, p.y, p.z, &sx, &sy) && Inside(viewport, sx, sy);
      for (size_t i = 0; visible && i < exclusions.size(); ++i)
        if (Inside(exclusions[i], sx, sy)) visible = false;
    }
    if (visible) {
      m_visible.push_back(record.get());
    } else if (record->exposureState) {
      // The item reports again the next time it is drawn.
      record->exposureState->lastFrame = -1;
      record->exposureState->reported = false;
    }
  }
}

// Returns how many records went to the sender: 0 if nothing was queued, nothing was visible or no
// sender is set. The queue is emptied in each case.
int32_t OverlayExposureTracker::flush(int32_t reason, const Rect& viewport, const std::vector<Rect>& exclusions) {
  if (m_pending.empty()) return 0;
  selectVisible(viewport, exclusions);
  int32_t sent = 0;
  if (!m_visible.empty() && m_sender) {
    m_sender(m_channelName, m_visible, reason);
    sent = static_cast<int32_t>(m_visible.size());
  }
  // Pointers go before the records they refer to. The sender must not keep them, since the next
  // line destroys the records.
  m_visible.clear();
  m_pending.clear();
  return sent;
}

void OverlayExposureTracker::commitNotes(const ScreenRect& viewport, const std::vector<ScreenRect>& exclusions,
                                         const Send& send) {
  if (m_pending.empty()) return;
  const auto rectOf = [](const ScreenRect& r) {
    Rect out;
    out.left = r.left;
    out.top = r.top;
    out.right = r.right;
    out.bottom = r.bottom;
    return out;
  };
  std::vector<Rect> excluded;
  excluded.reserve(exclusions.size());
  for (const ScreenRect& r : exclusions) excluded.push_back(rectOf(r));
  ExposureJsonContext context;
  // With no installed source the lookup stays empty, and toJson writes default codes.
  if (TrackAdcodeSource* codes = TrackAdcodeSource::Installed()) {
    context.adcodeLookup = [codes](int64_t longitudeE6, int64_t latitudeE6, AdcodeStatus* out) {
      AdcodePoint point;
      // Fits in 32 bits: 180 degrees is 180000000 in these units.
      point.longitude = static_cast<int32_t>(longitudeE6);
      point.latitude = static_cast<int32_t>(latitudeE6);
      codes->getAdmincodes(point, out);
    };
  }
  selectVisible(rectOf(viewport), excluded);
  if (!m_visible.empty() && send) {
    const std::vector<const OverlayExposureRecord*>& records = m_visible;
    // The writer refers to locals and to m_visible, so send must finish using it before it
    // returns.
    send(records.size(),
         [&records, &context](size_t i, qtk::dyobj::Dyobj& object) { records[i]->toJson(object, context); });
  }
  m_visible.clear();
  m_pending.clear();
}

// Passing a null tracker removes the view's overlay channel.
void BehaviourTracker::RegisterOverlayChannel(IMapView* view, OverlayExposureTracker* tracker) {
  std::lock_guard<std::mutex> lock(g_channelsMutex);
  TrackingChannel channel;
  channel.source = tracker;
  channel.overlays = tracker;
  PutChannel(view, kKindOverlays, channel);
}

OverlayExposureTracker* BehaviourTracker::FindOverlayChannel(IMapView* view) {
  std::lock_guard<std::mutex> lock(g_channelsMutex);
  auto it = Channels().find(ChannelKey{view, kKindOverlays});
  return it == Channels().end() ? nullptr : it->second.overlays;
}

bool BehaviourTracker::RegisterChannel(IMapView* view, int32_t kind, ExposureItemSource* source) {
  // The overlay kind is refused because its entry must also carry the tracker pointer, which only
  // RegisterOverlayChannel sets.
  if (view == nullptr || kind == kKindOverlays || kind < 0) return false;
  std::lock_guard<std::mutex> lock(g_channelsMutex);
  TrackingChannel channel;
  channel.source = source;
  return PutChannel(view, kind, channel);
}

ExposureItemSource* BehaviourTracker::FindChannel(IMapView* view, int32_t kind) {
  std::lock_guard<std::mutex> lock(g_channelsMutex);
  auto it = Channels().find(ChannelKey{view, kind});
  return it == Channels().end() ? nullptr : it->second.source;
}

void BehaviourTracker::UnregisterView(IMapView* view) {
  std::lock_guard<std::mutex> lock(g_channelsMutex);
  std::map<ChannelKey, TrackingChannel>& table = Channels();
  // Keys sort by view first and kind second, so the range from the lowest to the highest kind
  // covers exactly this view's channels.
  table.erase(table.lower_bound(ChannelKey{view, INT32_MIN}), table.upper_bound(ChannelKey{view, INT32_MAX}));
}

size_t BehaviourTracker::GetChannelCount() {
  std::lock_guard<std::mutex> lock(g_channelsMutex);
  return Channels().size();
}

}  // namespace veld
