// Small helpers that the tap, behaviour and exposure records share: the
// administrative codes of a position, the screen-rectangle test, a checked
// read from a byte buffer, the reading of a text state, the short float
// text of zoom and pitch values, the decimal text and percent encoding of
// ids, and the default function code of a tracked object.
//
// Threads: any; the administrative-code service is installed once at start
// (before any view runs) and read without a lock afterwards.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace vitrel {
class StateMachine;
}  // namespace vitrel

namespace veld {

// ---------------------------------------------------------------------------
// Administrative codes

// The codes of a position that nobody looked up: the country code and no
// city or area.
inline constexpr int32_t kAdcodeDefaultRegion = 156;
inline constexpr int32_t kAdcodeDefaultCity = 0;
inline constexpr int32_t kAdcodeDefaultArea = 0;
// Entries of an AdcodeStatus record; the first one is the position's.
inline constexpr int32_t kAdcodeStatusEntries = 4;
// A position is handed to the service in millionths of a degree.
inline constexpr double kAdcodeMicroDegrees = 1000000.0;
// The level of the world pixels the records' positions are given in.
inline constexpr int32_t kTrackWorldLevel = 20;

// Administrative codes at a position: the count and flag, then up to four
// entries of country (region), city and district (area) code, each preset
// to 156 / 0 / 0. A look-up sets `count` to the entries it may fill.
struct AdcodeStatus {
  struct Entry {
    int32_t country = kAdcodeDefaultRegion;
    int32_t city = kAdcodeDefaultCity;
    int32_t district = kAdcodeDefaultArea;
  };
  int32_t count = 0;
  int32_t flag = 0;
  Entry entries[kAdcodeStatusEntries];
};

// A point in millionths of a degree.
struct AdcodePoint {
  int32_t longitude = 0;
  int32_t latitude = 0;
};

// The administrative-code source that the tracking records ask (the data
// layer's look-up is veld::Adcode; this is the tracking side's view of it).
class TrackAdcodeSource {
 public:
  virtual ~TrackAdcodeSource() = default;
  // Fills the entries of `status` for `point`; 0 when the point was found.
  virtual int32_t getAdmincodes(const AdcodePoint& point, AdcodeStatus* status) = 0;

  // The process's service (null: none; every position then keeps the
  // codes 156 / 0 / 0). The engine application installs the data
  // provider's look-up when it starts.
  static TrackAdcodeSource* Installed();
  // Installs `service` (not owned; null removes it). Call before any view
  // runs, or from a test.
  static void Install(TrackAdcodeSource* service);
};

// The codes of a level-20 world position: looked up only when both
// coordinates are positive and a service is installed; else 156 / 0 / 0.
AdcodeStatus::Entry AdminCodesOfWorldPoint(double x, double y);

// ---------------------------------------------------------------------------
// Screen rectangles

struct ScreenRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;

  // The point lies in the rectangle, edges included.
  static bool Contains(const ScreenRect& rect, float x, float y);
};

// ---------------------------------------------------------------------------
// Byte buffers

// Bytes that the caller owns.
struct ByteBufferRef {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// Copies `length` bytes from offset `offset` of `buffer` to `out`; false,
// copying nothing, when the data or `out` is null or the range does not lie
// inside the buffer (checked without a sum that could wrap).
bool BufferReadAt(const ByteBufferRef& buffer, uint32_t offset, void* out, uint32_t length);

// ---------------------------------------------------------------------------
// Text states

// The text held by value state `id`. Only a text value (kind 14) is read;
// for any other value `out` is left untouched and the answer is false.
bool ReadTextState(const vitrel::StateMachine& states, int32_t id, std::string* out);

// ---------------------------------------------------------------------------
// Short float texts

// Characters the behaviour records keep of "%.1f" (zoom and pitch), and the
// exposure records.
inline constexpr size_t kBehaviourFloatChars = 6;
inline constexpr size_t kExposureFloatChars = 5;

// `value` formatted "%.1f" and cut to at most `maxChars` characters.
std::string ShortFloatText(double value, size_t maxChars);

// `value` in decimal digits (a leading '-' when negative).
std::string TrackDecimal(int64_t value);

// ---------------------------------------------------------------------------
// Ids and function codes

// Every byte that is not an ASCII letter, a digit or one of ! ( ) * - . _ ~
// becomes "%" and two upper-case hexadecimal digits.
std::string PercentEncode(const std::string& text);

// The function code a tracked object without one is recorded with.
inline constexpr char kDefaultFunctionCode[] = "QXT100000";

// Sets an empty `code` to kDefaultFunctionCode; returns the code.
const std::string& EnsureFunctionCode(std::string* code);

}  // namespace veld
