// The host's proxy of a map view and the view's side of it, which forwards
// view events to the host proxy.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view_framework/binders/orvo_binder_events.h"
#include "qtk/refcount.h"

class COrvoSrvStyleBase;

namespace vitrel {
class Variants;
}  // namespace vitrel
namespace style_cloud {
struct MapCloudResourceRequestParam;
}  // namespace style_cloud

namespace veld {

class IMapViewOwner;
struct MapViewInitParam;

// One POI of a click.
struct MapClickPoi {
  std::string id;
  std::string name;
  double x = 0.0;
  double y = 0.0;
  // The tapped POI's kind and its extend information (for smart-map POIs
  // the JSON text of its styles, properties, events and keys).
  int32_t poiType = 0;
  int32_t subType = 0;
  int32_t mainKey = 0;
  int32_t subKey = 0;
  std::string extendInfo;
};

// Kinds of a click result: the number of values of its message.
inline constexpr int32_t kMapClickBlank = 4;
inline constexpr int32_t kMapClickOverlay = 17;
inline constexpr int32_t kMapClickPois = 24;

// What a click on the map hit.
struct MapClickResult {
  int32_t kind = 0;
  // The clicked point of a blank-map click.
  double x = 0.0;
  double y = 0.0;
  // The POIs of a POI click.
  std::vector<MapClickPoi> pois;
  // The message's values, in order (shared by every observer).
  qtk::shared_ptr<vitrel::Variants> values;
};

// The indoor building a view reports.
struct MapIndoorBuilding {
  std::string name;
  std::string id;
  std::string floorName;
  float value1 = 0.0f;
  std::string text4;
  std::string text5;
  std::vector<int32_t> floors;
  std::vector<std::string> floorNames;
  std::vector<std::string> floorAliases;
  std::vector<int32_t> floorIds;
  float value2 = 0.0f;
};

// Indoor activity of a view; only type 2 (building activity) carries a
// building, which may still be missing.
inline constexpr int32_t kMapIndoorBuildingActivity = 2;
struct MapIndoorEvent {
  int32_t type = 0;
  const MapIndoorBuilding* building = nullptr;
};

// The host side of a view. Every operation has a default that does nothing
// and answers false.
class IMapViewProxy {
 public:
  virtual ~IMapViewProxy() {}
  // The view finished its initialisation with these parameters.
  virtual void onInitParam(const MapViewInitParam& /*param*/) {}

  // Glyph rasters and glyph widths of `count` UTF-16 units, written to
  // `out`; false: none.
  virtual bool requireCharBitmap(int32_t /*engineId*/, const uint16_t* /*chars*/, int32_t /*count*/,
                                 int32_t /*fontSize*/, std::vector<uint8_t>* /*out*/) {
    return false;
  }
  virtual bool requireCharsWidths(int32_t /*engineId*/, const uint16_t* /*chars*/, int32_t /*count*/,
                                  int32_t /*fontSize*/, std::vector<uint8_t>* /*out*/) {
    return false;
  }
  // The named resource of the host, written to `out`; false: none.
  virtual bool requireMapResource(int32_t /*engineId*/, const char* /*name*/, std::vector<uint8_t>* /*out*/) {
    return false;
  }
  virtual void cancelRequireMapData(int32_t /*engineId*/, const char* /*key*/) {}
  // View events.
  virtual void onMapClick(int32_t /*engineId*/, const MapClickResult& /*result*/) {}
  virtual void onMapRender(int32_t /*engineId*/, int32_t /*stage*/) {}
  virtual void onIndoorActivity(int32_t /*engineId*/, const MapIndoorEvent& /*event*/) {}
  // The map core's two host operations, passed on unchanged.
  virtual void onProxyNotify(int32_t /*engineId*/, int32_t /*first*/, int32_t /*second*/) {}
  virtual void onProxyRequest(int32_t /*engineId*/, int64_t /*a*/, int64_t /*b*/, int64_t /*c*/, int64_t /*d*/) {}
  // A cloud bundle the view's style asks the host to download; the host
  // answers later with a cloud-resource message.
  virtual void requireCloudResource(int32_t /*engineId*/, const style_cloud::MapCloudResourceRequestParam& /*param*/) {}
  // A theme resource request of the view got no answer in time.
  virtual void onThemeResourceTimeout(int32_t /*engineId*/, const std::string& /*themeId*/, int32_t /*requestId*/) {}
};

// The view's proxy: answers the style and resource requests of the engine's
// own kinds through the view's style service and passes the rest, unchanged,
// to the host proxy (the delegate) the application layer installs. Without
// a delegate, view or style service the requests answer nothing.
class MapViewProxyImpl : public IMapCoreProxySink {
 public:
  explicit MapViewProxyImpl(IMapViewOwner* view) : m_view(view) {}
  ~MapViewProxyImpl() override { VELD_LOGI("lifecycle", "[this=%p]~MapViewProxyImpl", this); }
  MapViewProxyImpl(const MapViewProxyImpl&) = delete;
  MapViewProxyImpl& operator=(const MapViewProxyImpl&) = delete;

  void setProxy(IMapViewProxy* proxy) { m_proxy = proxy; }
  void setDelegate(IMapViewProxy* delegate) { m_proxy = delegate; }
  IMapViewProxy* getProxy() const { return m_proxy; }
  // Stops forwarding (the view is going away); later requests are ignored.
  void shutdown() {
    m_proxy = nullptr;
    m_shutdown = true;
  }
  IMapViewOwner* getView() const { return m_view; }
  int32_t engineId() const;

  // ---- IMapCoreProxySink ----
  void hostNotify(int32_t engineId, int32_t first, int32_t second) override;
  void hostRequest(int32_t engineId, int64_t a, int64_t b, int64_t c, int64_t d) override;
  // Kind 0 goes to the delegate, kind 1 to the style service's model
  // loader, kind 2 to its icon loader; other kinds answer nothing.
  bool requireMapResource(const MapResourceRequest& request, std::vector<uint8_t>* out, int32_t* status) override;
  // Source 1: the style service loads the named style file (the style of
  // the view's map mode state without a name); source 2: it checks the
  // named icon set. Others, or no style service: false.
  bool requireStyle(int32_t source, const char* name) override;
  void requireStyleData(const maco::RequireStyleParam& param) override;
  void requireMapRender(int32_t reason) override;

  // Logs the channel; behaviour logs do not go through the proxy.
  void onSendBehaviorLog(int32_t engineId, int32_t channel);
  // A frame-rate request while the view is valid (not shut down, with its
  // framework).
  // The view's FPS controller takes it for its next decision; the proxy
  // keeps the last accepted rate and the count.
  void addFpsRequest(int32_t reason, int32_t rate);
  int32_t getFpsRequestCount() const { return m_fpsRequests; }
  int32_t getLastFpsRate() const { return m_lastFpsRate; }

 private:
  COrvoSrvStyleBase* styleService() const;

  IMapViewOwner* m_view;
  IMapViewProxy* m_proxy = nullptr;
  bool m_shutdown = false;
  int32_t m_fpsRequests = 0;
  int32_t m_lastFpsRate = 0;
};

}  // namespace veld
