// The per-map front of the SDK overlay engine for a map made through the
// SDK map-engine wrapper: it offers the container's operations, keeps the
// point kinds (and the other codes the wrapper draws itself) in a container
// of its own and everything else in the engine object's container, and runs
// the passes the wrapper and the overlay layer ask for. It embeds the POI
// sprites over the terrain and draws them after the containers' pass 3
// with the views of the wrapper's tile-provider manager.
//
// Threads: the dispatcher has no lock; each container's lock serialises
// the layer's calls with the passes the wrapper draws without the layer's
// mutex. The host's switches (sprites, contour lines, terrain) are atomic:
// the wrapper sets them from the host's calling thread while its frames
// read them on the render thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_terrain_heights.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_overlay_kinds_factory.h"
#include "OrvoCommon/gl_sky_box_overlay.h"
#include "OrvoCommon/gl_tile_sources.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/screen/gl_sprite_overlay.h"

// The terrain's tile provider (over the host's, the disk tile store and
// the map-texture manager) and the terrain's tile sources, both empty when
// the host gives no terrain provider.
struct TerrainProviderParts {
  std::shared_ptr<GLTileProvider> provider;
  std::shared_ptr<const TileSourceList> sources;
};
using TerrainProviderMaker = std::function<TerrainProviderParts()>;

class GLOverlayDispatcher {
 public:
  // `wrapper` owns the map (the own container's owner), `engineContainer`
  // is the engine object's container (may be null), `viewport` the
  // wrapper's viewport values; none is owned. `engine` is kept for the
  // auxiliary overlays; `tileProviderManager` (may be null: no sprites)
  // lists the views the sprites take their POIs from.
  GLOverlayDispatcher(OverlayContainerOwner* wrapper, void* engine, GLOverlayContainer* engineContainer,
                      SdkTileProviderManager* tileProviderManager, SdkViewportInterface* viewport);
  ~GLOverlayDispatcher();
  GLOverlayDispatcher(const GLOverlayDispatcher&) = delete;
  GLOverlayDispatcher& operator=(const GLOverlayDispatcher&) = delete;

  // Whether options of this type code live in the own container (false for
  // null options).
  static bool IsOwnContainerType(const GLOverlayOptions* options);

  // The container operations.
  bool Add(GLOverlayOptions* options, GLOverlay* overlay);
  // Own container, then the engine container.
  void Remove(GLOverlayOptions* options);
  // The own container's keys followed by the engine container's (the two
  // runs are not merged).
  std::vector<GLOverlayOptions*> Keys() const;
  std::vector<GLOverlayOptions*> SortedKeys();
  void MarkDirty();
  GLOverlay* Find(GLOverlayOptions* options) const;
  void SetListener(GLOverlayListener* listener);
  GLOverlayListener* GetListener() const;
  void SetAddObserver(GLOverlayAddObserver* observer);
  GLOverlayAddObserver* GetAddObserver() const;
  GLOverlayVectorStyle* GetStyleConfig();
  // The engine container's map context (null without one).
  GLOverlayMapContext* GetMapContext();
  void UpdateMapState();
  // The own container's pass, then the engine container's pass of the same
  // number unless the inner map's stages drew that pass this frame; pass 0
  // first refreshes both map states and draws the terrain and the sky box;
  // pass 3 ends with the sprites while the sprite switch is on. Answers how
  // many overlays the two containers' passes drew.
  int32_t Draw(int32_t pass);
  // The start of a wrapper frame: every engine container pass may be drawn
  // again.
  void BeginFrame() { stagePasses_.store(0, std::memory_order_relaxed); }
  // The engine container's pass drawn at one of the inner map's stages
  // (once per frame: the overlay layer's pass of the same number later in
  // the frame leaves the engine container out). Answers how many overlays
  // it drew.
  int32_t DrawEngineStagePass(int32_t pass);

  // The wrapper's frame hooks, on the own container's map context and
  // render device: the viewport (0, 0, width, height) of the wrapper's
  // drawable, and its clear record, whose stencil mask first takes the
  // listener's query answer.
  void NotifyBeforePass();
  void NotifyAfterPass();
  void UpdateViewport(const GLViewportRecord& record);
  void ApplyFrameState(GLClearRecord* record);
  GLRenderContext* GetRenderContext() { return ownContainer_->GetRenderContext(); }
  // At the start of every wrapper frame: makes, each once for the
  // dispatcher's life, the terrain overlay ("TerrainTileOverlay", bound to
  // the own container's map context and drawn in pass 0), the sky box
  // (bound to the own container's map context, drawn in pass 0 after the
  // terrain) with the faces given so far and, once the contour switch is
  // on, the contour-line layer over the terrain (from the contour maker).
  // The contour lines belong to the terrain they lie on: bound to the own
  // container's map context (the wrapper's camera), in no container, drawn
  // in pass 0 after the terrain and before the sky. The terrain takes the default
  // terrain image given so far; every frame hands it the wrapper's terrain
  // render mode. When the terrain is made, and its options have no tile
  // provider yet, the terrain provider maker gives the provider (kept in
  // shared ownership) and the sources; both go to the terrain's options.
  // Without a contour maker the contour code's overlay is one tile's
  // contour overlay without samples, which draws nothing.
  void PrepareAuxOverlays(int32_t renderMode);
  // What makes the auxiliary overlays (CreateOverlayOfTypeCode until set;
  // the wrapper sets the SDK tiles' maker, which has the terrain). Set
  // before the first frame.
  void SetOverlayMaker(OverlayKindMaker maker) { makeOverlay_ = maker != nullptr ? maker : CreateOverlayOfTypeCode; }
  // What makes the contour-line layer over the terrain overlay (the
  // wrapper sets the SDK tiles' one). Set before the first frame.
  void SetContourLayerMaker(ContourLayerMaker maker) { makeContourLayer_ = maker; }
  // What makes the terrain's tile provider (the wrapper sets one over its
  // host's callbacks). Set before the first frame.
  void SetTerrainProviderMaker(TerrainProviderMaker maker) { makeTerrainProvider_ = std::move(maker); }
  // The terrain's tile provider (null until the terrain is made with one).
  const std::shared_ptr<GLTileProvider>& TerrainProvider() const { return terrainProvider_; }
  // The terrain's height at world point (x, y); false while there is no
  // terrain overlay or no tile with a grid there.
  bool GetTerrainAltitude(float* altitude, int32_t x, int32_t y, int32_t level);
  void SetSpriteSwitch(bool on) { spriteSwitch_.store(on, std::memory_order_relaxed); }
  bool SpriteSwitch() const { return spriteSwitch_.load(std::memory_order_relaxed); }
  void SetContourSwitch(bool on) { contourSwitch_.store(on, std::memory_order_relaxed); }
  // Whether the terrain may be drawn (the host's authorisation).
  void SetTerrainAuth(bool on) { terrainAuth_.store(on, std::memory_order_relaxed); }
  bool TerrainAuth() const { return terrainAuth_.load(std::memory_order_relaxed); }
  bool ContourSwitch() const { return contourSwitch_.load(std::memory_order_relaxed); }

  GLOverlayContainer* OwnContainer() { return ownContainer_.get(); }
  // The sky box's faces: kept for the sky box made on the first frame, and
  // handed to it when it exists.
  void SetSkyBoxFaces(const std::vector<orvo_common::ImageRef>& faces);
  // The host's default terrain image: kept for the terrain made on the
  // first frame, and handed to it when it exists.
  void SetDefaultTerrainImage(orvo_common::ImageRef image);
  // The auxiliary overlays (null until the frame that makes them).
  GLOverlay* TerrainOverlay() const { return terrainOverlay_.get(); }
  GLSkyBoxOverlay* SkyBox() const { return skyBox_.get(); }
  GLOverlayOptions* ContourOptions() const { return contourOptions_.get(); }
  GLOverlay* ContourLayer() const { return contourLayer_.get(); }
  GLOverlayContainer* EngineContainer() { return engineContainer_; }
  // The embedded sprites, bound to the own container's map context; the
  // wrapper gives them their POI source.
  GLSpriteOverlay* Sprites() const { return sprites_.get(); }

 private:
  GLOverlayContainer* ContainerFor(const GLOverlayOptions* options) const;
  static uint32_t PassBit(int32_t pass);

  std::unique_ptr<GLOverlayContainer> ownContainer_;
  // Made with the dispatcher, gone before the own container whose map
  // context and render context its items use.
  std::unique_ptr<GLSpriteOverlay> sprites_;
  OverlayKindMaker makeOverlay_ = CreateOverlayOfTypeCode;
  ContourLayerMaker makeContourLayer_ = nullptr;
  TerrainProviderMaker makeTerrainProvider_;
  std::shared_ptr<GLTileProvider> terrainProvider_;
  std::unique_ptr<GLOverlayOptions> terrainOptions_;
  std::unique_ptr<GLOverlay> terrainOverlay_;
  std::unique_ptr<GLSkyBoxOverlay> skyBox_;
  std::vector<orvo_common::ImageRef> skyFaces_;
  orvo_common::ImageRef defaultTerrainImage_;
  std::unique_ptr<GLOverlayOptions> contourOptions_;
  std::unique_ptr<GLOverlay> contourLayer_;
  GLOverlayContainer* engineContainer_;
  SdkTileProviderManager* tileProviderManager_;
  void* engine_;
  // The host's switches, set from its threads while frames read them.
  std::atomic<bool> spriteSwitch_{true};
  std::atomic<bool> contourSwitch_{false};
  std::atomic<bool> terrainAuth_{false};
  // The engine container's passes the inner map's stages drew since the
  // frame began, one bit per pass number.
  std::atomic<uint32_t> stagePasses_{0};
};
