// The SDK overlay engine's pieces that every engine object carries: its
// overlay container (with the layer interface it creates overlays through),
// the process-wide render settings (whose first field is the render back-end
// kind), and the pixel reader that copies a rectangle of the current surface.
#pragma once

#include <stdint.h>

#include <mutex>
#include <vector>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_animation.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "render/gles/gl_pixel_reader.h"

class IOrvoEngine;

// Process-wide render settings of the SDK overlay engine.
struct GLOverlayRenderSettings {
  // Render back-end kind: 0 OpenGL ES, 1 another back-end (no GL calls).
  int32_t backendKind = 0;
};

// The settings object; callers may change its fields (set once at start-up;
// tests switch the back-end kind).
GLOverlayRenderSettings& GetGLOverlayRenderSettings();

// What the overlay container asks of the overlay layer that feeds it: an
// overlay for options filed without one. The layer keeps ownership of what
// it makes; null when it makes none.
class GLOverlayLayerInterface {
 public:
  virtual ~GLOverlayLayerInterface() = default;
  virtual GLOverlay* CreateOverlayForOptions(GLOverlayOptions* options) = 0;
};

// The SDK overlay container of one engine object, owned by that engine. It
// files (options, overlay) pairs by options, keeps them in draw order (by
// z-index, then by filing order) and draws one level per pass. It owns
// neither options nor overlays. Every operation takes the container's lock.
class GLOverlayContainer {
 public:
  GLOverlayContainer(IOrvoEngine* owner, void* extra);
  ~GLOverlayContainer() = default;
  GLOverlayContainer(const GLOverlayContainer&) = delete;
  GLOverlayContainer& operator=(const GLOverlayContainer&) = delete;

  IOrvoEngine* owner() const { return owner_; }

  // The layer that makes overlays for options filed without one (null: none;
  // Add then files nothing).
  void SetLayer(GLOverlayLayerInterface* layer);
  // Files the pair; with a null overlay the layer is asked for one. Nothing
  // without a layer, for null options, for options filed already or when
  // the layer makes no overlay. The overlay gets the map context and, when
  // it has none, the options. True when the pair was filed.
  bool Add(GLOverlayOptions* options, GLOverlay* overlay);
  // Takes the pair of these options out; deletes nothing. False when they
  // were not filed.
  bool Remove(GLOverlayOptions* options);
  // The overlay filed for these options, or null.
  GLOverlay* Find(GLOverlayOptions* options) const;
  // The options in draw order (re-sorted first when marked dirty).
  std::vector<GLOverlayOptions*> SortedList();
  // Has the order recomputed before the next draw or list.
  void MarkDirty();
  // Draws the visible overlays whose options have `level` (1..9), in draw
  // order; answers how many were drawn (0 for a level out of range).
  int32_t Draw(int32_t level);
  // The map's vector style, through which overlays reach the layer's
  // resource provider.
  GLOverlayVectorStyle* VectorStyle() { return &vectorStyle_; }
  // The animations whose listener came due while the overlays drew; the
  // layer takes them after its draw and calls their listeners.
  GLAnimationEventQueue* AnimationEvents() { return &animationEvents_; }

  size_t size() const;

 private:
  struct Entry {
    GLOverlayOptions* options;
    GLOverlay* overlay;
    uint64_t order;
  };
  void SortLocked();

  IOrvoEngine* owner_;
  mutable std::mutex mutex_;
  GLOverlayLayerInterface* layer_ = nullptr;
  std::vector<Entry> entries_;
  uint64_t nextOrder_ = 0;
  bool dirty_ = false;
  GLOverlayVectorStyle vectorStyle_;
  GLAnimationEventQueue animationEvents_;
};

// Reads pixels of the current GL surface (the context current on the
// calling thread) straight into the caller's buffer, whatever pack state the
// renderer left. A screen shot is waited for at once, so a pixel-pack buffer
// would only add a copy and a second store of the shot's size (see
// render/gles/gl_pixel_reader.h).
// Placeholder: RGBA8 reads only; no pixel-format or back-end handling of the
// SDK overlay engine yet.
class GLScreenShotReader {
 public:
  // Reads the rectangle (x, y, width, height) as RGBA, 4 bytes per pixel,
  // bottom row first, into `buffer`, which holds at least width * height * 4
  // bytes. False (buffer untouched) for a null buffer, a negative origin, a
  // non-positive size, no current context or a GL error.
  bool read(uint8_t* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
  // Frees any GL object the reader keeps; call on the GL thread while the
  // context is current (elsewhere it is only forgotten and ends with its
  // context).
  void release() { reader_.Release(); }

 private:
  vitrel::GlPixelReader reader_;
};
