// The widget overlay (code 17) and the widget item base. Screen widgets (the
// traffic bar and the scale line) draw in screen pixels into the overlay's
// 2D canvas: the overlay owns a canvas view the size of the viewport, lets
// every widget draw into its context during the layout pass and hands the
// recorded frame on. It turns widget pictures named by URI into canvas
// images, shared by URI and counted, so an image lives while any widget
// holds it; and it passes taps that no ordinary item took to its widgets,
// truncated to whole pixels.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "canvas/canvas_context.h"
#include "canvas/canvas_view.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "render/base/ref_counted.h"

namespace orvo_app {
class IResourceLoader;
struct ResourceItem;
}  // namespace orvo_app

namespace veld {

// The canvas view the overlay asks its creator for.
inline constexpr int32_t kWidgetCanvasSize = 512;
inline constexpr char kWidgetCanvasName[] = "skarn";
// The fixed values of a picture request to the resource loader.
inline constexpr uint32_t kWidgetRequestFirstWord = 0x01000000u;
inline constexpr int32_t kWidgetRequestOption = 2040;
inline constexpr int32_t kWidgetRequestKind = 7;
inline constexpr int64_t kWidgetTexOptionA = -1;
inline constexpr int64_t kWidgetTexNoContext = -1;
inline constexpr int64_t kWidgetTexOptionB = 0;
inline constexpr int32_t kWidgetStyleModeDefault = 1;
inline constexpr float kWidgetColorMax = 255.0f;

using WidgetStyleMode = int32_t;

// Names a widget picture.
struct WidgetTexParam {
  std::string uri;
  int64_t optionA = kWidgetTexOptionA;
  int64_t jsCtx = kWidgetTexNoContext;
  int64_t optionB = kWidgetTexOptionB;
};

// A decoded picture of the resource loader.
class WidgetImage : public vitrel::RefCounted {
 public:
  bool valid = false;
  std::vector<uint8_t> pixels;  // RGBA rows
  uint16_t width = 0;
  uint16_t height = 0;
};

// The request record handed to the resource loader with the picture's name.
struct WidgetImageRequest {
  uint32_t firstWord = kWidgetRequestFirstWord;
  uint8_t flag = 0;
  int32_t option = kWidgetRequestOption;
  int32_t kind = kWidgetRequestKind;
  uint64_t key = 0;
  int64_t jsCtx = 0;
};

// A loaded widget picture as a canvas image.
struct MapWidgetTexParam {
  vitrel::SmartPtr<WidgetImage> image;
  uint64_t key = 0;
  int32_t textureID = 0;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
};

// Hands out canvas image ids 2, 3, ...; ids given back are not reused.
class ImageIdGenerator {
 public:
  int32_t next();
  void release(int32_t id) { (void)id; }

 private:
  std::mutex m_mutex;
  std::atomic<int32_t> m_counter{1};
};

// Largest side of a widget picture (its width and height are 16-bit).
inline constexpr int32_t kWidgetImageMaxSide = 65535;
inline constexpr int32_t kWidgetImageBytesPerPixel = 4;

// The picture of a host answer: the item's RGBA rows (row stride
// `rowBytes`, or four bytes a pixel when 0) copied into tight rows. An
// invalid picture when the answer is not a decoded image, its size is 0 or
// above kWidgetImageMaxSide, or its bytes are fewer than its rows need.
vitrel::SmartPtr<WidgetImage> WidgetImageFromResourceItem(const orvo_app::ResourceItem& item);

// A picture source that asks `host()` (read at every request; null: no
// loader) for the picture of the URI as a decoded image and answers it
// with WidgetImageFromResourceItem; an invalid picture when the host has
// none. The request record's values are the resource loader's to read and
// do not change the host request.
using HostResourceLoaderGetter = std::function<orvo_app::IResourceLoader*()>;
std::function<vitrel::SmartPtr<WidgetImage>(const WidgetTexParam&, const WidgetImageRequest&)>
MakeHostWidgetImageLoader(HostResourceLoaderGetter host);

class MapWidgetOverlayItem;

class MapWidgetOverlay : public MapBaseOverlay {
 public:
  using Callback = std::function<void(int32_t event, void* data)>;
  using CanvasViewCreator =
      std::function<std::unique_ptr<canvas_2d::CanvasView>(int32_t engineId, int32_t size, const std::string& name)>;
  using CanvasViewDestroyer = std::function<void(std::unique_ptr<canvas_2d::CanvasView> view)>;
  // The picture source: the view's resource loader.
  using ImageLoader =
      std::function<vitrel::SmartPtr<WidgetImage>(const WidgetTexParam& in, const WidgetImageRequest& request)>;

  explicit MapWidgetOverlay(bool lock);
  ~MapWidgetOverlay() override;

  // The overlays facet's widget callbacks, copied at every addition.
  void setCallbacks(const Callback& a, const Callback& b);
  bool hasCallbacks() const;
  int32_t getCallbackSetCount() const;

  void setCanvasViewCreator(CanvasViewCreator creator);
  void setCanvasViewDestroyer(CanvasViewDestroyer destroyer);
  // The overlay's owner installs the picture source (for a map view, the
  // host's resource loader: MakeHostWidgetImageLoader). Without one every
  // picture request fails (false).
  void setImageLoader(ImageLoader loader);

  void Layout(vitrel::LayoutParameter* layout) override;
  // A tap no ordinary item of the overlay took goes to every widget.
  using MapBaseOverlay::hitTest;
  bool hitTest(int32_t type, int32_t x, int32_t y, int32_t mode, std::vector<OverlayFocusInfo>& results,
               int64_t extra) override;
  // A tap in screen pixels: the widgets get it truncated to whole pixels.
  bool onScreenTap(float x, float y, std::vector<OverlayFocusInfo>& results);

  // Loads (or shares) the picture of `in` as a canvas image of `ctx`.
  bool getWidgetImg(canvas_2d::ICanvasContext* ctx, const WidgetTexParam& in, MapWidgetTexParam& out);
  // Gives one holder's share of the image back; the canvas image goes when
  // the last holder gave it back. Clears key, id and size of `tex`.
  void delWidgetImg(canvas_2d::ICanvasContext* ctx, MapWidgetTexParam& tex);

  canvas_2d::CanvasView* getCanvasView() const { return m_canvasView.get(); }
  canvas_2d::ICanvasContext* getCanvasContext() const { return m_context; }
  size_t getCachedImageCount() const { return m_cache.size(); }
  int32_t getLoaderCalls() const { return m_loaderCalls; }

 private:
  struct CachedImage {
    MapWidgetTexParam tex;
    int32_t holders = 0;
  };

  void applyCanvasSettings();
  void forwardTap(int32_t x, int32_t y);

  mutable std::mutex m_callbackMutex;
  Callback m_a;
  Callback m_b;
  int32_t m_sets = 0;

  CanvasViewCreator m_creator;
  CanvasViewDestroyer m_destroyer;
  ImageLoader m_loader;  // under m_callbackMutex
  std::unordered_map<uint64_t, CachedImage> m_cache;
  ImageIdGenerator m_ids;
  std::unique_ptr<canvas_2d::CanvasView> m_canvasView;
  canvas_2d::ICanvasContext* m_context = nullptr;
  int32_t m_loaderCalls = 0;
};

// The common base of the screen widgets: their screen rectangle, switches
// and style mode, and the drawing operations they share.
class MapWidgetOverlayItem : public MapBaseOverlayItem {
 public:
  MapWidgetOverlayItem(int32_t priority, bool lock);
  ~MapWidgetOverlayItem() override;

  virtual void resetWidget();
  virtual void releaseWidgetTextures() {}
  virtual void onWidgetClick(float x, float y) {
    (void)x;
    (void)y;
  }

  void setShown(bool shown);
  void setStyleMode(int32_t mode);
  void setEnabled(bool enabled);
  void setWidgetSize(int32_t width, int32_t height);
  void setWidgetPosition(int32_t x, int32_t y);
  void setFlipped(bool flipped);

  bool isShown() const;
  bool isEnabled() const;
  int32_t getStyleMode() const;
  bool isFlipped() const;
  void getWidgetRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;

  // Red, green, blue, alpha of an ARGB value, each in 0..1.
  static canvas_2d::Vector4f colorFromArgb(uint32_t argb);

 protected:
  MapWidgetOverlay* widgetOverlay() const;
  bool getWidgetImg(canvas_2d::ICanvasContext* ctx, const WidgetTexParam& in, MapWidgetTexParam& out);
  // Nothing for a key of 0.
  void delWidgetImg(canvas_2d::ICanvasContext* ctx, MapWidgetTexParam& tex);
  void drawTexture(canvas_2d::ICanvasContext* ctx, const MapWidgetTexParam& tex, int32_t x, int32_t y, int32_t w,
                   int32_t h, float scale, float alpha);
  void drawTextureRegion(canvas_2d::ICanvasContext* ctx, const MapWidgetTexParam& tex, float sw, float sh, float dx,
                         float dy, float sx, float sy, float scale, float alpha);
  // True when the view's map time is day (0); true without a view.
  bool isDayTime() const;
  // The owner's canvas context (none before its first layout).
  canvas_2d::ICanvasContext* canvasContext() const;

  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  bool m_shown = false;
  bool m_enabled = true;
  bool m_dirty = true;
  bool m_flipped = false;
  int32_t m_styleMode = kWidgetStyleModeDefault;
};

}  // namespace veld
