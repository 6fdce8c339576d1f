// The screenshot business data: the rectangle of the view's frame to read,
// the caller's buffer or one of the functor's own, the synchronous read
// through the view's render device and the asynchronous one answered by
// ScreenShotDone.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/business_data_functors.h"
#include "map_modules/business/business_view_functors.h"
#include "qtk/clock.h"
#include "render/base/memory.h"

namespace veld {

namespace {

constexpr char kShotTag[] = "screenshots";
constexpr uint64_t kShotBytesPerPixel = 4;
// Observer calls slower than this are logged (ms).
constexpr int64_t kShotSlowObserverMs = 100;

// What the asynchronous completion needs: the view's engine id, the
// observer and the density.
struct ScreenShotDoneContext {
  int32_t engineId = 0;
  IMapBusinessDataObserver* observer = nullptr;
  float density = 1.0f;
};

int32_t ShotClampToInt(double value) {
  if (!(value > -2147483648.0)) return INT32_MIN;
  if (!(value < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(value);
}

void ShotRecordOf(const BusinessScreenShotResult& result, float density, int32_t engineId, ScreenShotRecord* record) {
  record->hasAlpha = result.format != kScreenShotFormatRgb ? 1 : 0;
  record->bufferSize = static_cast<int32_t>(result.size);
  record->readFlag = result.flag;
  record->width = result.width;
  record->height = result.height;
  record->scale = density;
  record->pixels = const_cast<uint8_t*>(result.pixels);
  record->engineId = engineId;
}

// The completion routine of an asynchronous read: the observer gets the
// result, then the context goes.
void ScreenShotDone(const BusinessScreenShotResult& result, void* context) {
  std::unique_ptr<ScreenShotDoneContext> done(static_cast<ScreenShotDoneContext*>(context));
  if (done == nullptr || done->observer == nullptr) return;
  ScreenShotRecord record;
  ShotRecordOf(result, done->density, done->engineId, &record);
  const int64_t start = qtk::MonotonicMillis();
  done->observer->onBusinessDataResult(MAP_BUSINESSDATA_SCREEN_SHOT, nullptr, &record);
  const int64_t cost = qtk::MonotonicMillis() - start;
  if (cost > kShotSlowObserverMs) {
    MapLogPrint(kMapLogInfo, "duration", __func__, __LINE__, "{\"code\":\"%s:%d\", \"cost\":\"%d\", \"mess\":\"%s\"}",
                __FILE__, __LINE__, static_cast<int>(cost), "none");
  }
}

}  // namespace

void ScreenShotRectOf(const int32_t viewport[4], const ScreenShotRegion& region, bool scaleByDensity, float density,
                      int32_t rect[4]) {
  for (int i = 0; i < 4; ++i) rect[i] = viewport[i];
  // In 64 bits: the host's numbers may be anything.
  const int64_t width = static_cast<int64_t>(region.right) - region.left;
  const int64_t height = static_cast<int64_t>(region.bottom) - region.top;
  if (region.left >= 0 && region.top >= 0 && region.right >= 0 && region.bottom >= 0 && width >= 1 &&
      width <= static_cast<int64_t>(viewport[2]) && height >= 1 && height <= static_cast<int64_t>(viewport[3])) {
    rect[0] = region.left;
    rect[1] = region.top;
    rect[2] = region.right;
    rect[3] = region.bottom;
  }
  if (scaleByDensity) {
    for (int i = 0; i < 4; ++i) rect[i] = ShotClampToInt(trunc(static_cast<double>(rect[i]) * density));
  }
}

bool Screen_Shot_Msg_Functor(void* data, void* context) {
  auto* payload = static_cast<MapBusinessDataPayload*>(data);
  if (payload == nullptr) return false;
  BusinessDataTarget* target = FindBusinessDataTarget(payload->view);
  // Without a render system nothing happens, not even the notice.
  if (target == nullptr || !target->hasRenderSystem()) return false;
  auto* shot = payload->valueInWord ? nullptr : static_cast<MsgDataScreenShot*>(payload->valueIn);
  if (shot == nullptr) {
    NotifyBusinessDataObserver(payload, context);
    return false;
  }
  const int32_t engineId = payload->view->getEngineId();
  int32_t viewport[4] = {0, 0, 0, 0};
  float density = 1.0f;
  target->screenShotViewport(viewport, &density);
  int32_t rect[4];
  ScreenShotRectOf(viewport, shot->region, shot->request.scaleByDensity != 0, density, rect);
  ScreenShotRecord local = shot->request;
  // Only pixels the functor allocates go with the record.
  local.ownsPixels = 0;
  const int64_t width = static_cast<int64_t>(rect[2]) - rect[0];
  const int64_t height = static_cast<int64_t>(rect[3]) - rect[1];
  VELD_LOGI(kShotTag, "[engineid=%d]begin inBuffer=%p size=%d xmin = %d ymin = %d Width = %d Height = %d", engineId,
            static_cast<void*>(local.pixels), local.bufferSize, rect[0], rect[1], ShotClampToInt(width),
            ShotClampToInt(height));

  BusinessScreenShotRead read;
  read.x = rect[0];
  read.y = rect[1];
  read.width = ShotClampToInt(width);
  read.height = ShotClampToInt(height);
  const bool sized = width > 0 && height > 0 && width <= UINT16_MAX && height <= UINT16_MAX;
  const uint64_t bytes = sized ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kShotBytesPerPixel : 0;
  if (!sized || bytes > static_cast<uint64_t>(INT32_MAX)) {
    VELD_LOGE(kShotTag, "[engineid=%d]screenshot of %d x %d refused", engineId, read.width, read.height);
  } else if (local.async != 0) {
    auto done = std::make_unique<ScreenShotDoneContext>();
    done->engineId = engineId;
    done->observer = context != nullptr ? *static_cast<IMapBusinessDataObserver**>(context) : nullptr;
    done->density = density;
    const BusinessScreenShotAnswer answer = target->readScreenShotAsync(read, &ScreenShotDone, done.get());
    if (answer == kScreenShotRead) {
      done.release();  // ScreenShotDone frees it
      return false;
    }
    // A device that cannot read ends as a synchronous request does; a
    // refused request says nothing.
    if (answer == kScreenShotReadFailed) return false;
  } else {
    uint8_t* destination = local.pixels;
    bool owned = false;
    if (destination != nullptr && (local.bufferSize < 0 || static_cast<uint64_t>(local.bufferSize) < bytes)) {
      // The caller's buffer is never written past.
      VELD_LOGE(kShotTag, "[engineid=%d]screenshot buffer of %d bytes refused, %llu needed", engineId, local.bufferSize,
                static_cast<unsigned long long>(bytes));
      destination = nullptr;
    } else if (destination == nullptr) {
      destination = static_cast<uint8_t*>(malloc(static_cast<size_t>(bytes)));
      owned = destination != nullptr;
    }
    if (destination != nullptr) {
      read.pixels = destination;
      read.capacity = static_cast<size_t>(bytes);
      BusinessScreenShotResult result;
      if (target->readScreenShot(read, &result) == kScreenShotRead) {
        result.pixels = destination;
        ShotRecordOf(result, density, engineId, &local);
        local.ownsPixels = owned ? 1 : 0;
        owned = false;
      }
      if (owned) free(destination);
    }
  }
  if (payload->valueOut != nullptr) {
    memcpy(payload->valueOut, &local, sizeof local);
    // The caller's copy must not point at pixels freed below.
    if (local.ownsPixels != 0) static_cast<ScreenShotRecord*>(payload->valueOut)->pixels = nullptr;
  } else {
    payload->valueOut = &local;
  }
  NotifyBusinessDataObserver(payload, context);
  if (payload->valueOut == &local) payload->valueOut = nullptr;
  if (local.ownsPixels != 0) free(local.pixels);
  return false;
}

}  // namespace veld
