// The SDK overlay engine's pieces that every engine object carries: its
// overlay container (with the listener it creates overlays through), the
// process-wide render settings (render/gl_render_settings.h), and the pixel
// reader that copies a rectangle of the current surface.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_animation.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_settings.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "render/gles/gl_pixel_reader.h"

// Told of every overlay a container adds (an array holding that one).
class GLOverlayAddObserver {
 public:
  virtual ~GLOverlayAddObserver() = default;
  virtual void OnOverlaysAdded(const std::vector<GLOverlay*>& overlays) = 0;
};

// The overlays of one owner, keyed by their options, in draw order (level,
// then z-index, then sub-order; ties keep the order they were added in),
// drawn pass by pass: pass N draws the overlays of level N whose bounds meet
// the view. The container owns neither options nor overlays; it owns its
// render context and its map context (the camera state it copies from the
// owner at every pass).
//
// Threads: one re-entrant lock covers Add, Remove, Find, the key lists and
// a whole pass, so Remove returns only after a pass drawing that overlay has
// ended; the passes the engine draws without the layer's mutex are
// serialised with the layer's calls by it. The pending tasks run after the
// pass, outside the lock. A layer takes its own lock before the container's
// (LockPasses after LockTable): the listener and the add observer are
// therefore called with the container's lock released, and a listener or
// observer that is replaced or leaves waits for the calls of it in flight
// on other threads (its calls must not wait for the lock of whoever makes
// it leave). VetoDraw is called inside a pass and takes no lock.
class GLOverlayContainer {
 public:
  // Neither is owned; both may be null (no camera: nothing is culled).
  GLOverlayContainer(OverlayContainerOwner* owner, SdkViewportInterface* viewport);
  ~GLOverlayContainer();
  GLOverlayContainer(const GLOverlayContainer&) = delete;
  GLOverlayContainer& operator=(const GLOverlayContainer&) = delete;

  OverlayContainerOwner* owner() const { return mapContext_->GetOwnerEngine(); }

  // Adds the key (once): with a listener and no overlay given, the listener
  // is asked for one (outside the lock); an overlay gets the map context
  // and, when it has no options, the key. A key may stay without an overlay
  // (also when it was removed while the listener made one). False for null
  // options or a key already present (nothing changes then).
  bool Add(GLOverlayOptions* options, GLOverlay* overlay);
  // Takes the key out (the others keep their order) and releases its
  // overlay; deletes nothing. False when the key is not present.
  bool Remove(GLOverlayOptions* options);
  // The keys in their current order, and re-sorted first when dirty.
  std::vector<GLOverlayOptions*> Keys() const;
  std::vector<GLOverlayOptions*> SortedKeys();
  // Has the order recomputed before the next sorted read or pass.
  void MarkDirty();
  // The overlay of the key, or null.
  GLOverlay* Find(GLOverlayOptions* options) const;
  void SetListener(GLOverlayListener* listener);
  GLOverlayListener* GetListener() const { return mapContext_->GetListener(); }
  // For listeners that share the container (several overlay layers on one
  // map): the one that joined last listens; one that leaves while it
  // listens hands listening back to the latest that joined before it and
  // is still there (none: no listener); one that leaves while another
  // listens changes nothing.
  void JoinListener(GLOverlayListener* listener);
  void LeaveListener(GLOverlayListener* listener);
  void SetAddObserver(GLOverlayAddObserver* observer);
  GLOverlayAddObserver* GetAddObserver() const;
  // The map's vector style, through which overlays reach the layer's
  // resource provider.
  GLOverlayVectorStyle* GetStyleConfig() { return &vectorStyle_; }
  // The images the overlays ask for by id, icon name or symbol, made once.
  GLOverlayImageCache* GetImageCache() { return &imageCache_; }
  GLOverlayMapContext* GetMapContext() { return mapContext_.get(); }
  // The render device, shader program cache and texture manager the
  // container's overlays draw with.
  GLRenderContext* GetRenderContext() { return renderContext_.get(); }
  void UpdateMapState();
  // One pass; answers how many overlays it drew. Pass 3 draws none: it
  // refreshes the map state and runs the pending tasks even when empty;
  // any other pass of an empty container does nothing.
  int32_t Draw(int32_t pass);
  // The animations whose listener came due while the overlays drew; the
  // layer takes them after its draw and calls their listeners.
  GLAnimationEventQueue* AnimationEvents() { return &animationEvents_; }

  size_t size() const;

  // Holds off passes (and Add, Remove) while held: a caller that changes
  // what a pass reads of its overlays on another thread holds it.
  std::unique_lock<std::recursive_mutex> LockPasses() const { return std::unique_lock<std::recursive_mutex>(lock_); }

 private:
  // A key and its overlay (null: none), kept together so that a pass reads
  // both in draw order without a look-up.
  struct Entry {
    GLOverlayOptions* options;
    GLOverlay* overlay;
  };
  void SortLocked();
  std::vector<GLOverlayOptions*> KeysLocked() const;
  // A call of a listener or observer made outside lock_, and the wait for
  // those of one callee on other threads.
  void BeginListenerCall(const void* callee);
  void EndListenerCall(const void* callee);
  void WaitForListenerCalls(const void* callee);
  struct ListenerCall {
    const void* callee;
    std::thread::id thread;
  };

  mutable std::recursive_mutex lock_;
  std::vector<Entry> entries_;
  // Key -> overlay, for Find.
  std::map<GLOverlayOptions*, GLOverlay*> overlays_;
  bool dirty_ = false;
  GLOverlayVectorStyle vectorStyle_;
  GLOverlayImageCache imageCache_{&vectorStyle_};
  GLOverlayAddObserver* addObserver_ = nullptr;
  // The listeners that joined and have not left, earliest first.
  std::vector<GLOverlayListener*> joinedListeners_;
  std::unique_ptr<GLRenderContext> renderContext_;
  std::unique_ptr<GLOverlayMapContext> mapContext_;
  GLAnimationEventQueue animationEvents_;
  // The listener and observer calls in flight; a leaf lock.
  std::mutex callsMutex_;
  std::condition_variable callsDone_;
  std::vector<ListenerCall> calls_;
};

// The bytes of one pixel read in the GL (format, type), for the read
// formats a screen shot converts to RGBA8: RGBA, RGB and BGRA bytes, and
// RGB 5-6-5, RGBA 4-4-4-4 and RGBA 5-5-5-1 shorts. 0 for any other pair.
uint32_t ScreenShotPixelBytes(uint32_t format, uint32_t type);
// Converts `count` pixels read in (format, type) (tight, shorts in the
// machine's byte order, as glReadPixels writes them) to RGBA8, channels
// widened to the full byte range. False, `rgba` untouched, for a pair
// ScreenShotPixelBytes does not know.
bool ConvertScreenShotPixels(uint32_t format, uint32_t type, const uint8_t* pixels, size_t count, uint8_t* rgba);

// Reads pixels of the current GL surface (the context current on the
// calling thread) into the caller's buffer, whatever pack state the
// renderer left. The rectangle is read in the context's implementation read
// format (GL_IMPLEMENTATION_COLOR_READ_FORMAT and _TYPE, what the surface
// holds): straight into the caller's buffer when that is RGBA bytes, else
// into a buffer of the reader's own and converted to RGBA8. A screen shot
// is waited for at once, so a pixel-pack buffer would only add a copy and a
// second store of the shot's size (see render/gles/gl_pixel_reader.h).
class GLScreenShotReader {
 public:
  // Reads the rectangle (x, y, width, height) as RGBA, 4 bytes per pixel,
  // bottom row first, into `buffer`, which holds at least width * height * 4
  // bytes. False (buffer untouched) for a null buffer, a negative origin, a
  // non-positive size, no current context, a read format it does not
  // convert (logged) or a GL error.
  bool read(uint8_t* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
  // The read format of the last successful read (GL enums; 0 before one).
  uint32_t lastFormat() const { return lastFormat_; }
  uint32_t lastType() const { return lastType_; }
  // Frees any GL object the reader keeps; call on the GL thread while the
  // context is current (elsewhere it is only forgotten and ends with its
  // context).
  void release() { reader_.Release(); }

 private:
  vitrel::GlPixelReader reader_;
  std::vector<uint8_t> staging_;
  uint32_t lastFormat_ = 0;
  uint32_t lastType_ = 0;
};
