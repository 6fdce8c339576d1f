// Card bitmaps: 32-bit pixels with their size, format, scale and nine-patch
// data, shared by the views that show them (reference counted), and the
// nine-patch analysis of a bitmap's one-pixel frame.
//
// A bitmap is filled on one thread and read-only afterwards.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "qtk/refcount.h"

namespace veld {
namespace card {

// Pixel formats of card bitmaps.
inline constexpr int32_t kBitmapFormatRgba = 0;
inline constexpr int32_t kBitmapFormatSized = 2;
inline constexpr int32_t kBitmapFormatRgbaAlt = 11;
inline constexpr int32_t kBitmapFormatEmpty = 12;
// Bytes of one pixel of a card bitmap (R, G, B, A).
inline constexpr int32_t kBitmapBytesPerPixel = 4;
// The marker colour of a nine-patch frame (ARGB as the pixels hold it).
inline constexpr uint32_t kNinePatchMarker = 0xFF000000u;

// The stretch cuts and content padding of a nine-patch. Cuts come in pairs
// (start, end) in coordinates of the image without its frame.
struct NinePatchInfo {
  int32_t paddingLeft = 0;
  int32_t paddingRight = 0;
  int32_t paddingTop = 0;
  int32_t paddingBottom = 0;
  std::vector<int32_t> horizontalCuts;
  std::vector<int32_t> verticalCuts;
  std::vector<int32_t> extraCuts;
  int32_t horizontalCount = 0;
  int32_t verticalCount = 0;

  // Reads the frame of `pixels` (width x height 32-bit pixels; a marker is
  // opaque black, a blank pixel has alpha 0): stretch cuts from the top row
  // and left column, padding from the right column and bottom row. True
  // when a cut was found; false for fewer than 3 x 3 pixels or too few.
  bool scan(const uint32_t* pixels, size_t count, int32_t width, int32_t height);
  // Padding order: left, right, top, bottom.
  void set(const std::vector<int32_t>& horizontal, const std::vector<int32_t>& vertical, const int32_t padding[4]);
};

class Bitmap : public qtk::RefBase {
 public:
  // Empty: no pixels, id 0, format kBitmapFormatEmpty.
  Bitmap();
  // `byteLength` zeroed bytes (a new id, kBitmapFormatSized).
  explicit Bitmap(uint32_t byteLength);
  // Adopts the pixel bytes (a new id, kBitmapFormatSized).
  explicit Bitmap(std::vector<uint8_t>&& pixels);

  uint32_t getId() const { return m_id; }
  const uint8_t* getPixels() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }
  uint32_t getByteLength() const { return static_cast<uint32_t>(m_pixels.size()); }
  void reallocate(uint32_t byteLength) { m_pixels.assign(byteLength, 0); }
  // Clears the pixels, then copies `length` bytes in (growing the array
  // when they do not fit).
  void copyPixels(const uint8_t* bytes, uint32_t length);
  int32_t getWidth() const { return m_width; }
  void setWidth(int32_t width) { m_width = width; }
  int32_t getHeight() const { return m_height; }
  void setHeight(int32_t height) { m_height = height; }
  int32_t getFormat() const { return m_format; }
  void setFormat(int32_t format) { m_format = format; }
  bool isNinePatch() const { return m_ninePatch; }
  void setNinePatch(bool on) { m_ninePatch = on; }
  const NinePatchInfo& getNinePatchInfo() const { return m_ninePatchInfo; }
  void setNinePatchInfo(const NinePatchInfo& info) { m_ninePatchInfo = info; }
  float getScale() const { return m_scale; }
  void setScale(float scale) { m_scale = scale; }
  void setLoaderValue(int32_t value) { m_loaderValue = value; }
  bool scalesInsets() const { return m_scaleInsets; }
  bool scalesContent() const { return m_scaleContent; }
  // A nine-patch of format 0 or 11: the frame is read into the nine-patch
  // info and cut off (the pixels become the inner (w - 2) x (h - 2)); the
  // format becomes 0. Nothing when the frame holds no cut, or when the
  // pixels are fewer than width x height.
  void decodeNinePatch();

 protected:
  ~Bitmap() override = default;

 private:
  uint32_t m_id = 0;
  std::vector<uint8_t> m_pixels;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_format = kBitmapFormatEmpty;
  bool m_ninePatch = false;
  NinePatchInfo m_ninePatchInfo;
  float m_scale = 1.0f;
  int32_t m_loaderValue = 0;
  bool m_scaleInsets = false;
  bool m_scaleContent = false;
};

// A strong reference to a bitmap (null when empty).
class BitmapHandle {
 public:
  BitmapHandle() = default;
  // Takes a reference to `bitmap` (which may be new).
  explicit BitmapHandle(Bitmap* bitmap) : m_bitmap(bitmap) {
    if (m_bitmap != nullptr) m_bitmap->IncStrong(this);
  }
  BitmapHandle(const BitmapHandle& other) : BitmapHandle(other.m_bitmap) {}
  BitmapHandle& operator=(const BitmapHandle& other) {
    BitmapHandle copy(other);
    swap(copy);
    return *this;
  }
  ~BitmapHandle() {
    if (m_bitmap != nullptr) m_bitmap->DecStrong(this);
  }
  Bitmap* get() const { return m_bitmap; }
  Bitmap* operator->() const { return m_bitmap; }
  explicit operator bool() const { return m_bitmap != nullptr; }

 private:
  // References are taken and dropped under the handle's own address.
  void swap(BitmapHandle& other) {
    Bitmap* mine = m_bitmap;
    Bitmap* theirs = other.m_bitmap;
    if (mine != nullptr) mine->IncStrong(&other);
    if (theirs != nullptr) theirs->IncStrong(this);
    if (mine != nullptr) mine->DecStrong(this);
    if (theirs != nullptr) theirs->DecStrong(&other);
    m_bitmap = theirs;
    other.m_bitmap = mine;
  }

  Bitmap* m_bitmap = nullptr;
};

// A new empty bitmap (no pixels) for a size and nine-patch data to be set.
inline BitmapHandle MakeEmptyBitmap() { return BitmapHandle(new Bitmap()); }

// Where a card's views get the bitmaps of their image URLs.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  // The bitmap of `url`; empty when it is not available (yet).
  virtual BitmapHandle getImage(const std::string& url) = 0;
};

}  // namespace card
}  // namespace veld
