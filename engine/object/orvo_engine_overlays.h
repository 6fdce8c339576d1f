// OrvoEngineOverlays: the overlay pieces of one engine object and what it
// makes on its view with them: the SDK overlay engine's GL overlay
// container, the vector layer styles of the host's third-layer style
// document, the overlay managers of the views by engine id, overlay
// wrappers and textures for overlays, the registry of named engine overlays, the tile keys and tile items of the
// SDK style layer, and the screen-shot reader.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay_container.h"
#include "engine/object/orvo_engine_container_owner.h"
#include "engine/object/orvo_engine_poi_features.h"
#include "engine/object/orvo_engine_tile_labels.h"
#include "engine/orvo_engine_interfaces.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

class OrvoEngineViewBinding;

namespace veld {
class CMapOverlaysOperatorImpl;
class HostSceneDraw;
class MapOverlayProxy;
}  // namespace veld

class OrvoEngineOverlays {
 public:
  // `owner` is the engine object the GL overlay container belongs to; views
  // are looked up through `binding`. Both outlive this part.
  OrvoEngineOverlays(IOrvoEngine* owner, const OrvoEngineViewBinding& binding);
  ~OrvoEngineOverlays();
  OrvoEngineOverlays(const OrvoEngineOverlays&) = delete;
  OrvoEngineOverlays& operator=(const OrvoEngineOverlays&) = delete;

  // The overlay part of the engine's destruction: frees the screen-shot
  // reader's GL object, deletes the GL overlay container and the style
  // holder, ends the tile label loaders (labels and POI features) and
  // empties the overlay manager cache.
  void release();

  // Null after `release`.
  GLOverlayContainer* getGlOverlayContainer() { return m_glOverlayContainer.get(); }
  orvo_common::VectorLayerStyleStore* getCustomLayerStyleHolder() { return m_vectorLayerStyles.get(); }
  void setCustomThirdLayerStyle(const char* style, int32_t length);

  // ---- overlays and textures on the view of an engine id ----
  orvo_app::OverlayWrapper* createOverlay(int32_t engineId, int32_t overlayType);
  bool createTextureFromImage(int32_t engineId, const std::shared_ptr<orvo_app::IDecodedImage>& image,
                              int32_t* textureId, bool flag);
  // Makes the texture of `record` under its id in the texture cache of
  // this engine's own view; false without a view or when the cache refuses
  // it (an id already in use keeps its texture).
  bool registerTexture(const EngineTextureRecord& record);
  // The cached overlay manager of the view, made on first use.
  orvo_app::OverlayFacade* getGlOverlayMgrPtr(int32_t engineId);
  // The host's drawing inside the 3D scene of the view of `engineId`
  // (overlay/core/render/map_host_scene_overlay.h): the first drawing adds the
  // view's host-scene overlay, a later one replaces it, null takes the
  // overlay off (waiting for a drawing under way; a drawing must not call
  // this). False, with nothing changed, for a drawing on an engine id
  // without a view.
  bool setHostSceneDraw(int32_t engineId, std::function<void()> draw);

  // ---- named overlays, tile keys and tile items ----
  // Arrows added by name go into the registry; removing all removes the
  // arrows only. Tile keys are decoded from the view's tile list; tile
  // items are the labels of the loaded tiles among the keys (the others are
  // loaded for a later call), valid until the next call.
  std::string addNativeOverlay(int32_t engineId);
  bool updateNativeArrowOverlay(int32_t engineId, const std::string& name, const OrvoArrowOverlayOptions* parameters);
  void removeNativeOverlay(int32_t engineId, const std::string& name);
  void removeNativeAllOverlay(int32_t engineId);
  void clearNativeOverlays(int32_t engineId);
  // The SDK overlay engine's own polylines on this engine's view: a new
  // named polyline overlay (empty without a view) and its parameters (false
  // for a name that is not a polyline).
  std::string addPolylineOverlay();
  bool updatePolylineOverlay(const std::string& name, const EnginePolylineParams& params);
  bool getCurTileIds(std::vector<uint64_t>* keys, int32_t mode);
  void getTileItems(std::vector<const OrvoTileItem*>* items, const std::vector<uint64_t>& keys);
  void getCurrentTileItems(int32_t engineId, std::vector<const OrvoTileItem*>* items);
  void queryTileLabels(const std::vector<uint64_t>& keys, orvo_common::TileLabelList* labels) {
    m_tileLabels.queryTileLabels(keys, labels);
  }
  // The POI features of the loaded tiles among `keys`, for the one thread
  // that draws the SDK sprites.
  bool queryPoiFeatures(PoiFeatureList* out, const std::vector<uint64_t>& keys) {
    return m_poiFeatures.query(out, keys);
  }

  // Reads the rectangle of the current surface; all zeros when nothing
  // could be read.
  OrvoScreenShot getScreenShot(double x, double y, double width, double height);
  // The same read straight into the memory `sink` gives (no buffer of its
  // own, no copy); the record's pixels stay null.
  OrvoScreenShot getScreenShotInto(double x, double y, double width, double height, IOrvoScreenShotSink* sink);

 private:
  // The pixel rectangle of a host's request: every value a finite,
  // non-negative 32-bit pixel position, the size positive, the pixel block
  // within the record's 32-bit size. False for anything else.
  struct ShotRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bytes = 0;
  };
  static bool ShotRectOf(double x, double y, double width, double height, ShotRect* out);

  // An entry of the named-overlay registry.
  struct NamedOverlay {
    std::string name;
    orvo_app::OverlayWrapper* overlay = nullptr;
  };

  // Deletes every facade of the overlay manager cache and empties it.
  void clearOverlayManagerCache();

  // A view's host-scene overlay and the facet it was added to.
  struct HostScene {
    std::shared_ptr<veld::HostSceneDraw> draw;
    vitrel::SmartPtr<veld::MapOverlayProxy> overlay;
    vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> facet;
  };

  const OrvoEngineViewBinding& m_binding;
  // What the GL overlay container reads of the engine; made before it.
  OrvoEngineContainerOwner m_containerOwner;
  std::unique_ptr<GLOverlayContainer> m_glOverlayContainer;
  std::unique_ptr<orvo_common::VectorLayerStyleStore> m_vectorLayerStyles;
  GLScreenShotReader m_screenShotReader;
  OrvoEngineTileLabels m_tileLabels;
  OrvoEnginePoiFeatures m_poiFeatures;
  qtk::Mutex m_overlayRegistryMutex;
  std::map<std::string, NamedOverlay> m_overlayRegistry;
  // Facades by engine id; the values are owned.
  std::map<int32_t, std::unique_ptr<orvo_app::OverlayFacade>> m_overlayManagerCache;
  qtk::Mutex m_hostScenesMutex;
  std::map<int32_t, HostScene> m_hostScenes;
};
