// OrvoEngineOverlays: the engine's overlay pieces, the overlays and
// textures it makes on views, its named overlays and tile keys, and its
// screen shots.
#include "engine/object/orvo_engine_overlays.h"

#include <stdlib.h>

#include <cmath>
#include <limits>
#include <vector>

#include "OrvoCommon/tile/vector_layer_style.h"
#include "app/image_decoder.h"
#include "engine/map_view_entry.h"
#include "engine/object/orvo_engine_tile_keys.h"
#include "engine/object/orvo_engine_view_binding.h"
#include "engine/overlay_facade.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/core/render/map_host_scene_overlay.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "platform/log.h"
#include "render/gles/gl_pixel_reader.h"

namespace {

// registerTexture passes a record's iconKind straight on as the handler's iconType, so the two
// constants must stay equal; the build stops if they part.
static_assert(kEngineTextureRgba == veld::kOverlayIconRGBA, "the engine's RGBA texture kind");

// Bytes per pixel of a screen shot.
constexpr uint64_t kOverlaysScreenShotBytesPerPixel = 4;

}  // namespace

// The container keeps working through the address of m_containerOwner, so the owner must be built
// before it and outlive it. The declaration order of the members decides this, not the order of
// this list.
OrvoEngineOverlays::OrvoEngineOverlays(IOrvoEngine* owner, const OrvoEngineViewBinding& binding)
    : m_binding(binding),
      m_containerOwner(owner),
      m_glOverlayContainer(std::make_unique<GLOverlayContainer>(&m_containerOwner, nullptr)),
      m_vectorLayerStyles(std::make_unique<orvo_common::VectorLayerStyleStore>()),
      m_tileLabels(binding),
      m_poiFeatures(binding) {
  // Set in the body, when all members are built, because the container owner reaches back into
  // this object to make and update named overlays.
  m_containerOwner.setNamedOverlays(this);
}

OrvoEngineOverlays::~OrvoEngineOverlays() = default;

void OrvoEngineOverlays::release() {
  // The screen-shot pack buffer is deleted when its context is current here
  // (the host's GL thread); otherwise it ends with that context.
  m_screenShotReader.release();
  // The container goes while m_containerOwner, which it points to, is still alive.
  m_glOverlayContainer.reset();
  // The pointer is null from here on, which is why setCustomThirdLayerStyle tests it before use.
  m_vectorLayerStyles.reset();
  m_tileLabels.release();
  m_poiFeatures.release();
  clearOverlayManagerCache();
  // No host drawing runs once the engine goes.
  qtk::AutoLock lock(m_hostScenesMutex);
  // The scene overlay shares this draw holder, so erasing the map entry alone would leave the
  // host's function callable. Emptying the holder first cuts it off for both.
  for (auto& item : m_hostScenes) item.second.draw->set(nullptr);
  m_hostScenes.clear();
}

void OrvoEngineOverlays::setCustomThirdLayerStyle(const char* style, int32_t length) {
  // The host's third-layer style document; a null text or no length empties the store.
  if (m_vectorLayerStyles == nullptr) return;
  // The length is tested before the cast because a negative one would turn into a huge size_t.
  orvo_common::SetVectorLayerStyles(m_vectorLayerStyles.get(), length > 0 ? style : nullptr,
                                    length > 0 ? static_cast<size_t>(length) : 0);
}

// ---------------------------------------------------------------------------
// Overlays and textures on views

orvo_app::OverlayWrapper* OrvoEngineOverlays::createOverlay(int32_t engineId, int32_t overlayType) {
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  return entry != nullptr ? entry->createOverlay(overlayType) : nullptr;
}

bool OrvoEngineOverlays::createTextureFromImage(int32_t engineId, const std::shared_ptr<orvo_app::IDecodedImage>& image,
                                                int32_t* textureId, bool /*flag*/) {
  if (!image) return false;
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return false;
  vitrel::SmartPtr<veld::OverlayTextureHandler> facet = veld::GetMapBusinessMessageFacet(view);
  if (!facet) return false;
  std::vector<uint8_t> pixels;
  // dataSize is a signed 32-bit value, so larger images are refused before anything is copied. At
  // four bytes per pixel, 23170x23170 (2,147,395,600 bytes) still fits and 23171x23171
  // (2,147,580,964 bytes) does not.
  if (image->byteSize() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  if (image->pixels() != nullptr && image->byteSize() > 0) {
    pixels.resize(image->byteSize());
    if (image->copyPixels(pixels.data(), pixels.size()) != 0) return false;
  }
  // Decoded images are RGBA pixels, rows top to bottom.
  veld::OverlayTextureParam param;
  param.iconType = veld::kOverlayIconRGBA;
  // Points into the local vector, so the address is good only until this method returns.
  param.dataBuffer = pixels.data();
  param.dataSize = static_cast<int32_t>(pixels.size());
  param.width = image->width();
  param.height = image->height();
  // The view entry hands out the id, and the caller receives it before the texture is made. A
  // written id is therefore no sign of success; only the return value is.
  const int32_t id = entry->nextTextureId();
  param.resID = id;
  if (textureId != nullptr) *textureId = id;
  // The handler answers with the id it was given when the texture was made; any other answer
  // counts as failure.
  return facet->createTexture(id, param) == id;
}

bool OrvoEngineOverlays::registerTexture(const EngineTextureRecord& record) {
  // Widening the first factor makes the whole product 64-bit. 40000x40000 at 4 bytes is
  // 6,400,000,000, which would overflow 32 bits and could then pass as a small size.
  if (record.pixels == nullptr || record.width <= 0 || record.height <= 0 ||
      static_cast<int64_t>(record.width) * record.height * record.bytesPerPixel > record.byteLength) {
    return false;
  }
  // Works on the engine's own view and keeps the id the record brings, whereas
  // createTextureFromImage takes an engine id and draws a new texture id.
  veld::MapViewEntry* entry = m_binding.viewEntry();
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return false;
  vitrel::SmartPtr<veld::OverlayTextureHandler> facet = veld::GetMapBusinessMessageFacet(view);
  if (!facet) return false;
  veld::OverlayTextureParam param;
  param.resID = record.id;
  param.iconType = record.iconKind;
  param.dataBuffer = record.pixels;
  param.dataSize = record.byteLength;
  param.width = record.width;
  param.height = record.height;
  param.isGenMipmaps = record.mipmaps;
  return facet->createTexture(record.id, param) == record.id;
}

// Makes the facade of a view on first use and answers from the cache afterwards. The cache owns
// it, so callers borrow the pointer until clearOverlayManagerCache runs.
orvo_app::OverlayFacade* OrvoEngineOverlays::getGlOverlayMgrPtr(int32_t engineId) {
  auto it = m_overlayManagerCache.find(engineId);
  if (it != m_overlayManagerCache.end()) return it->second.get();
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  // Failures are not cached, so a call made before the view exists does not stop a later one from
  // succeeding.
  if (view == nullptr) return nullptr;
  std::unique_ptr<orvo_app::OverlayFacade> facade = orvo_app::OverlayFacade::ForView(view);
  if (facade == nullptr) return nullptr;
  // Taken before the move empties `facade`; the object itself stays at the same address.
  orvo_app::OverlayFacade* cached = facade.get();
  m_overlayManagerCache[engineId] = std::move(facade);
  return cached;
}

// An empty function removes the engine's scene, a function for a known id replaces the old one,
// and a new id gets an overlay on its view.
bool OrvoEngineOverlays::setHostSceneDraw(int32_t engineId, std::function<void()> draw) {
  qtk::AutoLock lock(m_hostScenesMutex);
  auto found = m_hostScenes.find(engineId);
  if (!draw) {
    // Removing a scene that was never set counts as success, so the host may clear without
    // checking first.
    if (found == m_hostScenes.end()) return true;
    // The holder is emptied before the overlay leaves the view, so the host's function is already
    // out of reach while the removal runs.
    found->second.draw->set(nullptr);
    if (found->second.facet) found->second.facet->removeOverlay(found->second.overlay);
    m_hostScenes.erase(found);
    return true;
  }
  if (found != m_hostScenes.end()) {
    // Only the function in the shared holder changes; the overlay keeps its place on the view.
    found->second.draw->set(std::move(draw));
    return true;
  }
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return false;
  HostScene scene;
  scene.facet = veld::GetMapOverlaysOperator(view);
  if (!scene.facet) return false;
  scene.draw = std::make_shared<veld::HostSceneDraw>();
  scene.draw->set(std::move(draw));
  // The overlay gets the same holder that the map entry keeps, which is how later calls reach it.
  // The function is already in place when addOverlay makes the overlay visible to the view.
  scene.overlay = veld::MakeHostSceneOverlay(scene.draw);
  scene.facet->addOverlay(scene.overlay);
  m_hostScenes.emplace(engineId, std::move(scene));
  return true;
}

void OrvoEngineOverlays::clearOverlayManagerCache() {
  // In engine id order.
  for (auto& item : m_overlayManagerCache) item.second.reset();
  m_overlayManagerCache.clear();
}

// ---------------------------------------------------------------------------
// Named overlays and tile keys. Tile items come with the SDK style layer's
// item source.

std::string OrvoEngineOverlays::addNativeOverlay(int32_t engineId) {
  // The facade is fetched before the wrapper is made, so no wrapper is left over when there is
  // nothing to attach it to. An empty name tells the caller that no overlay was made.
  orvo_app::OverlayFacade* facade = getGlOverlayMgrPtr(engineId);
  if (facade == nullptr) return std::string();
  orvo_app::OverlayWrapper* wrapper = createOverlay(engineId, kNamedOverlayArrow);
  if (wrapper == nullptr) return std::string();
  facade->addGLOverlay(wrapper);
  const std::string name = NextNamedOverlayName(kArrowOverlayNamePrefix);
  qtk::AutoLock lock(m_overlayRegistryMutex);
  if (!m_overlayRegistry.emplace(name, NamedOverlay{name, wrapper}).second) {
    // Names are unique; an entry of this name stays as it is.
    facade->removeGLOverlay(wrapper);
    // The wrapper is deleted at the end of this block, so it has to be off the facade by now.
    std::unique_ptr<orvo_app::OverlayWrapper> drop(wrapper);
  }
  return name;
}

bool OrvoEngineOverlays::updateNativeArrowOverlay(int32_t /*engineId*/, const std::string& name,
                                                  const OrvoArrowOverlayOptions* parameters) {
  if (parameters == nullptr) return false;
  // Held until the arrow is set, so that a removal on another thread cannot delete the wrapper in
  // between.
  qtk::AutoLock lock(m_overlayRegistryMutex);
  auto found = m_overlayRegistry.find(name);
  if (found == m_overlayRegistry.end() || found->second.overlay == nullptr ||
      found->second.overlay->getType() != kNamedOverlayArrow) {
    return false;
  }
  // The registry stores plain OverlayWrapper pointers for arrows and polylines alike; setArrow
  // needs the arrow class.
  auto* arrow = dynamic_cast<orvo_app::ArrowOverlayWrapper*>(found->second.overlay);
  if (arrow == nullptr) return false;
  arrow->setArrow(ArrowOptionsOf(*parameters));
  return true;
}

void OrvoEngineOverlays::removeNativeOverlay(int32_t engineId, const std::string& name) {
  qtk::AutoLock lock(m_overlayRegistryMutex);
  auto found = m_overlayRegistry.find(name);
  if (found == m_overlayRegistry.end()) return;
  orvo_app::OverlayFacade* facade = getGlOverlayMgrPtr(engineId);
  if (facade != nullptr && found->second.overlay != nullptr) facade->removeGLOverlay(found->second.overlay);
  // Takes the wrapper back and deletes it on return, after the facade has let go of it and the
  // entry is erased. This also happens when the view has no facade any more.
  std::unique_ptr<orvo_app::OverlayWrapper> drop(found->second.overlay);
  m_overlayRegistry.erase(found);
}

void OrvoEngineOverlays::removeNativeAllOverlay(int32_t engineId) {
  qtk::AutoLock lock(m_overlayRegistryMutex);
  if (m_overlayRegistry.empty()) return;
  orvo_app::OverlayFacade* facade = getGlOverlayMgrPtr(engineId);
  for (auto it = m_overlayRegistry.begin(); it != m_overlayRegistry.end();) {
    orvo_app::OverlayWrapper* wrapper = it->second.overlay;
    // Polylines share this registry and are kept; only arrows are removed.
    if (wrapper == nullptr || wrapper->getType() != kNamedOverlayArrow) {
      ++it;
      continue;
    }
    if (facade != nullptr) facade->removeGLOverlay(wrapper);
    std::unique_ptr<orvo_app::OverlayWrapper> drop(wrapper);
    // erase returns the next entry, so the iterator is advanced by hand only for entries that
    // stay.
    it = m_overlayRegistry.erase(it);
  }
}

void OrvoEngineOverlays::clearNativeOverlays(int32_t engineId) {
  qtk::AutoLock lock(m_overlayRegistryMutex);
  orvo_app::OverlayFacade* facade = getGlOverlayMgrPtr(engineId);
  if (facade != nullptr) facade->clearAllGLOverlay(1);
  // Unlike removeNativeAllOverlay this drops names of both kinds, so a later update with an old
  // name returns false.
  m_overlayRegistry.clear();
}

std::string OrvoEngineOverlays::addPolylineOverlay() {
  // The caller passes no engine id, so polylines are placed on the engine's own view.
  const int32_t engineId = m_binding.engineId();
  orvo_app::OverlayFacade* facade = getGlOverlayMgrPtr(engineId);
  if (facade == nullptr) return std::string();
  orvo_app::OverlayWrapper* wrapper = createOverlay(engineId, kNamedOverlayPolyline);
  if (wrapper == nullptr) return std::string();
  facade->addGLOverlay(wrapper);
  const std::string name = NextNamedOverlayName(kPolylineOverlayNamePrefix);
  qtk::AutoLock lock(m_overlayRegistryMutex);
  if (!m_overlayRegistry.emplace(name, NamedOverlay{name, wrapper}).second) {
    facade->removeGLOverlay(wrapper);
    std::unique_ptr<orvo_app::OverlayWrapper> drop(wrapper);
  }
  return name;
}

bool OrvoEngineOverlays::updatePolylineOverlay(const std::string& name, const EnginePolylineParams& params) {
  qtk::AutoLock lock(m_overlayRegistryMutex);
  auto found = m_overlayRegistry.find(name);
  if (found == m_overlayRegistry.end() || found->second.overlay == nullptr ||
      found->second.overlay->getType() != kNamedOverlayPolyline) {
    return false;
  }
  auto* line = dynamic_cast<orvo_app::PolylineOverlayWrapper*>(found->second.overlay);
  // Passes on the wrapper's own verdict, so false can mean an unknown name, a name of another kind
  // or refused parameters.
  return line != nullptr && line->setPolyline(PolylineOptionsOf(params));
}

bool OrvoEngineOverlays::getCurTileIds(std::vector<uint64_t>* keys, int32_t mode) {
  veld::MapViewEntry* entry = m_binding.viewEntry();
  if (entry == nullptr || keys == nullptr) return false;
  // Zero-filled so that the first byte stays 0 if the query writes nothing; the test below reads
  // that as no answer and leaves `keys` as it was.
  std::vector<uint8_t> buffer(kTileListBufferBytes, 0);
  entry->queryView(buffer.data(), buffer.size(), mode);
  if (buffer[0] == 0) return false;
  *keys = DecodeTileList(buffer.data(), buffer.size());
  // A list that decodes to no keys also gives false, but by then `keys` has been overwritten with
  // the empty list.
  return !keys->empty();
}

void OrvoEngineOverlays::getTileItems(std::vector<const OrvoTileItem*>* items, const std::vector<uint64_t>& keys) {
  m_tileLabels.getTileItems(items, keys);
}

void OrvoEngineOverlays::getCurrentTileItems(int32_t /*engineId*/, std::vector<const OrvoTileItem*>* items) {
  std::vector<uint64_t> keys;
  // The keys come from the engine's own view whatever id is passed. When there are none, `items`
  // is not touched.
  if (getCurTileIds(&keys, kTileItemKeysMode)) m_tileLabels.getTileItems(items, keys);
}

// ---------------------------------------------------------------------------
// Screen shot

bool OrvoEngineOverlays::ShotRectOf(double x, double y, double width, double height, ShotRect* out) {
  // The rectangle comes from the host: every value must be a finite,
  // non-negative 32-bit pixel position, the size positive, and the pixel
  // block must fit the record's 32-bit size.
  const double limit = static_cast<double>(std::numeric_limits<int32_t>::max());
  const double values[4] = {x, y, width, height};
  for (double v : values) {
    // NaN compares false with everything and would slip through the two range tests, so isfinite
    // is needed. The tests must precede the casts below, since converting an out-of-range double
    // to int32_t is undefined.
    if (!std::isfinite(v) || v < 0.0 || v > limit) return false;
  }
  ShotRect rect;
  rect.left = static_cast<int32_t>(x);
  rect.top = static_cast<int32_t>(y);
  rect.width = static_cast<int32_t>(width);
  rect.height = static_cast<int32_t>(height);
  // Tested again after the cast drops the fraction: a width of 0.5 passes the loop and becomes 0
  // here.
  if (rect.width <= 0 || rect.height <= 0) return false;
  const uint64_t size =
      static_cast<uint64_t>(rect.width) * static_cast<uint64_t>(rect.height) * kOverlaysScreenShotBytesPerPixel;
  // 32768x32768 needs 4,294,967,296 bytes, one more than 32 bits hold, and is refused; 32768x32767
  // passes. The 64-bit product cannot overflow, as both sides are below 2^31.
  if (size > std::numeric_limits<uint32_t>::max()) return false;
  rect.bytes = static_cast<uint32_t>(size);
  *out = rect;
  return true;
}

// On success the pixel buffer passes to the caller with the record. On failure the record is
// returned as it was made, without the valid mark.
OrvoScreenShot OrvoEngineOverlays::getScreenShot(double x, double y, double width, double height) {
  OrvoScreenShot shot;
  ShotRect rect;
  if (!ShotRectOf(x, y, width, height, &rect)) return shot;
  uint8_t* pixels = vitrel::AllocatePixelBuffer(static_cast<size_t>(rect.bytes));
  if (pixels == nullptr) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "getScreenShot: no memory for %dx%d pixels",
                       rect.width, rect.height);
    return shot;
  }
  if (!m_screenShotReader.read(pixels, rect.left, rect.top, rect.width, rect.height)) {
    // The record does not hold the buffer yet, so it must be freed here or it would be lost.
    free(pixels);
    return shot;
  }
  shot.valid = 1;
  shot.size = rect.bytes;
  shot.width = rect.width;
  shot.height = rect.height;
  shot.pixels = pixels;
  return shot;
}

// Same shot as getScreenShot, but into memory the sink provides. That memory stays the sink's:
// nothing is freed here on failure, and the record's pixel pointer is not set.
OrvoScreenShot OrvoEngineOverlays::getScreenShotInto(double x, double y, double width, double height,
                                                     IOrvoScreenShotSink* sink) {
  OrvoScreenShot shot;
  ShotRect rect;
  // The rectangle is checked before reserve, so the sink is never asked for room for a shot that
  // would be refused.
  if (sink == nullptr || !ShotRectOf(x, y, width, height, &rect)) return shot;
  size_t capacity = 0;
  uint8_t* pixels = sink->reserve(rect.width, rect.height, &capacity);
  // The sink's room is checked against the pixels the read writes.
  if (pixels == nullptr || capacity < rect.bytes) return shot;
  if (!m_screenShotReader.read(pixels, rect.left, rect.top, rect.width, rect.height)) return shot;
  // Marked valid only after the read; until then the sink's memory may be reserved but holds no
  // finished shot.
  shot.valid = 1;
  shot.size = rect.bytes;
  shot.width = rect.width;
  shot.height = rect.height;
  return shot;
}
