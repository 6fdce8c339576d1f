/*
 * Holds the pixel storage of card bitmaps and turns a framed nine-patch image into a plain one
 * plus its stretch data. decodeNinePatch copies the bytes into 32-bit pixels, lets
 * NinePatchInfo::scan read the frame, and only if a cut was found stores the result and strips the
 * frame. Size, format and the nine-patch flag must be set before that call, because the
 * constructors leave the size at 0 and the format at one that decoding ignores.
 */
#include "map_modules/components/card/card_bitmap.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "render/system/technique.h"

namespace veld {
namespace card {

namespace {

constexpr int32_t kMinNinePatchSide = 3;
constexpr int32_t kFrame = 2;  // one pixel on each side
constexpr uint32_t kAlphaMask = 0xFF000000u;

enum PixelKind { kOther, kMarker, kBlank };

// Only exact opaque black is a marker; a transparent pixel of whatever colour is blank, and a
// near-black such as 0xFF000001 is neither.
PixelKind KindOf(uint32_t pixel) {
  if (pixel == kNinePatchMarker) return kMarker;
  return (pixel & kAlphaMask) == 0 ? kBlank : kOther;
}

// Cuts along a line of `count` pixels (`at(i)` gives pixel i): each change
// from blank to marker or back at i records i - 1.
template <typename At>
std::vector<int32_t> Cuts(int32_t count, At at) {
  std::vector<int32_t> cuts;
  PixelKind previous = KindOf(at(0));
  // If pixels 3 to 5 of a line of 10 are markers and the rest blank, the changes at 3 and 6 record
  // 2 and 5. Without the frame the run is pixels 2 to 4, so the start is inclusive and the end
  // exclusive.
  for (int32_t i = 1; i < count; ++i) {
    const PixelKind kind = KindOf(at(i));
    if ((previous == kBlank && kind == kMarker) || (previous == kMarker && kind == kBlank)) cuts.push_back(i - 1);
    // Pixels of other colours do not count as a change, so blank, grey, marker still yields a cut
    // at the marker.
    if (kind != kOther) previous = kind;
  }
  return cuts;
}

}  // namespace

// The fields are written even when the result is false, so scan into a fresh object and keep it
// only on success.
bool NinePatchInfo::scan(const uint32_t* pixels, size_t count, int32_t width, int32_t height) {
  if (pixels == nullptr || width < kMinNinePatchSide || height < kMinNinePatchSide) return false;
  if (count < static_cast<size_t>(width) * static_cast<size_t>(height)) return false;
  const size_t w = static_cast<size_t>(width);
  auto pixel = [pixels, w](int32_t x, int32_t y) {
    return pixels[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
  };
  horizontalCuts = Cuts(width, [&](int32_t x) { return pixel(x, 0); });
  verticalCuts = Cuts(height, [&](int32_t y) { return pixel(0, y); });
  // Padding: the right column gives top and bottom, the bottom row left and
  // right.
  PixelKind previous = KindOf(pixel(width - 1, 0));
  bool topSet = false;
  for (int32_t y = 1; y < height; ++y) {
    const PixelKind kind = KindOf(pixel(width - 1, y));
    // Only the first marker run sets the top, while the last run to end sets the bottom. In a
    // height of 10 with markers in rows 3 to 5, top is 2 and bottom 3, leaving 3 of the 8 inner
    // rows.
    if (previous == kBlank && kind == kMarker && !topSet) {
      paddingTop = std::max(y - 1, 0);
      topSet = true;
    } else if (previous == kMarker && kind == kBlank) {
      paddingBottom = height - y - 1;
    }
    if (kind != kOther) previous = kind;
  }
  previous = KindOf(pixel(0, height - 1));
  for (int32_t x = 1; x < width; ++x) {
    const PixelKind kind = KindOf(pixel(x, height - 1));
    if (previous == kBlank && kind == kMarker) {
      // With several runs, the start of the last one counts here, unlike the top padding.
      paddingLeft = std::max(x - 1, 0);
    } else if (previous == kMarker && kind == kBlank) {
      paddingRight = std::max(width - x - 1, 0);
    }
    if (kind != kOther) previous = kind;
  }
  horizontalCount = static_cast<int32_t>(horizontalCuts.size());
  verticalCount = static_cast<int32_t>(verticalCuts.size());
  return !horizontalCuts.empty() || !verticalCuts.empty();
}

void NinePatchInfo::set(const std::vector<int32_t>& horizontal, const std::vector<int32_t>& vertical,
                        const int32_t padding[4]) {
  horizontalCuts = horizontal;
  verticalCuts = vertical;
  paddingLeft = padding[0];
  paddingRight = padding[1];
  paddingTop = padding[2];
  paddingBottom = padding[3];
  horizontalCount = static_cast<int32_t>(horizontalCuts.size());
  verticalCount = static_cast<int32_t>(verticalCuts.size());
}

Bitmap::Bitmap() = default;

// The fresh id is the key under which a card remembers the bitmap's texture.
Bitmap::Bitmap(uint32_t byteLength) : m_id(vitrel::NextUniqueId()), m_format(kBitmapFormatSized) {
  m_pixels.assign(byteLength, 0);
}

Bitmap::Bitmap(std::vector<uint8_t>&& pixels)
    : m_id(vitrel::NextUniqueId()), m_pixels(std::move(pixels)), m_format(kBitmapFormatSized) {}

// The array never shrinks: 12 bytes copied into 16 leave the last 4 zero. The source must not lie
// inside m_pixels, which is cleared first.
void Bitmap::copyPixels(const uint8_t* bytes, uint32_t length) {
  std::fill(m_pixels.begin(), m_pixels.end(), 0);
  if (bytes == nullptr || length == 0) return;
  if (length > m_pixels.size()) m_pixels.assign(length, 0);
  memcpy(m_pixels.data(), bytes, length);
}

// Call it once per image: the flag stays set after the frame is cut, so a second call would read
// the picture's own edge as a frame.
void Bitmap::decodeNinePatch() {
  if (!m_ninePatch || (m_format != kBitmapFormatRgba && m_format != kBitmapFormatRgbaAlt)) return;
  m_format = kBitmapFormatRgba;
  if (m_width < kMinNinePatchSide || m_height < kMinNinePatchSide) return;
  const size_t count = m_pixels.size() / sizeof(uint32_t);
  std::vector<uint32_t> pixels(count);
  if (count > 0) memcpy(pixels.data(), m_pixels.data(), count * sizeof(uint32_t));
  NinePatchInfo info;
  if (!info.scan(pixels.data(), count, m_width, m_height)) return;
  m_ninePatchInfo = info;
  const int32_t innerWidth = m_width - kFrame;
  const int32_t innerHeight = m_height - kFrame;
  std::vector<uint8_t> inner(static_cast<size_t>(innerWidth) * static_cast<size_t>(innerHeight) * sizeof(uint32_t));
  const size_t rowBytes = static_cast<size_t>(innerWidth) * sizeof(uint32_t);
  for (int32_t y = 0; y < innerHeight; ++y) {
    // Skips the top frame row and the left frame pixel: at width 10, inner row 0 starts at byte
    // (10 + 1) * 4 = 44. The scan has already ensured width x height pixels, so each row copy
    // stays inside.
    const size_t from = (static_cast<size_t>(y + 1) * static_cast<size_t>(m_width) + 1) * sizeof(uint32_t);
    memcpy(inner.data() + static_cast<size_t>(y) * rowBytes, m_pixels.data() + from, rowBytes);
  }
  m_pixels.swap(inner);
  m_width = innerWidth;
  m_height = innerHeight;
}

}  // namespace card
}  // namespace veld
