/*
 * Captures rendered frames in two ways. For the host, postScreenShot checks the shot mode and
 * rectangle, reads the pixels into a buffer the host registered as a cache element, and passes
 * them to the observer. For files, doScreenCaptureToPng reads the whole viewport and queues a task
 * that encodes the PNG on the worker pool. The host must first set the mode, surface size,
 * rectangle, a matching element and the observer, or no capture is delivered. The rectangle and
 * the observer are guarded by m_mutex, which is not held during the pixel read.
 */
#include "map_modules/framework/device/screen_shot_manager.h"

#include <png.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <utility>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/device/pso_cache.h"
#include "qtk/clock.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/task.h"
#include "render/system/render_system.h"

namespace veld {

namespace {

constexpr char kShotTag[] = "screenshots";
constexpr size_t kShotNameChars = 96;
constexpr int64_t kShotMicrosPerSecond = 1000000;
constexpr int kShotYearBase = 1900;
constexpr uint32_t kShotPngTaskCategory = 8;
constexpr uint32_t kShotPngTaskType = 1;
constexpr int32_t kShotPngTaskPriority = 0x100000;
constexpr int32_t kShotFormatRgba = 0;  // the row value reported for 32-bit reads
constexpr int32_t kShotFormat565 = 9;

// Gives the smallest power of two that is at least v: 1080 gives 2048, 1024 stays 1024, and zero
// or negative input gives 1. The cap at 1 << 30 keeps the shift from overflowing, so larger inputs
// also give 1 << 30.
int32_t ShotPowerOfTwo(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

// RGBA bytes to one RGB 5-6-5 pixel.
uint16_t ShotPack565(const uint8_t* rgba) {
  // Keeps the top 5, 6 and 5 bits of red, green and blue and drops alpha. For example (255, 128,
  // 0) gives 31 << 11 | 32 << 5 | 0 = 0xFC00.
  return static_cast<uint16_t>(((rgba[0] >> 3) << 11) | ((rgba[1] >> 2) << 5) | (rgba[2] >> 3));
}

// RGBA rows of `width` pixels to `out` (rows `outStride` apart) in 32-bit
// colour or RGB 5-6-5, the even width's padding pixel zeroed.
void ShotConvert(const uint8_t* rgba, size_t inStride, int32_t width, int32_t height, bool b565, uint8_t* out,
                 size_t outStride) {
  const size_t rowBytes = static_cast<size_t>(ScreenShotRowBytes(width, b565));
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* in = rgba + static_cast<size_t>(row) * inStride;
    uint8_t* dst = out + static_cast<size_t>(row) * outStride;
    if (!b565) {
      memcpy(dst, in, rowBytes);
      continue;
    }
    // The loop below writes only `width` pixels, so this clear is what defines the extra pixel of
    // an odd width.
    memset(dst, 0, rowBytes);
    for (int32_t x = 0; x < width; ++x) {
      const uint16_t p = ShotPack565(in + static_cast<size_t>(x) * 4);
      // Low byte first: 0xFC00 is stored as 00 FC.
      dst[2 * x] = static_cast<uint8_t>(p);
      dst[2 * x + 1] = static_cast<uint8_t>(p >> 8);
    }
  }
}

// Writes bottom-up RGBA rows as a PNG file (top row first).
bool ShotWritePng(const std::string& file, const std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
  FILE* f = fopen(file.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // libpng reports errors by jumping back here with a non-zero value. The block is then skipped
  // with `ok` still false, and control goes on to the shared cleanup below, so the structs and the
  // file are released on every path.
  if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(width) * 4;
    // The read delivers the bottom row first while PNG stores the top row first, hence the walk
    // from the last row down to 0.
    for (int32_t row = height - 1; row >= 0; --row) {
      png_write_row(png, const_cast<png_bytep>(rgba.data() + static_cast<size_t>(row) * stride));
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
  // fclose stands first in the condition so that it runs even after an encoding error. Its result
  // counts too, because buffered data may fail to reach the disk only at this point.
  ok = fclose(f) == 0 && ok;
  // A partly written image is not left behind.
  if (!ok) remove(file.c_str());
  return ok;
}

// Encodes and writes a captured frame on the worker pool; owns the pixels.
class ScreenShotPngTask : public zrc::AsyncTask {
 public:
  // Takes the path and pixels by value and moves them in, so the task does not depend on the
  // caller's buffers when it runs later on another thread.
  ScreenShotPngTask(std::string file, std::vector<uint8_t> rgba, int32_t width, int32_t height)
      : zrc::AsyncTask(nullptr, kShotPngTaskCategory, kShotPngTaskPriority, kShotPngTaskType),
        m_file(std::move(file)),
        m_rgba(std::move(rgba)),
        m_width(width),
        m_height(height) {
    SetName("ScreenShotPngTask");
    SetOwnerGuid(NextFileSaveTaskNumber());
  }
  void Run() override {
    if (!ShotWritePng(m_file, m_rgba, m_width, m_height)) {
      VELD_LOGE(kShotTag, "postScreenShot Save image failed %s", m_file.c_str());
    }
    // Swapping with an empty vector gives the memory back as soon as the write ends; clear() would
    // keep the capacity until the task itself is destroyed.
    std::vector<uint8_t>().swap(m_rgba);
  }

 private:
  std::string m_file;
  std::vector<uint8_t> m_rgba;
  int32_t m_width;
  int32_t m_height;
};

}  // namespace

// In 5-6-5 a row is rounded up to an even number of pixels: width 5 counts as 6, width 6 stays 6.
// 32-bit rows are not padded. ShotConvert and the stride check in doScreenCapture both rely on
// this size, so they must keep using the same rule.
int64_t ScreenShotRowBytes(int32_t width, bool b565) {
  if (width <= 0) return 0;
  if (b565) return static_cast<int64_t>((width + 1) & ~1) * kScreenShotBytes565;
  return static_cast<int64_t>(width) * kScreenShotBytes8888;
}

int64_t ScreenShotReadBytes(int32_t width, int32_t height, bool b565) {
  if (width <= 0 || height <= 0) return 0;
  return ScreenShotRowBytes(width, b565) * height;
}

// ---------------------------------------------------------------------------
// Cache elements

CAScreenShotBufManager::CAScreenShotBufManager() = default;

// A slot with state -1 is free and one with state 0 holds an element. The first free slot is
// taken; there is no check for duplicates, so adding the same element twice uses two slots. On a
// null element or a full table nothing is stored and the element is not released.
bool CAScreenShotBufManager::addScreenShotCacheElement(IScreenShotCacheElement* element) {
  if (element != nullptr) {
    for (int i = 0; i < kScreenShotCacheSlots; ++i) {
      if (m_slots[i].state != -1) continue;
      m_slots[i].element = element;
      m_slots[i].state = 0;
      VELD_LOGI(kShotTag, "[this=%p]ok: %d, %p\n", static_cast<void*>(this), i, static_cast<void*>(element));
      return true;
    }
  }
  VELD_LOGI(kShotTag, "[this=%p]addScreenShotCacheElement fail:\n", static_cast<void*>(this));
  return false;
}

// Frees at most one element per call, the one in the lowest matching slot. The format must be
// equal here, whereas getFreeScreenShotCacheElement only tells 5-6-5 from everything else.
bool CAScreenShotBufManager::freeScreenShotCacheElement(int32_t width, int32_t height, int32_t format) {
  for (Slot& slot : m_slots) {
    if (slot.state != 0 || slot.element == nullptr) continue;
    if (slot.element->width() == width && slot.element->height() == height && slot.element->format() == format) {
      IScreenShotCacheElement* element = slot.element;
      // The slot is emptied before release(), so the table no longer refers to the element when it
      // lets go of it; the local pointer keeps it reachable for the call.
      slot = Slot();
      element->release();
      return true;
    }
  }
  VELD_LOGI(kShotTag, "[this=%p] freeScreenShotCacheElement fail:\n", static_cast<void*>(this));
  return false;
}

// Finds an element of exactly this size and depth. The slot is not marked as taken, so the next
// capture of the same size gets the same element and overwrites its pixels.
IScreenShotCacheElement* CAScreenShotBufManager::getFreeScreenShotCacheElement(int32_t width, int32_t height,
                                                                               bool b565) {
  for (Slot& slot : m_slots) {
    if (slot.state != 0 || slot.element == nullptr) continue;
    const bool is565 = slot.element->format() == kEGLColorBits565;
    if (slot.element->width() == width && slot.element->height() == height && is565 == b565) return slot.element;
  }
  VELD_LOGI(kShotTag, "[this=%p]fail: nTargetWidth %d, nTargetHeight %d, b565 %d\n", static_cast<void*>(this), width,
            height, b565 ? 1 : 0);
  // Reached only when nothing matched: lists the registered elements, so that the log shows which
  // size or format differs from the request.
  for (int i = 0; i < kScreenShotCacheSlots; ++i) {
    if (m_slots[i].state != 0 || m_slots[i].element == nullptr) continue;
    VELD_LOGI(kShotTag, "[this=%p]buf.m_element[%d]: Width %d, Height %d, format %d\n", static_cast<void*>(this), i,
              m_slots[i].element->width(), m_slots[i].element->height(), m_slots[i].element->format());
  }
  return nullptr;
}

int CAScreenShotBufManager::occupied() const {
  int n = 0;
  for (const Slot& slot : m_slots) n += slot.state == 0 ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------------------
// Manager

CGBLScreenShotManager::CGBLScreenShotManager() : m_read(new vitrel::ReadPixelResult()) {}

CGBLScreenShotManager::~CGBLScreenShotManager() = default;

// The mode must match the surface in use: the front mode needs a front surface and the back mode a
// surface that is not front. Any other mode value gives false.
bool CGBLScreenShotManager::isNeedScreenCapture() {
  const int32_t mode = getShotMode();
  const bool need = mode != kScreenShotOff &&
                    ((mode == kScreenShotFront && m_frontSurface) || (mode == kScreenShotBack && !m_frontSurface));
  VELD_LOGI(kShotTag, "[this=%p]CGBLScreenShotManager isNeedScreenCapture: bNeed=%d,ShotMode=%d, FrontSurface=%d",
            static_cast<void*>(this), need ? 1 : 0, mode, m_frontSurface ? 1 : 0);
  return need;
}

// The meaning of `data`, `a`, `b` and `c` depends on `parameter`; unknown parameters are ignored.
void CGBLScreenShotManager::setParameter(int32_t parameter, void* data, int32_t a, int32_t b, int32_t c,
                                         int32_t /*d*/) {
  switch (parameter) {
    case kBLGLParameterCallbackMethod:
      m_eScreenCaptureCallbackMethod = a;
      VELD_LOGI(kShotTag, "[this=%p]m_eScreenCaptureCallbackMethod m_eScreenCaptureCallbackMethod = %d",
                static_cast<void*>(this), a);
      break;
    case kBLGLParameterCaptureRect:
      if (data != nullptr) {
        qtk::AutoLock lock(m_mutex);
        // `data` must point to four 32-bit integers in the order x, y, width, height. They are
        // checked against the surface only when a capture runs, so the rectangle may be set before
        // the size.
        memcpy(m_rect, data, sizeof m_rect);
        VELD_LOGI(kShotTag, "[this=%p][%d, %d, %d, %d]", static_cast<void*>(this), m_rect[0], m_rect[1], m_rect[2],
                  m_rect[3]);
      }
      break;
    case kBLGLParameterScreenCaptureCallback: {
      qtk::AutoLock lock(m_mutex);
      // The cast from void* adjusts nothing, so the caller must pass a pointer that was an
      // IScreenShotObserver* before it became void*. The same holds for IScreenShotCacheElement*
      // below. Null removes the observer.
      m_pScreenShotObserver = static_cast<IScreenShotObserver*>(data);
      VELD_LOGI(kShotTag, "[this=%p]BLGLParameterScreenCaptureCallback m_pScreenShotObserver = %p",
                static_cast<void*>(this), data);
      break;
    }
    case kBLGLParameterAddCacheElement:
      m_buffers.addScreenShotCacheElement(static_cast<IScreenShotCacheElement*>(data));
      break;
    case kBLGLParameterFreeCacheElement:
      m_buffers.freeScreenShotCacheElement(a, b, c);
      break;
    default:
      break;
  }
}

// Derives the sizes, the quad and its texture coordinates from the surface size. For 1080x1920
// both power-of-two sides are 2048, so the coordinates end at u = 0.527 and v = 0.9375, the part
// of such a texture that the image covers.
void CGBLScreenShotManager::changeScreenCaptureSize(int32_t w, int32_t h) {
  m_nW = w;
  m_nH = h;
  m_evenW = (w + 1) & ~1;
  m_evenH = h;
  m_powW = ShotPowerOfTwo(w);
  m_powH = ShotPowerOfTwo(h);
  const float fw = static_cast<float>(w);
  const float fh = static_cast<float>(h);
  const float quad[8] = {0.0f, 0.0f, fw, 0.0f, fw, fh, 0.0f, fh};
  memcpy(m_quad, quad, sizeof quad);
  const float u = m_powW > 0 ? fw / static_cast<float>(m_powW) : 0.0f;
  const float v = m_powH > 0 ? fh / static_cast<float>(m_powH) : 0.0f;
  const float tex[8] = {0.0f, 0.0f, u, 0.0f, u, v, 0.0f, v};
  memcpy(m_texCoords, tex, sizeof tex);
}

void CGBLScreenShotManager::postScreenShot(int32_t deviceId, vitrel::RenderSystem* renderSystem, bool b565) {
  VELD_LOGI(kShotTag, "[this=%p]PostScreenShot begin ==>", static_cast<void*>(this));
  processScreenShot(deviceId, renderSystem, b565);
  VELD_LOGI(kShotTag, "[this=%p]processScreenShot end   <==", static_cast<void*>(this));
}

void CGBLScreenShotManager::processScreenShot(int32_t deviceId, vitrel::RenderSystem* renderSystem, bool b565) {
  if (!isNeedScreenCapture()) return;
  if (m_nW == 0 || m_nH == 0) {
    MapLogPrint(kMapLogDetail, kShotTag, __func__, __LINE__,
                "[this=%p][deviceid=%d]processScreenShot return. m_nW=%d, m_nH=%d", static_cast<void*>(this), deviceId,
                m_nW, m_nH);
    return;
  }
  int32_t rect[4];
  {
    // The rectangle is copied under the lock and used from the copy, so the checked values are the
    // ones captured even if the host sets a new rectangle meanwhile.
    qtk::AutoLock lock(m_mutex);
    memcpy(rect, m_rect, sizeof rect);
  }
  // The host's rectangle is read only where the surface has pixels.
  if (!IsRectInside(rect, m_nW, m_nH)) {
    VELD_LOGE(kShotTag, "[this=%p][deviceid=%d]processScreenShot refused: xywh=[%d, %d, %d, %d], m_nWH=[%d, %d]",
              static_cast<void*>(this), deviceId, rect[0], rect[1], rect[2], rect[3], m_nW, m_nH);
    return;
  }
  int32_t stride = 0;
  int32_t params[kScreenShotParams] = {0, 0, 0, 0};
  IScreenShotCacheElement* element = nullptr;
  int8_t* pixels = doScreenCapture(renderSystem, rect[0], rect[1], rect[2], rect[3], stride, params, &element, b565);
  // Null covers a missing element, a failed lock, a stride that is too short and a failed read;
  // the observer is not told in any of these cases.
  if (pixels == nullptr) return;
  // Held through the callback, so the observer cannot be replaced or removed by setParameter while
  // it is being called.
  qtk::AutoLock lock(m_mutex);
  if (m_pScreenShotObserver != nullptr) {
    m_pScreenShotObserver->onEGLScreenshot(deviceId, pixels, stride, params, m_eScreenCaptureCallbackMethod, element);
    VELD_LOGI(kShotTag, "[this=%p][deviceid=%d]onEGLScreenshot pBmpData=%p stride=%d end", static_cast<void*>(this),
              deviceId, static_cast<void*>(pixels), stride);
  } else {
    VELD_LOGI(kShotTag, "[this=%p][deviceid=%d]onEGLScreenshot m_pScreenShotObserver==NULL", static_cast<void*>(this),
              deviceId);
  }
}

bool CGBLScreenShotManager::readPixels(uintptr_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                       uint8_t* out, size_t capacity) {
  if (out == nullptr || width <= 0 || height <= 0) return false;
  // Computed in 64 bits: 65536 x 65536 pixels would wrap to 0 in 32 bits and pass the capacity
  // check.
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kScreenShotBytes8888;
  if (bytes > capacity) {
    VELD_LOGE(kShotTag, "[this=%p]read of %dx%d refused: %zu bytes of room", static_cast<void*>(this), width, height,
              capacity);
    return false;
  }
  return m_viewReader.ReadSurface(surface, out, x, y, width, height);
}

// Returns the element's pixel memory, or null on failure. `element` is set as soon as a match is
// found, so it can be non-null although the capture fails; `params` is filled only on success.
int8_t* CGBLScreenShotManager::doScreenCapture(vitrel::RenderSystem* renderSystem, int32_t x, int32_t y, int32_t w,
                                               int32_t h, int32_t& stride, int32_t* params,
                                               IScreenShotCacheElement** element, bool b565) {
  IScreenShotCacheElement* found = nullptr;
  void* destination = nullptr;
  bool unlock = false;
  if (isNeedScreenCapture()) {
    found = m_buffers.getFreeScreenShotCacheElement(w, h, b565);
    if (element != nullptr) *element = found;
    if (found != nullptr) {
      int32_t a = 0;
      int32_t b = 0;
      unlock = found->lock(&destination, &a, &b, stride);
    }
  }
  VELD_LOGI(kShotTag,
            "[this=%p]pScreenCache=%p: %p, m_nWH=[%d, %d], xywh=[%d, %d, %d, %d], b565=%d, pParams=%p, pBmpData=%p",
            static_cast<void*>(this), static_cast<void*>(found), destination, m_nW, m_nH, x, y, w, h, b565 ? 1 : 0,
            static_cast<void*>(params), destination);
  if (destination == nullptr || renderSystem == nullptr) {
    // `unlock` is true only when lock() on a found element succeeded, so `found` is not null here.
    // Each later path must likewise unlock exactly once.
    if (unlock) found->unlock();
    return nullptr;
  }
  // The element's rows must hold a whole row of the read, and its buffer
  // stride x height bytes the whole read.
  const int64_t rowBytes = ScreenShotRowBytes(w, b565);
  const int64_t size = ScreenShotReadBytes(w, h, b565);
  // A size of 0 means a width or height that is not positive. The stride comes from the element,
  // and a shorter one would let ShotConvert write a row past its end into the next, and the last
  // row past the buffer.
  const bool fits = size > 0 && stride >= rowBytes;
  bool ok = false;
  const int64_t start = qtk::WallClockMicros();
  if (fits) {
    // The read is RGBA in both depths; ShotConvert reduces it afterwards and bridges the two
    // strides. It goes through m_read first, so a failed read leaves the element's pixels as they
    // were.
    ok = renderSystem->ReadPixel(*m_read, x, y, w, h, 0, vitrel::kPixelFormatRGBA8) && m_read->ok;
    if (ok) {
      ShotConvert(m_read->pixels.data(), static_cast<size_t>(m_read->stride), w, h, b565,
                  static_cast<uint8_t*>(destination), static_cast<size_t>(stride));
    }
  } else {
    VELD_LOGE(kShotTag, "[this=%p]ReadPixel refused: stride=%d, row=%ld, wh=[%d,%d]", static_cast<void*>(this), stride,
              static_cast<long>(rowBytes), w, h);
  }
  VELD_LOGI(kShotTag, "[this=%p]ReadPixel isScreenShot=%d, format=%d, stride=%d, size=%d, wh=[%d,%d], cost=%ld ms",
            static_cast<void*>(this), ok ? 1 : 0, b565 ? kShotFormat565 : kShotFormatRgba, stride,
            static_cast<int>(size), w, h, static_cast<long>((qtk::WallClockMicros() - start) / 1000));
  if (unlock) found->unlock();
  if (!ok) return nullptr;
  // The observer's parameters: 1 for 32-bit colour or 0 for 5-6-5, the format value, then width
  // and height in pixels.
  params[0] = b565 ? 0 : 1;
  params[1] = static_cast<int8_t>(b565 ? kShotFormat565 : kShotFormatRgba);
  params[2] = w;
  params[3] = h;
  return static_cast<int8_t*>(destination);
}

// Widened to 64 bits so that the sums cannot overflow: x = 2147483647 with w = 1 gives 2147483648
// and is refused. A rectangle may touch the edge: x = 100 with w = 980 fits a width of 1080. Empty
// rectangles are refused.
bool CGBLScreenShotManager::IsRectInside(const int32_t rect[4], int32_t width, int32_t height) {
  const int64_t x = rect[0];
  const int64_t y = rect[1];
  const int64_t w = rect[2];
  const int64_t h = rect[3];
  return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= width && y + h <= height;
}

bool CGBLScreenShotManager::IsUsableDirectory(const std::string& path) {
  if (path.empty()) return false;
  for (char ch : path) {
    // Without the unsigned cast, bytes from 0x80 up, as in UTF-8 names, would be negative where
    // char is signed and be refused as control characters.
    if (static_cast<unsigned char>(ch) < 0x20) return false;
  }
  size_t start = 0;
  // Compares whole path components, so "a/../b" is refused but "a/..b" passes. After a trailing
  // slash `start` equals the size and substr gives an empty last part, which is accepted.
  while (start <= path.size()) {
    const size_t end = path.find('/', start);
    const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

// `time` is in microseconds since the epoch and is printed as local time. The remainder below one
// second follows in six digits, so 1500000 gives second 1 and "500000". The last group joins pixel
// size and device: 4 bytes on device 1 ends the name in "_0401".
std::string CGBLScreenShotManager::ScreenShotFileName(int64_t time, int32_t bytesPerPixel, int32_t deviceId) {
  const time_t seconds = static_cast<time_t>(time / kShotMicrosPerSecond);
  struct tm local;
  memset(&local, 0, sizeof local);
  localtime_r(&seconds, &local);
  char name[kShotNameChars];
  snprintf(name, sizeof name, "ScreenShot%04d%02d%02d_%02d%02d%02d_%06lld_%02d%02d", local.tm_year + kShotYearBase,
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
           static_cast<long long>(time % kShotMicrosPerSecond), bytesPerPixel, deviceId);
  return name;
}

// Returns 1 when the task was queued and 0 otherwise. A 1 does not mean that the file exists yet,
// and a later write error is only logged. The shot mode and the host's rectangle play no part
// here.
int32_t CGBLScreenShotManager::doScreenCaptureToPng(int32_t deviceId, vitrel::RenderSystem* renderSystem,
                                                    vitrel::Framework* framework, int64_t time, const std::string& path,
                                                    bool b565) {
  if (renderSystem == nullptr || framework == nullptr) return 0;
  const vitrel::Viewport& viewport = renderSystem->GetViewport();
  const int32_t width = viewport.width;
  const int32_t height = viewport.height;
  if (width <= 0 || height <= 0) return 0;
  if (!IsUsableDirectory(path)) {
    VELD_LOGE(kShotTag, "postScreenShot refused directory %s", path.c_str());
    return 0;
  }
  const int32_t bytesPerPixel = b565 ? kScreenShotBytes565 : kScreenShotBytes8888;
  // The pool is looked up before the read, so no pixels are fetched when no task could take them.
  vitrel::Task* proxy = FrameworkTaskPool(framework);
  if (proxy == nullptr) return 0;
  vitrel::ReadPixelResult read;
  const bool ok = renderSystem->ReadPixel(read, 0, 0, width, height, 0, vitrel::kPixelFormatRGBA8) && read.ok;
  VELD_LOGI(kShotTag,
            "postScreenShot Save image isScreenShot %d, pBmpDataBuf %p, w %d, h %d, mDeviceId %d, taskExist=%d",
            ok ? 1 : 0, static_cast<void*>(read.pixels.data()), width, height, deviceId, proxy->IsStarted() ? 1 : 0);
  if (!ok) return 0;
  // The file keeps full colour; a 5-6-5 capture is reduced to its depth.
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* in = read.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(read.stride);
    uint8_t* out = rgba.data() + static_cast<size_t>(row) * static_cast<size_t>(width) * 4;
    // Drops any padding of the read's stride: ShotWritePng expects rows of exactly width * 4
    // bytes.
    memcpy(out, in, static_cast<size_t>(width) * 4);
    if (!b565) continue;
    for (int32_t x = 0; x < width; ++x) {
      // Clears the bits that ShotPack565 would drop, so 0xFF becomes 0xF8 in red and blue and 0xFC
      // in green. Alpha keeps its value.
      out[4 * x] &= 0xF8;
      out[4 * x + 1] &= 0xFC;
      out[4 * x + 2] &= 0xF8;
    }
  }
  std::string file = path;
  // back() needs a non-empty string, which IsUsableDirectory has already ensured.
  if (file.back() != '/') file += '/';
  file += ScreenShotFileName(time, bytesPerPixel, deviceId) + ".png";
  vitrel::SmartPtr<ScreenShotPngTask> task =
      vitrel::MakeSmart<ScreenShotPngTask>(std::move(file), std::move(rgba), width, height);
  return zrc::AsyncTaskProxy::addTaskIfRunning(proxy, task.Get()) ? 1 : 0;
}

}  // namespace veld
