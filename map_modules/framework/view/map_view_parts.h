// The map view as its parts see it: the parts table, the metrics the view
// took at construction, and IMapViewOwner, the view that owns the parts.
//
// A part of the view (frame step, postures, resources, styling, selector,
// switches, collision services, smart map...) holds its view as an
// IMapViewOwner: the IMapView operations, the parts table and the per-view
// framework. The concrete view (CMapView, map_view.h) includes the parts'
// headers to own them; the parts' sources include this header and the
// headers of the parts they call, never the view's, so the view's files and
// its parts' files include one another one way.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/base_api/device_attr.h"
#include "map_modules/base_api/i_map_view.h"

class CZvOrvoFramework;
class CZvInnerMapEnv;
class CZvMapUserParameter;
class COrvoSrvStyleBase;
class CMapStyle;
namespace orvo_app {
class IAppStorage;
}  // namespace orvo_app

namespace veld {

class IRenderContext;
class MapViewPosting;
class MapViewFacetSet;
class MapViewFrameStep;
class MapViewPostures;
class MapViewResources;
class MapViewSetup;
class MapViewSwitches;
class MapViewViewportState;
class MapViewJsonAnimations;
class MapViewStyling;
class MapViewDeviceHooks;
class MapViewDiagnostics;
class MapViewConfigSide;
class MapViewObserverMgr;
class MapViewSelector;
class MapViewDeviceSide;
class MapViewFPSController;
class CMapPostureImpl;
class CMapPostureOperator;
class IMapViewDeviceLink;
class MapViewCanvasPair;
class FluencyStatistics;
class MapViewFluencyTracking;
class MapViewSmartController;
class IMapViewSmartSide;
class MapViewConfig;

// What a view takes from its init parameters and its device's attributes
// at construction.
struct MapViewMetrics {
  DeviceAttr deviceAttr;                     // the device attributes the view was created with
  float mapScale = 0.0f;                     // ComputeDpiMapScale of the init screen and the device
  float screenScale = 0.0f;                  // the device density
  float textScaleBase = 0.0f;                // the screen scale at construction
  float viewportDensity = 0.0f;              // the device's second density, for the viewport
  int32_t viewport[6] = {0, 0, 0, 0, 0, 0};  // x, y, width, height, screen width, screen height
};

// The parts a map view is cut into, by role. The view owns every part; the
// table refers to them and lives as long as the view.
struct MapViewParts {
  MapViewPosting& posting;  // posts to the device's executors (cancelable posts, view messages)
  MapViewFacetSet& facets;  // the facet table (peek, set: the device's overlay-texture facet)
  MapViewFrameStep& frameStep;
  MapViewPostures& postures;
  MapViewResources& resources;
  MapViewSetup& setup;
  MapViewSwitches& switches;
  MapViewViewportState& viewportState;
  MapViewJsonAnimations& jsonAnimations;  // the JSON animation creators, under their own lock
  // The style, the style service, the custom style path, the overlays'
  // theme and the themes and cloud resources.
  MapViewStyling& styling;
  // Device messages, the link to the device, the first-frame flags, the
  // background cache, lane avoid, the beginning of the view's destruction.
  MapViewDeviceHooks& deviceHooks;
  MapViewDiagnostics& diagnostics;  // what the dumps read of the view (map_view_diagnostics.h)
  MapViewConfigSide& config;        // what the configuration acts on (IMapConfigView)
  // Scales, viewport and device attributes of the view.
  const MapViewMetrics& metrics;
  IRenderContext* const& renderContext;                    // not owned
  const std::unique_ptr<MapViewObserverMgr>& observerMgr;  // null for a bare view
  const std::unique_ptr<MapViewSelector>& selector;        // null for a bare view
};

// The view that owns the parts: what a part reaches of it beyond IMapView.
class IMapViewOwner : public IMapView {
 public:
  ~IMapViewOwner() override {}
  // The parts table (lives as long as the view).
  virtual const MapViewParts& parts() const = 0;
  // The per-view framework (null for a bare view), no new reference.
  virtual CZvOrvoFramework* getFramework() const = 0;
  // The framework's inner environment (null without a framework).
  virtual CZvInnerMapEnv* getInnerMapEnv() const = 0;
  // The flags, stages and render hooks the render device drives.
  virtual MapViewDeviceSide& deviceSide() const = 0;

  // What most parts read of the others, without their headers (each the
  // named part's own getter).
  // The configuration's framework environment (MapViewConfigSide).
  virtual CZvMapUserParameter* getFrameworkEnv() const = 0;
  // The resources are made (MapViewResources::isReady).
  virtual bool isResourcesReady() const = 0;
  // The posture and its operator (MapViewPostures); null before set-up.
  virtual CMapPostureImpl* getMapPosture() const = 0;
  virtual CMapPostureOperator* getPostureOperator() const = 0;
  // The style service (MapViewStyling); null when none is bound.
  virtual COrvoSrvStyleBase* getStyleService() const = 0;
  // The style object the view binds (MapViewStyling); null before one is
  // bound.
  virtual CMapStyle* getMapStyle() const = 0;
  // The FPS controller (MapViewFrameStep); null for a bare view.
  virtual MapViewFPSController* getFPSController() const = 0;
  // The render device the view is attached to (MapViewDeviceHooks); null
  // when none.
  virtual IMapViewDeviceLink* getDeviceLink() const = 0;
  // The frame step's canvases (null before they are made) and the fluency
  // statistics of its fluency tracking (MapViewFrameStep).
  virtual MapViewCanvasPair* getCanvases() const = 0;
  virtual FluencyStatistics* getFluencyStatistics() = 0;
  // The frame step's fluency tracking (MapViewFrameStep).
  virtual MapViewFluencyTracking& getFluencyTracking() = 0;
  // The render device let the view render again after a pause
  // (MapViewDeviceHooks).
  virtual bool isRenderResumed() const = 0;
  // The smart-map service (null when the view has none), the store of its
  // tiled layers (null: not kept) and the view configuration (null before
  // it is made; MapViewResources).
  virtual MapViewSmartController* getSmartMap() const = 0;
  virtual orvo_app::IAppStorage* getSmartTileStore() const = 0;
  virtual MapViewConfig* getViewConfig() const = 0;
  // The same smart-map service as its touch side reads it (null when the
  // view has none).
  virtual IMapViewSmartSide* getSmartSide() const = 0;
  // Applies the map scale of a `width` x `height` viewport, computed
  // afresh when `recompute` (MapViewSetup::applyMapScale).
  virtual void applyMapScale(bool apply, bool recompute, int32_t width, int32_t height) = 0;
};

}  // namespace veld
