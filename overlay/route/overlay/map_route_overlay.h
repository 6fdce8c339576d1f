// The route overlay (overlay type 16): draws the navigation route a host
// hands over as a data buffer (binary, JSON) or a structured record with a
// table of line looks. The overlay parses the route, accumulates its
// distances and car-flagged points over appended pieces, has it cut into
// route line items and arrow items, hands its road names to the label
// engine and moves the passed part with the car. The work is done by the
// companion object MapRouteOverlayInnerImpl that the overlay owns.
//
// Threads: the overlay's operations come from the host (through the proxy)
// and from the logic frame. Every public operation, the frame's Layout
// included, holds the overlay's re-entrant lock when the overlay was
// created thread-safe, so a host's car position or select change never
// meets a layout half-way; the items created by the overlay lock the same
// mutex.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "overlay/line/map_polyline_overlay.h"
#include "overlay/route/cut/map_route_cutter.h"
#include "overlay/route/cut/map_route_highlight_scene.h"
#include "overlay/route/cut/map_route_names.h"
#include "overlay/route/cut/map_route_overlay_param.h"
#include "overlay/route/overlay/status_gradient_color.h"
#include "render/base/ref_counted.h"

namespace veld {

class CMapRouteOverLayParser;
class MapRouteOverlay;
class MapRouteOverlayItem;
struct MapRouteOverlayData;

// The point `ratio` of the way from point `from` to point `to` of the
// group's 2D (or 3D) points; false without a group or for an index outside
// its points.
bool RouteNameGroupPointAt(const NaviRouteNameGroup* group, bool is3D, int32_t from, int32_t to, float ratio, float& x,
                           float& y);

// Accepted by addRouteItem and not read.
struct RouteGradientParam {};

// The companion object: the accumulated route state and the route
// building. Its operations run inside the overlay's (which hold the lock).
class MapRouteOverlayInnerImpl : public vitrel::RefCounted, public RouteCutColoring {
 public:
  MapRouteOverlayInnerImpl(MapRouteOverlay* overlay, bool holdView, float& start3DDist, float& start2DDist);
  ~MapRouteOverlayInnerImpl() override;
  MapRouteOverlayInnerImpl(const MapRouteOverlayInnerImpl&) = delete;
  MapRouteOverlayInnerImpl& operator=(const MapRouteOverlayInnerImpl&) = delete;

  // Route-name visibility (run by the overlay's visibility setter).
  virtual void setRouteNameVisible(bool visible);

  // Accumulation, then the items (3D colour, colour, highlight or traffic
  // route) and the road names.
  void buildRoute(const CMapRouteOverLayParser& parser, MapRouteScene scene, const RouteOverlayParam* params,
                  int32_t paramNum, int32_t select, const uint32_t* nPassedColor);
  // Distances and car-flagged points of a parsed piece: appended for update
  // type 1, else they start again.
  void accumulate(const CMapRouteOverLayParser& parser);

  void setCar2DPosition(uint32_t index, float ratio);
  void setCar3DPosition(uint32_t index, float ratio);

  void setHighlightType(int32_t type) { m_highlightType = type; }
  int32_t highlightType() const { return m_highlightType; }
  void setHighlightParam(const int32_t colors[5]);
  const RouteHighlightState& highlight() const { return m_highlight; }

  MapRouteNames& names() { return m_names; }
  RouteItemRegistry& registry() { return m_registry; }

  // --- the accumulated state
  const std::vector<float>& distances2D() const { return m_dist2D; }
  const std::vector<float>& distances3D() const { return m_dist3D; }
  const std::vector<int32_t>& flagged2D() const { return m_flagged2D; }
  const std::vector<int32_t>& flagged3D() const { return m_flagged3D; }

  // --- colour work of the route cutting
  void runStatuses(const RouteOverlayParam& look, int32_t count, std::vector<int32_t>& out) override;
  bool joinGradient(const RouteRunPoints& run, const RouteOverlayParam& previous, const RouteOverlayParam* join,
                    const RouteOverlayParam& look, RouteJoinGradient& out) override;
  void smoothItem(MapRouteOverlayItem& item, IMapView* view) override;

 private:
  // The car position shared by the 2D and 3D operations; `is3D` picks the
  // arrays and messages.
  void setCarPosition(uint32_t index, float ratio, bool is3D);

  MapRouteOverlay* m_overlay;
  float& m_start3DDist;
  float& m_start2DDist;
  int32_t m_highlightType = 0;
  RouteHighlightState m_highlight;
  std::vector<float> m_dist2D;  // _n2DPointCount entries
  std::vector<float> m_dist3D;  // _n3DPointCount entries
  std::vector<int32_t> m_flagged2D;
  std::vector<int32_t> m_flagged3D;
  GradientColorOperator m_gradient;
  bool m_itemCreationFlag = false;
  RouteItemRegistry m_registry;
  MapRouteNames m_names;
};

class MapRouteOverlay : public MapPolylineOverlay {
 public:
  explicit MapRouteOverlay(bool threadSafe);
  ~MapRouteOverlay() override;

  // --- route operations
  // Parses the buffer of `bufType` (0 binary, 1 JSON; type 2 records come
  // through the typed entry below) and builds the route; true when the
  // route was taken. Refused (false, the reason logged as "route refused:
  // ..."): more than 40 looks, none, no buffer, or a buffer the parser
  // refuses; a refusal leaves the route shown as it is (even one of update
  // type 2).
  bool addRouteItem(MapRouteScene routeScene, const RouteOverlayParam* params, int32_t paramNum, int32_t select,
                    const uint8_t* pBufData, uint32_t bufDataSize, const uint32_t* nPassedColor, uint8_t bufType,
                    const RouteGradientParam* gradient);
  // The structured record (buffer type 2) in memory; the same answer.
  bool addRouteItem(MapRouteScene routeScene, const RouteOverlayParam* params, int32_t paramNum, int32_t select,
                    const MapRouteOverlayData& data, const uint32_t* nPassedColor, const RouteGradientParam* gradient);
  void setCar2DPosition(uint32_t index, float ratio);
  void setCar3DPosition(uint32_t index, float ratio);
  void addRouteName();
  void removeRouteName(IMapView* view);
  void setLineWidthScale(float scale);
  // Nothing unless both widths are at least 1.
  void setLine2DWidth(int32_t line, int32_t border);
  // The arrow items (tag 7) only.
  void setShowArrow(bool show);
  // No effect.
  void setArrow3DTexture(int32_t texture);
  // The items tagged with the look's key take its colours, textures,
  // texture layouts and cover flags again.
  void setRouteItemParam(const RouteOverlayParam& param);
  void setHighlightType(int32_t type);
  void setHighlightParam(const int32_t colors[5]);
  void setSelectStatus(bool selected);
  void setShowNaviRouteNameCountMap(const std::unordered_map<int32_t, int32_t>& counts);
  void setArrowFlow(bool flow);
  // Every route line item lets go of its GPU buffers.
  void clearVbo(IMapView* view);

  // --- polyline-overlay operations it replaces
  void Layout(vitrel::LayoutParameter* layout) override;
  void setVisible(bool visible) override;
  bool addItemInner(const MapOverlayItemWrap& item) override;
  void addItem(const std::vector<MapOverlayItemWrap>& items) override;
  using MapPolylineOverlay::addItem;
  void clearAll() override;
  void setMapView(IMapView* view) override;
  void setRenderMode(int32_t mode) override;
  void set3DSplitPosition(float position) override;
  void set2DSplitPosition(float position) override;
  // Every route line item takes the sizes (rounded, at least 0) as its
  // line and border widths; the stored sizes stay.
  void applyLineSizes(double first, double second) override;

  MapRouteOverlayInnerImpl* inner() const { return m_inner.Get(); }
  // The car's greyed-position lines (level 16) are off unless switched on.
  static void SetDebugLog(bool on);
  static bool IsDebugLog();
  // The route line items of the overlay, in list order (the lock held).
  std::vector<MapRouteOverlayItem*> routeItems() const;
  void setStartDistances(float start2D, float start3D) {
    m_start2DDist = start2D;
    m_start3DDist = start3D;
  }

 private:
  // Steps after the parse: clear on type 2, build, names.
  void buildParsed(const CMapRouteOverLayParser& parser, MapRouteScene routeScene, const RouteOverlayParam* params,
                   int32_t paramNum, int32_t select, const uint32_t* nPassedColor);
  // Logs the entry lines; false when the call is to do nothing.
  bool acceptCall(MapRouteScene routeScene, const RouteOverlayParam* params, int32_t paramNum, int32_t select,
                  const void* data, uint32_t size, const uint32_t* nPassedColor, uint8_t bufType);

  vitrel::SmartPtr<MapRouteOverlayInnerImpl> m_inner;
};

}  // namespace veld
