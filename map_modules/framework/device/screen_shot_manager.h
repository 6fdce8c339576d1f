// Screenshots of a render device: the rendered frame is read back from the
// GPU into a destination buffer the host supplied (a cache element of the
// capture's size and pixel format) and handed to the host's screenshot
// observer; a frame can also be captured to a PNG file.
//
// Threads: everything but the observer, the capture rectangle, the shot mode
// and the flag runs on the device's GL thread. The observer and the
// rectangle are set and used under the manager's mutex, so the host may
// replace them while a shot is delivered; the mode and the flag may be read
// from any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>

#include "map_modules/framework/view/map_view_device_message.h"
#include "qtk/lock.h"
#include "render/gles/gl_pixel_reader.h"

namespace vitrel {
class Framework;
class RenderSystem;
struct ReadPixelResult;
}  // namespace vitrel

namespace veld {

// Pixel format of a cache element: 0 is RGB 5-6-5, other values 32-bit.
enum EGLColorBits : int32_t {
  kEGLColorBits565 = 0,
  kEGLColorBits8888 = 2,
};

enum ScreenShotMode : int32_t {
  kScreenShotOff = 0,
  kScreenShotBack = 1,   // capture from the back surface
  kScreenShotFront = 2,  // capture from the front surface
};

// Parameters of setParameter.
enum BLGLParameter : int32_t {
  kBLGLParameterCallbackMethod = 0,
  kBLGLParameterCaptureRect = 3,
  kBLGLParameterScreenCaptureCallback = 4,
  kBLGLParameterAddCacheElement = 5,
  kBLGLParameterFreeCacheElement = 6,
};

// A destination buffer of the host.
class IScreenShotCacheElement {
 public:
  virtual ~IScreenShotCacheElement() {}
  // The buffer and its row stride in bytes; true when it must be unlocked
  // afterwards.
  virtual bool lock(void** data, int32_t* a, int32_t* b, int32_t& stride) = 0;
  virtual void unlock() = 0;
  virtual void release() = 0;
  virtual int32_t width() = 0;
  virtual int32_t height() = 0;
  virtual int32_t format() = 0;
};

// The host's screenshot observer.
class IScreenShotObserver {
 public:
  virtual ~IScreenShotObserver() {}
  // params: [0] 1 for 32-bit pixels, 0 for RGB 5-6-5; [1] the row value of
  // the read; [2], [3] width and height.
  virtual void onEGLScreenshot(int32_t deviceId, int8_t* pixels, int32_t stride, const int32_t* params,
                               int32_t callbackMethod, IScreenShotCacheElement* element) = 0;
};

inline constexpr int kScreenShotCacheSlots = 8;
inline constexpr int kScreenShotParams = 4;
// Bytes per pixel of the two formats.
inline constexpr int32_t kScreenShotBytes565 = 2;
inline constexpr int32_t kScreenShotBytes8888 = 4;

// The bytes of a `width` x `height` capture: rows of the even width in
// RGB 5-6-5 (2 bytes), of the width in 32-bit colour (4 bytes). 0 for a
// non-positive size.
int64_t ScreenShotReadBytes(int32_t width, int32_t height, bool b565);
// Row bytes of the same.
int64_t ScreenShotRowBytes(int32_t width, bool b565);

class CAScreenShotBufManager {
 public:
  CAScreenShotBufManager();
  // The host's element goes into the first empty slot; false when null or
  // all eight are taken.
  bool addScreenShotCacheElement(IScreenShotCacheElement* element);
  // Releases and empties the first slot of that size and format.
  bool freeScreenShotCacheElement(int32_t width, int32_t height, int32_t format);
  // The first element of that size and of format 0 (b565) or not; it stays
  // in its slot. Null when none.
  IScreenShotCacheElement* getFreeScreenShotCacheElement(int32_t width, int32_t height, bool b565);
  int occupied() const;

 private:
  struct Slot {
    uint64_t word = 0;
    IScreenShotCacheElement* element = nullptr;
    int32_t state = -1;  // -1 empty, 0 occupied
  };
  Slot m_slots[kScreenShotCacheSlots];
};

// The device's screenshot reader is also what its views read the frame
// through (the screenshot business data): the read-back check and surface
// of the GL thread, and reads straight into the caller's memory.
class CGBLScreenShotManager : public IMapViewScreenShotReader {
 public:
  CGBLScreenShotManager();
  ~CGBLScreenShotManager() override;
  CGBLScreenShotManager(const CGBLScreenShotManager&) = delete;
  CGBLScreenShotManager& operator=(const CGBLScreenShotManager&) = delete;

  void setParameter(int32_t parameter, void* data, int32_t a, int32_t b, int32_t c, int32_t d);
  bool isNeedScreenCapture();
  void postScreenShot(int32_t deviceId, vitrel::RenderSystem* renderSystem, bool b565);
  void processScreenShot(int32_t deviceId, vitrel::RenderSystem* renderSystem, bool b565);
  // Reads (x, y, w, h) into the cache element of (w, h); null without an
  // element, a buffer too small for the read, or a failed read.
  int8_t* doScreenCapture(vitrel::RenderSystem* renderSystem, int32_t x, int32_t y, int32_t w, int32_t h,
                          int32_t& stride, int32_t* params, IScreenShotCacheElement** element, bool b565);
  // Reads the framework's whole viewport and has the framework's worker
  // pool write it as a PNG file into the directory `path`, named after
  // `time` (wall-clock microseconds), the pixel size and the device. 1 when
  // the write was handed to the pool, else 0.
  static int32_t doScreenCaptureToPng(int32_t deviceId, vitrel::RenderSystem* renderSystem,
                                      vitrel::Framework* framework, int64_t time, const std::string& path, bool b565);
  // "ScreenShot%04d%02d%02d_%02d%02d%02d_%06lld_%02d%02d" of local time.
  static std::string ScreenShotFileName(int64_t time, int32_t bytesPerPixel, int32_t deviceId);
  // A directory the engine was given: not empty, no ".." component, no
  // control characters.
  static bool IsUsableDirectory(const std::string& path);

  // --- the views' reads (GL thread) ---
  // Reads check canReadPixels first unless the check is turned off.
  bool readCheckFlag() const override { return m_readCheck.load(std::memory_order_relaxed); }
  void setReadCheckFlag(bool on) { m_readCheck.store(on, std::memory_order_relaxed); }
  // A GL context and its read surface are current on the calling thread.
  bool canReadPixels() const override { return vitrel::GlPixelReader::CanReadPixels(); }
  uintptr_t getReadSurface() const override { return vitrel::GlPixelReader::GetReadSurface(); }
  bool readPixels(uintptr_t surface, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out,
                  size_t capacity) override;

  void changeScreenCaptureSize(int32_t w, int32_t h);
  // The mode is set on the GL thread and read anywhere.
  void setShotMode(int32_t mode) { m_shotMode.store(mode, std::memory_order_relaxed); }
  int32_t getShotMode() const { return m_shotMode.load(std::memory_order_relaxed); }
  void setScreenShotFlag(int32_t flag) { m_screenShotFlag.store(flag, std::memory_order_relaxed); }
  int32_t getScreenShotFlag() const { return m_screenShotFlag.load(std::memory_order_relaxed); }
  // True when (x, y, w, h) is a non-empty region inside the capture size.
  static bool IsRectInside(const int32_t rect[4], int32_t width, int32_t height);
  void setFrontSurface(bool front) { m_frontSurface = front; }
  CAScreenShotBufManager& buffers() { return m_buffers; }
  int32_t captureWidth() const { return m_nW; }
  int32_t captureHeight() const { return m_nH; }
  int32_t evenWidth() const { return m_evenW; }
  int32_t powerWidth() const { return m_powW; }
  int32_t powerHeight() const { return m_powH; }
  const float* quad() const { return m_quad; }
  const float* texCoords() const { return m_texCoords; }

 private:
  int32_t m_nW = 0;
  int32_t m_nH = 0;
  int32_t m_powW = 0;
  int32_t m_powH = 0;
  float m_quad[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  float m_texCoords[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::atomic<int32_t> m_shotMode{kScreenShotOff};
  std::atomic<int32_t> m_screenShotFlag{0};
  int32_t m_eScreenCaptureCallbackMethod = 0;
  CAScreenShotBufManager m_buffers;
  int32_t m_evenW = 0;
  int32_t m_evenH = 0;
  bool m_frontSurface = false;
  int32_t m_rect[4] = {0, 0, 0, 0};  // m_mutex
  qtk::Mutex m_mutex;
  IScreenShotObserver* m_pScreenShotObserver = nullptr;  // m_mutex
  std::unique_ptr<vitrel::ReadPixelResult> m_read;       // reused between reads
  std::atomic<bool> m_readCheck{true};
  vitrel::GlPixelReader m_viewReader;  // GL thread
};

}  // namespace veld
