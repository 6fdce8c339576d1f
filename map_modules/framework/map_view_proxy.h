// The host's proxy of a map view and the view's side of it, which forwards
// view events to the host proxy.
#pragma once

#include "map_modules/framework/map_thread_message_proxy.h"

namespace veld {

class CMapView;
struct MapViewInitParam;

class IMapViewProxy {
 public:
  virtual ~IMapViewProxy() {}
  // The view finished its initialisation with these parameters.
  virtual void onInitParam(const MapViewInitParam& /*param*/) {}
};

class MapViewProxyImpl {
 public:
  explicit MapViewProxyImpl(CMapView* view) : m_view(view) {}
  ~MapViewProxyImpl() { VELD_LOGI("lifecycle", "[this=%p]~MapViewProxyImpl", this); }
  MapViewProxyImpl(const MapViewProxyImpl&) = delete;
  MapViewProxyImpl& operator=(const MapViewProxyImpl&) = delete;

  void setProxy(IMapViewProxy* proxy) { m_proxy = proxy; }
  IMapViewProxy* getProxy() const { return m_proxy; }
  // Stops forwarding (the view is going away).
  void shutdown() { m_proxy = nullptr; }
  CMapView* getView() const { return m_view; }

 private:
  CMapView* m_view;
  IMapViewProxy* m_proxy = nullptr;
};

}  // namespace veld
