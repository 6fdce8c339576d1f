/*
 * Turns raw positions, buffers, state values and numbers into the fields that tracking records
 * store. The administrative look-up goes through one process-wide atomic pointer, the only state
 * kept here; the other helpers work on their arguments alone. Missing input yields a default, an
 * empty text or false rather than an error.
 */
#include "map_modules/business/track_utilities.h"

#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "qtk/geo_converter.h"
#include "qtk/strings.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {

namespace {

std::atomic<TrackAdcodeSource*> g_adcodeService{nullptr};

// Room of the "%.1f" buffer: the longest text any caller keeps plus the
// terminator.
constexpr size_t kShortFloatBufferBytes = 32;

}  // namespace

// --- administrative codes ---------------------------------------------------

TrackAdcodeSource* TrackAdcodeSource::Installed() { return g_adcodeService.load(std::memory_order_acquire); }

void TrackAdcodeSource::Install(TrackAdcodeSource* service) {
  // The release store pairs with the acquire load in Installed(), so a thread that sees the
  // pointer also sees the object built before it.
  g_adcodeService.store(service, std::memory_order_release);
}

AdcodeStatus::Entry AdminCodesOfWorldPoint(double x, double y) {
  AdcodeStatus status;
  // Not "x <= 0": a NaN coordinate is not positive either.
  if (!(x > 0.0) || !(y > 0.0)) return status.entries[0];
  TrackAdcodeSource* service = TrackAdcodeSource::Installed();
  if (service == nullptr) return status.entries[0];
  double lon = 0.0, lat = 0.0;
  PixelToLonLat(kTrackWorldLevel, x, y, lon, lat);
  AdcodePoint point;
  // The cast drops the fraction toward zero: -0.0000019 degrees becomes -1.
  point.longitude = static_cast<int32_t>(lon * kAdcodeMicroDegrees);
  point.latitude = static_cast<int32_t>(lat * kAdcodeMicroDegrees);
  status.count = kAdcodeStatusEntries;
  // The result code is not consulted: entries[0] keeps its presets unless the service writes to
  // it.
  service->getAdmincodes(point, &status);
  return status.entries[0];
}

// --- screen rectangles ------------------------------------------------------

bool ScreenRect::Contains(const ScreenRect& rect, float x, float y) {
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

// --- byte buffers -----------------------------------------------------------

bool BufferReadAt(const ByteBufferRef& buffer, uint32_t offset, void* out, uint32_t length) {
  if (buffer.data == nullptr || out == nullptr) return false;
  // Subtracting after the offset test cannot wrap: with size 10 and offset 8, a length of 4
  // exceeds the remaining 2. An offset equal to size passes for length 0.
  if (offset > buffer.size || length > buffer.size - offset) return false;
  if (length != 0) memcpy(out, buffer.data + offset, length);
  return true;
}

// --- text states ------------------------------------------------------------

bool ReadTextState(const vitrel::StateMachine& states, int32_t id, std::string* out) {
  if (out == nullptr) return false;
  const vitrel::Value& value = states.GetValue(id);
  if (value.GetKind() != vitrel::kValueString) return false;
  const uint32_t length = value.GetSize();
  const void* bytes = value.Data();
  // An empty text state still counts as read, so true with an empty string differs from a value of
  // another kind.
  if (length == 0 || bytes == nullptr) {
    out->clear();
    return true;
  }
  out->assign(static_cast<const char*>(bytes), length);
  return true;
}

// --- short float texts ------------------------------------------------------

std::string ShortFloatText(double value, size_t maxChars) {
  char text[kShortFloatBufferBytes];
  // The room includes the terminator: maxChars 5 gives 6 bytes, so 1234.56 formats as "1234.6" and
  // is kept as "1234.".
  const size_t room = maxChars + 1 < sizeof text ? maxChars + 1 : sizeof text;
  snprintf(text, room, "%.1f", value);
  return std::string(text);
}

std::string TrackDecimal(int64_t value) {
  // The longest value, INT64_MIN, needs 20 characters and the terminator.
  char text[32];
  snprintf(text, sizeof text, "%" PRId64, value);
  return text;
}

// --- ids and function codes -------------------------------------------------

std::string PercentEncode(const std::string& text) {
  std::string out;
  // A text past the escape's 2^30-byte bound (no host id is near it) comes
  // back empty.
  if (text.size() > static_cast<size_t>(INT32_MAX) ||
      !qtk::UrlEscapeComponent(text.data(), static_cast<int>(text.size()), &out)) {
    out.clear();
  }
  return out;
}

// Changes the caller's string in place and returns a reference to it, valid only while that string
// lives; `code` must not be null.
const std::string& EnsureFunctionCode(std::string* code) {
  if (code->empty()) code->assign(kDefaultFunctionCode);
  return *code;
}

}  // namespace veld
