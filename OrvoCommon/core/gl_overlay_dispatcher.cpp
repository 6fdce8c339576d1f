/*
 * Splits the SDK overlay engine's calls for one map between two containers, its own and the engine
 * object's, mostly by the options' type code. A wrapper frame prepares the terrain, sky box and
 * contour lines, which sit in neither container, and then draws numbered passes, where pass 0
 * first refreshes both camera states. An engine container pass drawn early at an inner map stage
 * leaves a bit in a mask, and the later pass of that number skips that container. The auxiliary
 * overlays and sprites borrow the own container's map context, so teardown ends them before it.
 */
#include "OrvoCommon/core/gl_overlay_dispatcher.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "OrvoCommon/core/gl_overlay_type_table.h"
#include "OrvoCommon/core/gl_terrain_heights.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_kinds_factory.h"
#include "OrvoCommon/gl_overlay_options.h"

GLOverlayDispatcher::GLOverlayDispatcher(OverlayContainerOwner* wrapper, void* engine,
                                         GLOverlayContainer* engineContainer,
                                         SdkTileProviderManager* tileProviderManager, SdkViewportInterface* viewport)
    : ownContainer_(std::make_unique<GLOverlayContainer>(wrapper, viewport)),
      sprites_(std::make_unique<GLSpriteOverlay>()),
      engineContainer_(engineContainer),
      tileProviderManager_(tileProviderManager),
      engine_(engine) {
  sprites_->SetMapContext(ownContainer_->GetMapContext());
}

// Release runs on the auxiliary overlays first, while the options, containers and map context they
// were given still exist; only then are the objects destroyed.
GLOverlayDispatcher::~GLOverlayDispatcher() {
  if (contourLayer_ != nullptr) contourLayer_->Release();
  if (terrainOverlay_ != nullptr) terrainOverlay_->Release();
  if (skyBox_ != nullptr) skyBox_->Release();
  // The auxiliary overlays go before the own container: the terrain's
  // renderers and the sky box still read the container's map context as
  // they wind down.
  terrainOverlay_.reset();
  // Goes after the overlay, which was given a raw pointer to these options; the contour pair below
  // keeps the same order.
  terrainOptions_.reset();
  skyBox_.reset();
  contourLayer_.reset();
  contourOptions_.reset();
  // The sprites' items hold textures of the own render context.
  sprites_->Release();
  sprites_.reset();
  ownContainer_.reset();
  // Its worker's last store reads answer before the map-texture manager
  // it places from goes.
  terrainProvider_.reset();
  engineContainer_ = nullptr;
  tileProviderManager_ = nullptr;
  engine_ = nullptr;
}

bool GLOverlayDispatcher::IsOwnContainerType(const GLOverlayOptions* options) {
  return options != nullptr && orvo_common::IsDispatcherOwnType(options->TypeCode());
}

// Null options count as not own and so lead to the engine container. The answer is null when the
// map has no engine container and the options belong there, which is why Add and Find test it.
GLOverlayContainer* GLOverlayDispatcher::ContainerFor(const GLOverlayOptions* options) const {
  return IsOwnContainerType(options) ? ownContainer_.get() : engineContainer_;
}

bool GLOverlayDispatcher::Add(GLOverlayOptions* options, GLOverlay* overlay) {
  GLOverlayContainer* container = ContainerFor(options);
  return container != nullptr && container->Add(options, overlay);
}

void GLOverlayDispatcher::Remove(GLOverlayOptions* options) {
  ownContainer_->Remove(options);
  if (engineContainer_ != nullptr) engineContainer_->Remove(options);
}

std::vector<GLOverlayOptions*> GLOverlayDispatcher::Keys() const {
  std::vector<GLOverlayOptions*> keys = ownContainer_->Keys();
  if (engineContainer_ != nullptr) {
    const std::vector<GLOverlayOptions*> more = engineContainer_->Keys();
    keys.insert(keys.end(), more.begin(), more.end());
  }
  return keys;
}

// Each run is sorted within itself only: own keys sorted as 1, 5 and engine keys as 2, 3 come back
// as 1, 5, 2, 3.
std::vector<GLOverlayOptions*> GLOverlayDispatcher::SortedKeys() {
  std::vector<GLOverlayOptions*> keys = ownContainer_->SortedKeys();
  if (engineContainer_ != nullptr) {
    const std::vector<GLOverlayOptions*> more = engineContainer_->SortedKeys();
    keys.insert(keys.end(), more.begin(), more.end());
  }
  return keys;
}

void GLOverlayDispatcher::MarkDirty() { ownContainer_->MarkDirty(); }

GLOverlay* GLOverlayDispatcher::Find(GLOverlayOptions* options) const {
  GLOverlayContainer* container = ContainerFor(options);
  return container != nullptr ? container->Find(options) : nullptr;
}

// Both containers get the same listener, so GetListener can answer from the own one alone. The add
// observer below goes to the own container only.
void GLOverlayDispatcher::SetListener(GLOverlayListener* listener) {
  ownContainer_->SetListener(listener);
  if (engineContainer_ != nullptr) engineContainer_->SetListener(listener);
}

GLOverlayListener* GLOverlayDispatcher::GetListener() const { return ownContainer_->GetListener(); }

void GLOverlayDispatcher::SetAddObserver(GLOverlayAddObserver* observer) { ownContainer_->SetAddObserver(observer); }

GLOverlayAddObserver* GLOverlayDispatcher::GetAddObserver() const { return ownContainer_->GetAddObserver(); }

GLOverlayVectorStyle* GLOverlayDispatcher::GetStyleConfig() { return ownContainer_->GetStyleConfig(); }

GLOverlayMapContext* GLOverlayDispatcher::GetMapContext() {
  return engineContainer_ != nullptr ? engineContainer_->GetMapContext() : nullptr;
}

void GLOverlayDispatcher::UpdateMapState() {
  ownContainer_->UpdateMapState();
  if (engineContainer_ != nullptr) engineContainer_->UpdateMapState();
}

int32_t GLOverlayDispatcher::Draw(int32_t pass) {
  if (pass == orvo_common::kMapStatePass) {
    UpdateMapState();
    // In no container: drawn only here.
    if (terrainOverlay_ != nullptr) terrainOverlay_->Draw();
    // The height lines over the terrain, at the camera the terrain is drawn
    // with.
    if (contourLayer_ != nullptr) contourLayer_->Draw();
    // After the terrain: the sky shows only where nothing nearer was drawn.
    if (skyBox_ != nullptr) skyBox_->Draw();
  }
  int32_t drawn = ownContainer_->Draw(pass);
  // A set bit means DrawEngineStagePass already drew this pass since BeginFrame. After a stage
  // drew pass 2 the mask holds 4, so Draw(2) runs the own container alone, and its count leaves
  // out the overlays the stage call already reported.
  const bool drawnAtAStage = (stagePasses_.load(std::memory_order_relaxed) & PassBit(pass)) != 0;
  if (engineContainer_ != nullptr && !drawnAtAStage) drawn += engineContainer_->Draw(pass);
  // Over everything the passes drew: the sprites stand on the terrain
  // drawn in pass 0 and are laid out against each other only.
  if (pass == orvo_common::kTaskPass && SpriteSwitch() && tileProviderManager_ != nullptr) {
    sprites_->DrawSprites(tileProviderManager_->TerrainViews());
  }
  return drawn;
}

// Pass 3 gives 8. A number outside 0 to 31 gives 0, because such a shift is undefined for a 32-bit
// value; that pass is then never recorded as drawn at a stage, and Draw keeps the engine container
// in.
uint32_t GLOverlayDispatcher::PassBit(int32_t pass) {
  constexpr int32_t kPassBits = 32;
  return pass >= 0 && pass < kPassBits ? 1u << pass : 0u;
}

int32_t GLOverlayDispatcher::DrawEngineStagePass(int32_t pass) {
  if (engineContainer_ == nullptr) return 0;
  // fetch_or keeps the bits of earlier stages. Without an engine container the method has already
  // returned, so no bit is set for a pass that was not drawn.
  stagePasses_.fetch_or(PassBit(pass), std::memory_order_relaxed);
  return engineContainer_->Draw(pass);
}

void GLOverlayDispatcher::NotifyBeforePass() { ownContainer_->GetMapContext()->BeforePass(false); }

void GLOverlayDispatcher::NotifyAfterPass() { ownContainer_->GetMapContext()->AfterPass(false); }

void GLOverlayDispatcher::UpdateViewport(const GLViewportRecord& record) {
  GetRenderContext()->GetRenderDevice()->SetViewport(record);
}

// Changes the caller's record before clearing with it. Only the low eight bits of the answer
// survive, so 0x1ff becomes 0xff; without a listener the mask is 0.
void GLOverlayDispatcher::ApplyFrameState(GLClearRecord* record) {
  if (record == nullptr) return;
  // The record's last member carries the listener's answer, as the
  // wrapper's frame hands it on (the low byte of it).
  record->stencilMask = static_cast<uint8_t>(ownContainer_->GetMapContext()->QueryListener());
  GetRenderContext()->GetRenderDevice()->Clear(*record);
}

void GLOverlayDispatcher::PrepareAuxOverlays(int32_t renderMode) {
  // The options double as the made-once mark: they stay set for the dispatcher's life, so a
  // provider maker that gives nothing on this frame is not asked again.
  if (terrainOptions_ == nullptr) {
    terrainOptions_ = CreateOptionsOfTypeCode(orvo_common::kTypeTerrain);
    terrainOptions_->SetName(orvo_common::kTerrainOverlayName);
    terrainOverlay_ = makeOverlay_(orvo_common::kTypeTerrain);
    terrainOverlay_->SetMapContext(ownContainer_->GetMapContext());
    terrainOverlay_->SetOptions(terrainOptions_.get());
    if (terrainOptions_->TileProvider() == nullptr && makeTerrainProvider_) {
      TerrainProviderParts parts = makeTerrainProvider_();
      terrainProvider_ = std::move(parts.provider);
      if (terrainProvider_ != nullptr) {
        terrainOptions_->SetTileProvider(terrainProvider_);
        if (parts.sources != nullptr) terrainOptions_->SetTileSources(std::move(parts.sources));
      }
    }
    // The cast fails when the overlay maker returns a kind without terrain heights; that overlay
    // is still kept and drawn, but gets no default image or render mode.
    if (auto* terrain = dynamic_cast<GLTerrainHeights*>(terrainOverlay_.get())) {
      if (terrainOptions_->TileProvider() != nullptr) terrain->ApplyTileOptions(terrainOptions_.get());
      terrain->SetDefaultImage(defaultTerrainImage_);
    }
    terrainOverlay_->SetHidden(false);
  }
  // Every frame's mode; the terrain acts on a change only.
  if (auto* terrain = dynamic_cast<GLTerrainHeights*>(terrainOverlay_.get())) terrain->SetTerrainRenderMode(renderMode);
  if (skyBox_ == nullptr) {
    skyBox_ = std::make_unique<GLSkyBoxOverlay>();
    skyBox_->SetMapContext(ownContainer_->GetMapContext());
    skyBox_->SetFaces(skyFaces_);
  }
  // Comes after the terrain block because the contour maker is handed the terrain overlay. The
  // layer is made on the first frame that finds the switch on, which may be long after the
  // terrain.
  if (ContourSwitch() && contourOptions_ == nullptr) {
    if (makeContourLayer_ != nullptr) {
      ContourLayerParts parts = makeContourLayer_(terrainOverlay_.get());
      contourOptions_ = std::move(parts.options);
      contourLayer_ = std::move(parts.layer);
    }
    // If the maker gives only one of the two parts, both are replaced, so the layer and its
    // options come from the same source.
    if (contourOptions_ == nullptr || contourLayer_ == nullptr) {
      contourOptions_ = CreateOptionsOfTypeCode(orvo_common::kTypeContourLine);
      contourLayer_ = makeOverlay_(orvo_common::kTypeContourLine);
    }
    // Not filed with a container: the engine container would bind it to
    // the inner map's camera, whose zoom and view are the map textures',
    // not the terrain's.
    contourLayer_->SetMapContext(ownContainer_->GetMapContext());
    contourLayer_->SetOptions(contourOptions_.get());
    contourLayer_->SetHidden(false);
  }
}

void GLOverlayDispatcher::SetSkyBoxFaces(const std::vector<orvo_common::ImageRef>& faces) {
  skyFaces_ = faces;
  if (skyBox_ != nullptr) skyBox_->SetFaces(skyFaces_);
}

void GLOverlayDispatcher::SetDefaultTerrainImage(orvo_common::ImageRef image) {
  defaultTerrainImage_ = std::move(image);
  if (auto* terrain = dynamic_cast<GLTerrainHeights*>(terrainOverlay_.get()))
    terrain->SetDefaultImage(defaultTerrainImage_);
}

// Leaves the caller's altitude untouched when there is no terrain overlay or it is not a kind with
// heights.
bool GLOverlayDispatcher::GetTerrainAltitude(float* altitude, int32_t x, int32_t y, int32_t level) {
  auto* terrain = dynamic_cast<GLTerrainHeights*>(terrainOverlay_.get());
  return terrain != nullptr && terrain->GetAltitude(altitude, x, y, level);
}
