// What the glyph databases use of the glyph engine: its glyph requests,
// metrics and bitmap results, and the font loader proxy interface through
// which the engine's glyph caches fetch and store glyphs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"

// The style code of a font style word (weight in the low 16 bits, slant in
// the top byte), shared by the glyph keys and the labels: weights of 600 and
// more give 2 upright and 1 slanted, any other slanted font 3, weight 300
// gives 4, weight 100 gives 5, anything else 0. The lowest 3 bits of the
// weight are ignored.
int32_t FontStyleCode(uint32_t faceWord);

namespace glyph {

// Placeholder: the glyph engine is not in the tree yet. The records below
// carry only the fields that the font loader proxy reads and fills; the
// engine's own records replace them when it arrives.

// Pixel modes of glyph bitmaps: one byte per pixel (mode 0), four (1, 2) or
// three (3).
inline constexpr int32_t kPixelModeGray = 0;

// The leading identity part of a request, copied into its results.
struct GlyphIdentity {
  uint32_t character = 0;
  uint32_t fontId = 0;
};

struct Font {
  float size = 0.0f;
  uint32_t faceWord = 0;  // weight in the low 16 bits, slant in the top byte
  uint8_t drawingMode = 0;
  bool outline = false;

  float getSize() const { return size; }
  uint32_t getFaceWord() const { return faceWord; }
};

struct GlyphLoadRequest {
  GlyphIdentity identity;
  uint32_t charCode = 0;
  Font font;
  bool skip = false;  // batch operations leave the request alone
};

inline constexpr size_t kGlyphMetricsValueCount = 8;

struct GlyphMetrics {
  GlyphIdentity identity;
  float values[kGlyphMetricsValueCount] = {};
};

// Placeholder: the glyph engine's bitmap converts between all four pixel
// modes; this one holds and copies pixel-mode-0 bitmaps only.
class RasterData : public vitrel::RefCounted {
 public:
  RasterData() = default;
  // Replaces the bytes (copied when `copy` is true, else borrowed: they must
  // outlive the raster). False for a negative size or a byte count that does
  // not cover width x height pixels of the mode.
  bool SetData(const uint8_t* bytes, uint32_t length, int32_t width, int32_t height, int32_t pixelMode, bool copy);
  // Copies the width x height region at (x, y) into `dst` with `pitch` bytes
  // per row in `pixelMode`. False when the region leaves the bitmap, the
  // pitch is too small, or a conversion between modes is asked for.
  bool CopyPixels(uint8_t* dst, int32_t width, int32_t height, int32_t pitch, int32_t pixelMode, int32_t x,
                  int32_t y) const;
  // True when the raster holds bytes.
  bool IsValid() const { return bytes_ != nullptr; }

  const uint8_t* data() const { return bytes_; }
  uint32_t length() const { return length_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t pixelMode() const { return pixelMode_; }

 private:
  std::vector<uint8_t> owned_;
  const uint8_t* bytes_ = nullptr;
  uint32_t length_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pixelMode_ = kPixelModeGray;
};

// A batch result names its request by index into the batch's requests.
struct MetricsResult {
  int32_t requestIndex = 0;
  GlyphMetrics metrics;
};

struct RasterResult {
  int32_t requestIndex = 0;
  GlyphIdentity identity;
  uint8_t drawingMode = 0;
  bool outline = false;
  vitrel::SmartPtr<RasterData> raster;
};

// Asked by the glyph engine before the host renderer; glyphs the engine had
// to load from the host are handed back to it.
class FontLoaderProxy {
 public:
  virtual ~FontLoaderProxy() = default;
  virtual bool GetMetrics(const GlyphLoadRequest& request, GlyphMetrics* metrics) = 0;
  virtual void PutMetrics(const GlyphLoadRequest& request, const GlyphMetrics& metrics) = 0;
  virtual void PutMetricsBatch(const std::vector<GlyphLoadRequest>& requests,
                               const std::vector<MetricsResult>& results) = 0;
  virtual bool GetRaster(const GlyphLoadRequest& request, RasterResult* result) = 0;
  virtual void PutRaster(const GlyphLoadRequest& request, const RasterResult& result) = 0;
  virtual void PutRasterBatch(const std::vector<GlyphLoadRequest>& requests,
                              const std::vector<RasterResult>& results) = 0;
  virtual void ClearAll() = 0;
  virtual void Flush() = 0;
  virtual void PreloadMetrics(const std::vector<GlyphLoadRequest>& requests,
                              const std::vector<MetricsResult>& results) = 0;
  virtual void PreloadRasters(const std::vector<GlyphLoadRequest>& requests,
                              const std::vector<RasterResult>& results) = 0;
  virtual bool GetPreloadedMetrics(const GlyphLoadRequest& request, GlyphMetrics* metrics) = 0;
  virtual bool GetPreloadedRaster(const GlyphLoadRequest& request, RasterResult* result) = 0;
  virtual bool HasPreloadedMetrics(const GlyphLoadRequest& request) = 0;
  virtual bool HasPreloadedRaster(const GlyphLoadRequest& request) = 0;
};

}  // namespace glyph
