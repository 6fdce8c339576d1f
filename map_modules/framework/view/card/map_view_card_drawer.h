// The card drawer a map view hands out: lays one card out from its markup
// with the card toolkit and draws it into the target the caller named,
// with the card's images from the image provider the caller installed.
// drawCard and setTarget serialise on the drawer's mutex, so a target
// never changes in the middle of a draw; inflating and laying out run
// before the mutex is taken.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/adapter_card_canvas.h"
#include "map_modules/components/card/card.h"
#include "map_modules/components/card/card_bitmap.h"
#include "map_modules/components/drawing_context_adapter.h"
#include "map_modules/framework/view/frame/map_view_canvas_pair.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

// What a provider fills for one image: RGBA pixels of width × height, two
// loader values, the nine-patch flag and the image's scale.
struct MapCardImageInfo {
  std::vector<uint8_t> buffer;
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = -1;
  int32_t loaderValue = 0;
  bool ninePatch = false;
  float scale = 1.0f;
};

class IMapCardImageProvider {
 public:
  virtual ~IMapCardImageProvider() = default;
  // False when the provider has no image of `name`.
  virtual bool provideImage(const std::string& name, const std::string& argument, MapCardImageInfo* info) = 0;
};

// The view's card resources, by index.
class IMapCardResourceSource {
 public:
  virtual ~IMapCardResourceSource() = default;
  virtual vitrel::SmartPtr<vitrel::RefCounted> getResource(int32_t index) = 0;
};

// The card's images, asked of the provider.
class MapViewCardImageLoader : public card::ImageSource {
 public:
  void setProvider(IMapCardImageProvider* provider) { m_provider = provider; }
  IMapCardImageProvider* provider() const { return m_provider; }
  // A card bitmap of the provider's pixels; empty without a provider, when
  // it has no image, for sizes at or below 0 or a buffer smaller than
  // width × height × 4 bytes.
  card::BitmapHandle loadImage(const std::string& name, const std::string& argument);
  card::BitmapHandle getImage(const std::string& url) override { return loadImage(url, std::string()); }

 private:
  IMapCardImageProvider* m_provider = nullptr;
};

class MapViewCardDrawer {
 public:
  MapViewCardDrawer();
  virtual ~MapViewCardDrawer();
  MapViewCardDrawer(const MapViewCardDrawer&) = delete;
  MapViewCardDrawer& operator=(const MapViewCardDrawer&) = delete;

  // Kept only when above 0.
  virtual void setScale(float scale);
  // Inflates and lays the card out from `markup`, then draws it with `id`
  // into the target. False when the markup gives no card.
  virtual bool drawCard(int32_t id, const std::string& markup, void* userData);
  virtual void setTarget(int64_t target);
  virtual void setImageProvider(IMapCardImageProvider* provider);
  virtual void setResourceSource(IMapCardResourceSource* source);

  // The canvas the card draws through (not owned).
  void setCanvas(card::Canvas* canvas) { m_card.setCanvas(canvas); }
  // The card draws through a drawing context adapter around `target` (the
  // view's card canvas), replacing an earlier one; its textures are deleted
  // through the canvas that made them first. A draw holds the target's
  // lock from binding its target to the flush. Null: no canvas.
  void setDrawingTarget(vitrel::SmartPtr<MapCardDrawingTarget> target);
  MapCardDrawingTarget* drawingTarget() const { return m_drawingTarget.Get(); }
  float scale() const { return m_scale; }
  int64_t target();
  void* userData() const { return m_userData; }
  const card::Card& card() const { return m_card; }
  // The card, for settings of the toolkit the drawer does not sequence
  // (its glyph engine).
  card::Card& card() { return m_card; }
  MapViewCardImageLoader& imageLoader() { return m_loader; }
  vitrel::RefCounted* resource() const { return m_resource.Get(); }
  int32_t lastDrawnId() const { return m_lastDrawnId; }

 private:
  qtk::Mutex m_mutex;
  // The card's own drawing chain (before the card, which deletes its
  // textures through it when it goes).
  vitrel::SmartPtr<MapCardDrawingTarget> m_drawingTarget;
  std::unique_ptr<DrawingContextAdapter> m_adapter;
  std::unique_ptr<AdapterCardCanvas> m_canvas;
  card::Card m_card;
  MapViewCardImageLoader m_loader;
  vitrel::SmartPtr<vitrel::RefCounted> m_resource;
  float m_scale = 1.0f;
  void* m_userData = nullptr;
  int64_t m_target = 0;
  int32_t m_lastDrawnId = 0;
};

}  // namespace veld
