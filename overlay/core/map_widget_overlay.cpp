/*
 * Draws widget items on one canvas view owned by the overlay and shares one texture per picture
 * between them. The view and its context are made on the first layout that can get them; each
 * later layout runs the items between a save and a restore, then flushes and draws the frame.
 * Items reach the picture cache through their owning overlay, which loads a picture on its first
 * request, counts its holders and deletes the texture when the last one gives it back. Installed
 * functions sit under their own mutex and are copied out before being called.
 */
#include "overlay/core/map_widget_overlay.h"

#include <string.h>

#include <utility>

#include "app/resource_request.h"
#include "glyph/text/string_hash_key.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

namespace {

constexpr char kWidgetTag[] = "overlay.scaleline";

// Both macros hold the item lock until the enclosing scope ends. They declare a fixed variable
// name, so use one per scope.
#define WIDGET_LOCKED() ItemLock itemLock_(this, __LINE__)
#define WIDGET_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

}  // namespace

// Copies a decoded picture into tightly packed rows. The result is never null: a rejected item
// gives an image on which valid was not set, so callers test that flag, not the pointer.
vitrel::SmartPtr<WidgetImage> WidgetImageFromResourceItem(const orvo_app::ResourceItem& item) {
  auto image = vitrel::MakeSmart<WidgetImage>();
  // Sizes are widened to 64 bits so the products below are not computed in a narrower type.
  const int64_t width = item.imageWidth;
  const int64_t height = item.imageHeight;
  if (item.resourceType != orvo_app::kResourceTypeImage || item.data == nullptr || width < 1 || height < 1 ||
      width > kWidgetImageMaxSide || height > kWidgetImageMaxSide) {
    return image;
  }
  const int64_t tight = width * kWidgetImageBytesPerPixel;
  // A rowBytes of 0 means rows without padding. With a tight row of 40 bytes, a stride of 48 and 3
  // rows, 48 * 2 + 40 = 136 bytes are enough, not 144.
  const int64_t stride = item.rowBytes == 0 ? tight : item.rowBytes;
  // The last row needs only its pixels, not the whole stride.
  if (stride < tight || item.size < stride * (height - 1) + tight) return image;
  image->pixels.resize(static_cast<size_t>(tight * height));
  const auto* source = static_cast<const uint8_t*>(item.data);
  // Drops the padding: with the same numbers, row 2 is read at byte 96 and written at byte 80.
  for (int64_t row = 0; row < height; ++row) {
    memcpy(image->pixels.data() + row * tight, source + row * stride, static_cast<size_t>(tight));
  }
  image->width = static_cast<uint16_t>(width);
  image->height = static_cast<uint16_t>(height);
  image->valid = true;
  return image;
}

std::function<vitrel::SmartPtr<WidgetImage>(const WidgetTexParam&, const WidgetImageRequest&)>
MakeHostWidgetImageLoader(HostResourceLoaderGetter host) {
  // The getter is asked on each load, not once at creation, so a host loader that appears or
  // changes later is picked up.
  return [host = std::move(host)](const WidgetTexParam& in, const WidgetImageRequest&) {
    orvo_app::IResourceLoader* loader = host ? host() : nullptr;
    if (loader == nullptr) {
      VELD_LOGE(kWidgetTag, "widget picture %s: no resource loader", in.uri.c_str());
      return vitrel::MakeSmart<WidgetImage>();
    }
    orvo_app::ResourceRequest request;
    request.uri = in.uri;
    request.resourceType = orvo_app::kResourceTypeImage;
    orvo_app::ResourceItem item;
    std::string error;
    vitrel::SmartPtr<WidgetImage> image;
    if (loader->loadSync(request, &item, &error)) {
      image = WidgetImageFromResourceItem(item);
      if (!image->valid) VELD_LOGE(kWidgetTag, "widget picture %s: not a whole RGBA image", in.uri.c_str());
    } else {
      VELD_LOGE(kWidgetTag, "widget picture %s: %s", in.uri.c_str(), error.c_str());
      image = vitrel::MakeSmart<WidgetImage>();
    }
    // Runs after success and failure alike. The pixels were copied above, so the returned image
    // does not depend on the item's data.
    orvo_app::FreeResourceItemData(&item);
    return image;
  };
}

int32_t ImageIdGenerator::next() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // fetch_add gives the value before the increment, so a counter at 0 yields id 1. Texture id 0 is
  // kept to mean no texture.
  return m_counter.fetch_add(1) + 1;
}

// ---------------------------------------------------------------------------
// Widget overlay

MapWidgetOverlay::MapWidgetOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeWidget, lock) {
  Attributes().setAutoFocus(false);
}

// Order matters: items give back their textures while the cache and context still exist, then
// leftover textures are deleted, and only then is the canvas view destroyed. Without a canvas view
// there is nothing to tear down.
MapWidgetOverlay::~MapWidgetOverlay() {
  if (m_canvasView) {
    for (int32_t i = 0, n = getItemCount(); i < n; ++i) {
      MapOverlayItemWrap item = getItemAt(i);
      auto* widget = item ? dynamic_cast<MapWidgetOverlayItem*>(item->getImpl()) : nullptr;
      if (widget != nullptr) widget->releaseWidgetTextures();
    }
    // Entries still here have holders that never gave them back; they are deleted whatever their
    // count.
    for (auto& entry : m_cache) {
      if (m_context != nullptr) m_context->deleteImage(entry.second.tex.textureID);
      m_ids.release(entry.second.tex.textureID);
    }
    m_cache.clear();
    m_context = nullptr;
    CanvasViewDestroyer destroyer;
    {
      std::lock_guard<std::mutex> lock(m_callbackMutex);
      destroyer = m_destroyer;
    }
    // Called outside the mutex, so a destroyer that calls one of the setters does not deadlock.
    if (destroyer) destroyer(std::move(m_canvasView));
    m_canvasView.reset();
  }
}

// Both callbacks change under one lock, so hasCallbacks cannot see a half-replaced pair. The count
// rises on each call, even when empty callbacks are set.
void MapWidgetOverlay::setCallbacks(const Callback& a, const Callback& b) {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_a = a;
  m_b = b;
  ++m_sets;
}

bool MapWidgetOverlay::hasCallbacks() const {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  return static_cast<bool>(m_a) && static_cast<bool>(m_b);
}

int32_t MapWidgetOverlay::getCallbackSetCount() const {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  return m_sets;
}

// The facet installs them from the caller's thread; the layout pass reads
// them on the logic thread.
void MapWidgetOverlay::setCanvasViewCreator(CanvasViewCreator creator) {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_creator = std::move(creator);
}
void MapWidgetOverlay::setCanvasViewDestroyer(CanvasViewDestroyer destroyer) {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_destroyer = std::move(destroyer);
}
void MapWidgetOverlay::setImageLoader(ImageLoader loader) {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_loader = std::move(loader);
}

// Needs an existing canvas view; Layout calls it only after checking for one.
void MapWidgetOverlay::applyCanvasSettings() {
  m_canvasView->setBoundObject(nullptr);
  m_canvasView->setUnitValue(0.0f);
  m_canvasView->setSwitches(true, true);
  m_canvasView->SetClearContentType(false, true, true);
}

void MapWidgetOverlay::Layout(vitrel::LayoutParameter* layout) {
  IMapView* view = getMapView();
  if (layout == nullptr || view == nullptr) return;
  // A missing creator, or one that returns null, leaves the view unset, so the next layout tries
  // again.
  if (!m_canvasView) {
    CanvasViewCreator creator;
    {
      std::lock_guard<std::mutex> lock(m_callbackMutex);
      creator = m_creator;
    }
    if (!creator) return;
    m_canvasView = creator(view->getEngineId(), kWidgetCanvasSize, kWidgetCanvasName);
    if (!m_canvasView) return;
    applyCanvasSettings();
  }
  vitrel::RenderObjectCommiter commiter(layout);
  if (m_context == nullptr) {
    m_context = m_canvasView->getContext(0);
    applyCanvasSettings();
  }
  if (m_context == nullptr) return;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Without a posture the size stays 0 by 0. Only width and height are used; the canvas viewport
  // starts at its own origin.
  if (IMapViewPosture* posture = view->getPosture()) posture->getViewport(left, top, width, height);
  m_canvasView->setViewport(0, 0, width, height);
  applyCanvasSettings();
  // The save and restore keep state changed by items during the base layout from carrying over
  // into the next frame.
  m_context->save();
  MapBaseOverlay::Layout(layout);
  m_context->restore();
  m_context->renderFlush();
  m_canvasView->DrawFrame(&commiter);
}

// Widgets see the tap only when the base test does not claim it. The result stays false even if a
// widget reacts, so the caller treats the tap as unclaimed.
bool MapWidgetOverlay::hitTest(int32_t type, int32_t x, int32_t y, int32_t mode, std::vector<OverlayFocusInfo>& results,
                               int64_t extra) {
  if (MapBaseOverlay::hitTest(type, x, y, mode, results, extra)) return true;
  forwardTap(x, y);
  return false;
}

bool MapWidgetOverlay::onScreenTap(float x, float y, std::vector<OverlayFocusInfo>& results) {
  // Truncation of a value outside int32 is undefined: such taps reach no
  // widget.
  if (!(x > -2147483648.0f && x < 2147483648.0f && y > -2147483648.0f && y < 2147483648.0f)) return false;
  // NaN fails the comparisons above and is turned away too. The cast drops the fraction: 12.9
  // becomes 12 and -0.5 becomes 0.
  return hitTest(getType(), static_cast<int32_t>(x), static_cast<int32_t>(y), 0, results, -1);
}

void MapWidgetOverlay::forwardTap(int32_t x, int32_t y) {
  lock();
  std::vector<MapOverlayItemWrap> items;
  // The items are gathered first, so a click handler that adds or removes items does not shift the
  // indexes being walked. No position test is made here: each widget item gets the point.
  for (int32_t i = 0, n = getItemCount(); i < n; ++i) items.push_back(getItemAt(i));
  for (const MapOverlayItemWrap& item : items) {
    auto* widget = item ? dynamic_cast<MapWidgetOverlayItem*>(item->getImpl()) : nullptr;
    if (widget != nullptr) widget->onWidgetClick(static_cast<float>(x), static_cast<float>(y));
  }
  unlock();
}

// Each success adds one holder and must be matched by one delWidgetImg. Two items asking for the
// same URI cause one load and a count of 2; the first return lowers it to 1, the second deletes
// the texture. On false, out may already hold a rejected image, so go by the return value.
bool MapWidgetOverlay::getWidgetImg(canvas_2d::ICanvasContext* ctx, const WidgetTexParam& in, MapWidgetTexParam& out) {
  if (in.jsCtx == 0 || in.uri.empty()) {
    VELD_LOGI(kWidgetTag, "[this=%p]getWidgetImg(%s) jsCtx(%ld)", static_cast<void*>(this), in.uri.c_str(),
              static_cast<long>(in.jsCtx));
    return false;
  }
  const uint64_t key = StringToHashKey(in.uri);
  auto it = m_cache.find(key);
  if (it != m_cache.end()) {
    ++it->second.holders;
    out = it->second.tex;
    return true;
  }
  ImageLoader loader;
  {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    loader = m_loader;
  }
  if (!loader || ctx == nullptr) return false;
  WidgetImageRequest request;
  request.key = key;
  request.jsCtx = in.jsCtx;
  ++m_loaderCalls;
  out.image = loader(in, request);
  if (!out.image || !out.image->valid) return false;
  const WidgetImage& image = *out.image;
  out.textureID = m_ids.next();
  unsigned char* pixels = image.pixels.empty() ? nullptr : const_cast<unsigned char*>(image.pixels.data());
  const unsigned int bytes = static_cast<unsigned int>(image.pixels.size());
  if (!ctx->createImage(out.textureID, image.width, image.height, canvas_2d::kImageFormatRGBA8888, pixels, bytes, true,
                        true)) {
    // The id goes back to the generator and out returns to 0, which the draw and delete paths
    // treat as no texture.
    m_ids.release(out.textureID);
    out.textureID = 0;
    return false;
  }
  out.key = key;
  out.imageWidth = image.width;
  out.imageHeight = image.height;
  CachedImage entry;
  // Copied only after id, key and size are filled in, because later hits hand out this record as
  // it is.
  entry.tex = out;
  entry.holders = 1;
  m_cache.emplace(key, std::move(entry));
  return true;
}

void MapWidgetOverlay::delWidgetImg(canvas_2d::ICanvasContext* ctx, MapWidgetTexParam& tex) {
  if (m_context == nullptr || tex.textureID == 0) {
    VELD_LOGE(kWidgetTag, "[this=%p]del tex without canvas(%p) or id(%d)", static_cast<void*>(this),
              static_cast<void*>(m_context), tex.textureID);
    return;
  }
  auto it = m_cache.find(tex.key);
  if (it != m_cache.end() && --it->second.holders <= 0) {
    if (ctx != nullptr) ctx->deleteImage(it->second.tex.textureID);
    m_ids.release(it->second.tex.textureID);
    m_cache.erase(it);
  }
  // Clearing the caller's record makes a repeated call stop at the id check above, so one holder
  // cannot be counted off twice.
  tex.key = 0;
  tex.textureID = 0;
  tex.imageWidth = 0;
  tex.imageHeight = 0;
}

// ---------------------------------------------------------------------------
// Widget item base

MapWidgetOverlayItem::MapWidgetOverlayItem(int32_t priority, bool lock) : MapBaseOverlayItem(priority, lock) {}

MapWidgetOverlayItem::~MapWidgetOverlayItem() {}

// Clears only the rectangle; shown, enabled, style mode and flip keep their values.
void MapWidgetOverlayItem::resetWidget() {
  WIDGET_LOCKED();
  m_x = 0;
  m_y = 0;
  m_width = 0;
  m_height = 0;
  m_dirty = true;
}

// Leaves m_dirty alone, as setEnabled does; size, position, style mode and flip raise it.
void MapWidgetOverlayItem::setShown(bool shown) {
  WIDGET_LOCKED();
  m_shown = shown;
}

void MapWidgetOverlayItem::setStyleMode(int32_t mode) {
  WIDGET_LOCKED();
  m_styleMode = mode;
  m_dirty = true;
}

void MapWidgetOverlayItem::setEnabled(bool enabled) {
  WIDGET_LOCKED();
  m_enabled = enabled;
}

void MapWidgetOverlayItem::setWidgetSize(int32_t width, int32_t height) {
  WIDGET_LOCKED();
  m_width = width;
  m_height = height;
  m_dirty = true;
}

void MapWidgetOverlayItem::setWidgetPosition(int32_t x, int32_t y) {
  WIDGET_LOCKED();
  m_x = x;
  m_y = y;
  m_dirty = true;
}

void MapWidgetOverlayItem::setFlipped(bool flipped) {
  WIDGET_LOCKED();
  m_flipped = flipped;
  m_dirty = true;
}

bool MapWidgetOverlayItem::isShown() const {
  WIDGET_LOCKED_READ();
  return m_shown;
}

bool MapWidgetOverlayItem::isEnabled() const {
  WIDGET_LOCKED_READ();
  return m_enabled;
}

int32_t MapWidgetOverlayItem::getStyleMode() const {
  WIDGET_LOCKED_READ();
  return m_styleMode;
}

bool MapWidgetOverlayItem::isFlipped() const {
  WIDGET_LOCKED_READ();
  return m_flipped;
}

// Reads all four values under one lock. Size and position have separate setters, though, so a
// reader between the two calls sees one new and one old.
void MapWidgetOverlayItem::getWidgetRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const {
  WIDGET_LOCKED_READ();
  x = m_x;
  y = m_y;
  width = m_width;
  height = m_height;
}

// Alpha moves from the top byte to w. For 0x80FF4000, x comes from 255, y from 64, z from 0 and w
// from 128, each divided by kWidgetColorMax.
canvas_2d::Vector4f MapWidgetOverlayItem::colorFromArgb(uint32_t argb) {
  canvas_2d::Vector4f c;
  c.x = static_cast<float>((argb >> 16) & 0xFFu) / kWidgetColorMax;
  c.y = static_cast<float>((argb >> 8) & 0xFFu) / kWidgetColorMax;
  c.z = static_cast<float>(argb & 0xFFu) / kWidgetColorMax;
  c.w = static_cast<float>((argb >> 24) & 0xFFu) / kWidgetColorMax;
  return c;
}

// Null when the item has no owner or its owner is another kind of overlay; the callers below check
// for this.
MapWidgetOverlay* MapWidgetOverlayItem::widgetOverlay() const {
  return dynamic_cast<MapWidgetOverlay*>(getOwnerUnlocked());
}

canvas_2d::ICanvasContext* MapWidgetOverlayItem::canvasContext() const {
  MapWidgetOverlay* overlay = widgetOverlay();
  return overlay != nullptr ? overlay->getCanvasContext() : nullptr;
}

bool MapWidgetOverlayItem::getWidgetImg(canvas_2d::ICanvasContext* ctx, const WidgetTexParam& in,
                                        MapWidgetTexParam& out) {
  MapWidgetOverlay* overlay = widgetOverlay();
  return overlay != nullptr && overlay->getWidgetImg(ctx, in, out);
}

void MapWidgetOverlayItem::delWidgetImg(canvas_2d::ICanvasContext* ctx, MapWidgetTexParam& tex) {
  // A key of 0 marks a record never loaded or already given back. Stopping here also avoids the
  // error the overlay logs for an empty id.
  if (tex.key == 0) return;
  MapWidgetOverlay* overlay = widgetOverlay();
  if (overlay != nullptr) overlay->delWidgetImg(ctx, tex);
}

void MapWidgetOverlayItem::drawTexture(canvas_2d::ICanvasContext* ctx, const MapWidgetTexParam& tex, int32_t x,
                                       int32_t y, int32_t w, int32_t h, float scale, float alpha) {
  if (ctx == nullptr) return;
  if (tex.textureID == 0 || tex.imageWidth == 0 || tex.imageHeight == 0) {
    VELD_LOGI(kWidgetTag, "[this=%p]textureID:%d,imageWidth:%d,imageHeight:%d", static_cast<void*>(this), tex.textureID,
              tex.imageWidth, tex.imageHeight);
    return;
  }
  // Scale changes the drawn size but not the position: x 20, w 100 and scale 0.5 cover 20 to 70.
  // The save and restore limit the alpha to this one image.
  ctx->save();
  ctx->globalAlpha(alpha);
  ctx->drawImage(tex.textureID, 0.0f, 0.0f, static_cast<float>(tex.imageWidth), static_cast<float>(tex.imageHeight),
                 static_cast<float>(x), static_cast<float>(y), static_cast<float>(w) * scale,
                 static_cast<float>(h) * scale);
  ctx->restore();
}

// Mind the argument order: source size, then destination, then source origin. Unlike drawTexture
// this does not check the texture, so the caller must pass a loaded one.
void MapWidgetOverlayItem::drawTextureRegion(canvas_2d::ICanvasContext* ctx, const MapWidgetTexParam& tex, float sw,
                                             float sh, float dx, float dy, float sx, float sy, float scale,
                                             float alpha) {
  if (ctx == nullptr) return;
  ctx->save();
  ctx->globalAlpha(alpha);
  ctx->drawImage(tex.textureID, sx, sy, sw, sh, dx, dy, sw * scale, sh * scale);
  ctx->restore();
}

// Counts as day when the item has no owner or the owner has no view.
bool MapWidgetOverlayItem::isDayTime() const {
  MapBaseOverlay* owner = getOwnerUnlocked();
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  return view == nullptr || view->getMapModeTimeState(false).mapTime == 0;
}

}  // namespace veld
