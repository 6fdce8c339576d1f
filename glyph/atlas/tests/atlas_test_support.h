// What the atlas tests share: a font loader that answers each character
// with a bitmap of a chosen size and pixel mode (a pattern that tells every
// pixel apart), an engine over it, and a pixel-buffer creator that keeps the
// rows it is asked to upload in memory.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "glyph/atlas/texture_buffer.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/text/glyph_bitmap.h"

namespace atlas_test {

struct GlyphSpec {
  uint16_t w = 0;
  uint16_t h = 0;
  glyph::PixelMode mode = glyph::kPixelModeCoverage;
  float boxW = 0.0f;  // metrics box; the bitmap's size when 0
  float boxH = 0.0f;
};

// Pixel i of a bitmap of `code`: never 0, differs between neighbours.
inline uint8_t PatternByte(uint32_t code, size_t i) { return static_cast<uint8_t>(1 + (code * 7 + i * 13) % 254); }

inline vitrel::SmartPtr<glyph::GlyphBitmap> MakeBitmap(uint32_t code, uint16_t w, uint16_t h, glyph::PixelMode mode) {
  const size_t size = static_cast<size_t>(w) * h * static_cast<size_t>(glyph::bytesPerPixel(mode));
  std::vector<uint8_t> pixels(size);
  for (size_t i = 0; i < size; ++i) pixels[i] = PatternByte(code, i);
  auto bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
  bitmap->setData(pixels.data(), static_cast<uint32_t>(size), w, h, mode);
  return bitmap;
}

class TableFontLoader : public glyph::FontLoader {
 public:
  bool loadGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& metrics) override {
    auto it = specs.find(glyph::GlyphCharacter::CodeOf(request.units, request.count));
    if (it == specs.end()) return false;
    metrics.w = it->second.boxW > 0.0f ? it->second.boxW : it->second.w;
    metrics.h = it->second.boxH > 0.0f ? it->second.boxH : it->second.h;
    metrics.ad = metrics.w;
    return true;
  }
  bool loadGlyphRaster(const glyph::GlyphDataRequest& request, glyph::GlyphRasterData& raster) override {
    const uint32_t code = glyph::GlyphCharacter::CodeOf(request.units, request.count);
    auto it = specs.find(code);
    if (it == specs.end()) return false;
    raster.bitmap = MakeBitmap(code, it->second.w, it->second.h, it->second.mode);
    return true;
  }
  bool loadFontMetrics(const glyph::FontMetricsRequest&, glyph::FontMetrics& metrics) override {
    metrics.at = 10.0f;
    metrics.dt = 3.0f;
    metrics.ht = 13.0f;
    return true;
  }

  std::map<uint32_t, GlyphSpec> specs;
};

inline TableFontLoader*& PendingLoader() {
  static TableFontLoader* pending = nullptr;
  return pending;
}
inline glyph::FontLoader* TakePendingLoader() { return PendingLoader(); }
inline void KeepLoader(glyph::FontLoader*) {}

// An engine over a table loader that the test owns.
struct TestEngine {
  explicit TestEngine(const glyph::GlyphEngineParam& param = glyph::GlyphEngineParam(), int32_t id = 77) : engine(id) {
    engine.init(param);
    PendingLoader() = &loader;
    engine.setFontLoaderCreator(TakePendingLoader, KeepLoader);
    PendingLoader() = nullptr;
    context.engine = &engine;
  }
  ~TestEngine() { engine.setFontLoaderCreator(nullptr, nullptr); }

  glyph::Font font(float size = 20.0f) { return glyph::Font(&context, size); }

  TableFontLoader loader;
  glyph::Engine engine;
  glyph::Context context;
};

// One upload a memory pixel buffer received.
struct Upload {
  glyph::PixelRect rect;
  std::vector<uint8_t> rows;
};

// Pixel buffers without a GPU: uploads are recorded (and fail on request).
class MemoryPixelBuffer : public glyph::PixelBuffer {
 public:
  MemoryPixelBuffer(uint16_t w, int32_t format, std::vector<Upload>* log, const bool* fail)
      : format_(format), log_(log), fail_(fail) {
    (void)w;
  }
  std::unique_ptr<glyph::PixelBuffer> createPixelBuffer(uint16_t w, uint16_t, int32_t format) override {
    return std::make_unique<MemoryPixelBuffer>(w, format, log_, fail_);
  }
  bool upload(const uint8_t* data, const glyph::PixelRect& rect) override {
    if (*fail_) return false;
    const size_t bytes = static_cast<size_t>(rect.right - rect.left) * (rect.bottom - rect.top) *
                         static_cast<size_t>(glyph::bytesPerPixel(format_));
    log_->push_back(Upload{rect, std::vector<uint8_t>(data, data + bytes)});
    return true;
  }

 private:
  int32_t format_;
  std::vector<Upload>* log_;
  const bool* fail_;
};

class MemoryPixelBufferCreator : public glyph::PixelBufferCreator {
 public:
  std::unique_ptr<glyph::PixelBuffer> createPixelBuffer(uint16_t w, uint16_t, int32_t format) override {
    return std::make_unique<MemoryPixelBuffer>(w, format, &uploads, &failUploads);
  }

  std::vector<Upload> uploads;
  bool failUploads = false;
};

}  // namespace atlas_test
