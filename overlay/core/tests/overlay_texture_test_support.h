// Images and render systems shared by the overlay texture tests.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/png_writer.h"
#include "map_modules/business/overlay_texture_types.h"
#include "render/system/tests/render_system_stub.h"

namespace veld {
namespace overlaytest {

// A w x h RGBA image whose pixel (x, y) is (x + 1, y + 1, 7, 255).
inline std::vector<uint8_t> MakeRgba(int32_t w, int32_t h) {
  // w is widened to size_t first, so the whole product is computed in size_t rather than in 32
  // bits; a 2 x 3 image takes 24 bytes.
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
      // The casts wrap at 256: column 254 gives 255, column 255 gives 0 and column 256 gives 1
      // again. A pixel's colour therefore names its position uniquely only within 256 x 256.
      p[0] = static_cast<uint8_t>(x + 1);
      p[1] = static_cast<uint8_t>(y + 1);
      p[2] = 7;
      p[3] = 255;
    }
  }
  return pixels;
}

inline std::string MakePng(int32_t w, int32_t h) {
  const std::vector<uint8_t> pixels = MakeRgba(w, h);
  std::string png;
  // Rows are tightly packed, so the stride is exactly w * 4 bytes, and row 0 is the top one.
  devkit::EncodePngRgba(pixels.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<size_t>(w) * 4,
                        devkit::PngRowOrder::kTopDown, &png);
  return png;
}

// A version 3 PVR file of uncompressed 8-bit RGBA pixels.
inline std::vector<uint8_t> MakePvrRgba(int32_t w, int32_t h) {
  // The pixels are appended after these 52 bytes; header fields that no put call writes stay zero.
  std::vector<uint8_t> file(52, 0);
  auto put = [&file](size_t at, uint32_t v) { memcpy(&file[at], &v, 4); };
  put(0, 0x03525650u);
  put(8, 'r' | 'g' << 8 | 'b' << 16 | 'a' << 24);
  put(12, 0x08080808u);
  // The height comes before the width here, so swapping the two lines' values would only show with
  // images that are not square.
  put(24, static_cast<uint32_t>(h));
  put(28, static_cast<uint32_t>(w));
  put(32, 1);
  put(36, 1);
  put(40, 1);
  put(44, 1);
  const std::vector<uint8_t> pixels = MakeRgba(w, h);
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

inline OverlayTextureParam RgbaParam(int32_t resID, const std::vector<uint8_t>& pixels, int32_t w, int32_t h) {
  OverlayTextureParam param;
  param.resID = resID;
  param.iconType = kOverlayIconRGBA;
  // The parameter borrows the vector's memory: `pixels` must outlive it and must not be resized
  // meanwhile, so a temporary must not be passed if the parameter is used after that statement.
  param.dataBuffer = pixels.data();
  param.dataSize = static_cast<int32_t>(pixels.size());
  param.width = w;
  param.height = h;
  return param;
}

}  // namespace overlaytest
}  // namespace veld
