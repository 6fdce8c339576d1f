/*
 * Finishes screenshot requests of an offscreen target. The read object carries the capture record
 * until Render, which reads the region into a local result and passes both to the completion
 * routine. That routine turns the rows over, calls the listener and then records a tracking event.
 * The pixels live in Render's local result, so they last only as long as that call.
 */
#include "overlay/navi/vector_screenshot.h"

#include <string.h>

#include <new>
#include <string>

#include "app/scoped_statistics_event.h"
#include "map_base/core/node/render_command_keys.h"
#include "map_base/core/node/render_target_base.h"
#include "overlay/navi/vector_overlay_constants.h"

namespace veld {

bool FlipScreenshotRows(uint8_t* pixels, size_t length, int32_t width, int32_t height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  const size_t row = static_cast<size_t>(width) * kScreenshotBytesPerPixel;
  // Dividing the length avoids a product of height and row size that could overflow. A 2 x 3 image
  // has rows of 8 bytes, and only a length of 24 gives 3 rows with no remainder.
  if (length / row != static_cast<size_t>(height) || length % row != 0) return false;
  std::unique_ptr<uint8_t[]> temp(new (std::nothrow) uint8_t[row]);
  if (!temp) return false;
  // With 3 rows only rows 0 and 2 change places; at i = 1 the test 1 < 1 ends the loop.
  for (int32_t i = 0; i < height - 1 - i; ++i) {
    uint8_t* a = pixels + static_cast<size_t>(i) * row;
    uint8_t* b = pixels + static_cast<size_t>(height - 1 - i) * row;
    memcpy(temp.get(), a, row);
    memcpy(a, b, row);
    memcpy(b, temp.get(), row);
  }
  return true;
}

void CompleteVectorScreenshot(vitrel::ReadPixelResult& result, std::unique_ptr<VectorCaptureRecord> record) {
  if (!record) return;
  uint8_t* pixels = nullptr;
  const size_t expected = static_cast<size_t>(record->width) * static_cast<size_t>(record->height) *
                          static_cast<size_t>(kScreenshotBytesPerPixel);
  // The sign tests matter because a negative size cast to size_t would make the expected length
  // meaningless. When a test fails, pixels stays null and the listener is still told.
  if (result.ok && !result.pixels.empty() && record->width > 0 && record->height > 0 &&
      result.pixels.size() == expected) {
    if (!FlipScreenshotRows(result.pixels.data(), result.pixels.size(), record->width, record->height)) return;
    pixels = result.pixels.data();
  }
  if (record->listener == nullptr) return;
  record->listener(pixels, record->width, record->height, record->context);
  orvo_app::IStatisticsService* service = orvo_app::GetStatisticsService();
  if (service != nullptr && service->isEnabled(kVectorTrackMainType, kVectorTrackSubType)) {
    orvo_app::ScopedStatisticsEvent event(service, kVectorTrackMainType, kVectorTrackSubType);
    event.addText("callback", "piexl callback ok");
    event.addInt("id", record->id);
  }
}

VectorScreenshotReadObj::VectorScreenshotReadObj(maco::RenderTargetBase* target, int32_t x, int32_t y,
                                                 std::unique_ptr<VectorCaptureRecord> record)
    : target_(target), x_(x), y_(y), record_(std::move(record)) {}

VectorScreenshotReadObj::~VectorScreenshotReadObj() {}

void VectorScreenshotReadObj::Render(vitrel::RenderDrawParameter* parameter) {
  if (!record_) return;
  vitrel::ReadPixelResult result;
  vitrel::RenderSystem* rs = parameter != nullptr ? parameter->render_system : nullptr;
  if (target_ && rs != nullptr) target_->Read(rs, result, x_, y_, record_->width, record_->height);
  // Moving the record out makes the request one-shot: a second Render finds no record and returns
  // at once.
  CompleteVectorScreenshot(result, std::move(record_));
}

bool VectorScreenshotReadObj::Commit(vitrel::RenderObjectCommiter* commiter) {
  return CommitWithKey(commiter, maco::kTargetCommandKey);
}

}  // namespace veld
