// Fixtures of the raster tests: PNG tiles of a small synthetic city block
// (streets, blocks, park and water in soft gradients, as aerial imagery
// looks), gzip wrapping, and the stored form of a tile (the store's 4-byte
// prefix in front of the blob).
#pragma once

#include <png.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "map_base/core/keys/grid_key.h"
#include "map_base/raster/raster_constants.h"
#include "map_base/raster/raster_resource.h"

namespace raster_test {

inline void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
inline void PngFlush(png_structp) {}

// `channels` 3 (RGB) or 4 (RGBA) pixels, rows top first, as a PNG.
inline std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                                      int channels) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, &PngWrite, &PngFlush);
  png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * width * channels));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A city block of `side` pixels with `channels` channels, as aerial imagery
// shows one: grey streets every 64 pixels whose edges fade over three
// pixels, roof-coloured blocks with a light gradient, a green park and a
// blue river band; alpha (RGBA) 255. `seed` shifts the street grid.
inline std::vector<uint8_t> CityTilePixels(uint32_t side, int channels, uint32_t seed = 0) {
  std::vector<uint8_t> px(static_cast<size_t>(side) * side * channels);
  // Share of street at a distance from the street's centre line.
  auto street = [](uint32_t g) {
    const float d = static_cast<float>(g < 32 ? g : 64 - g) - 4.0f;
    return d <= -1.5f ? 1.0f : d >= 1.5f ? 0.0f : (1.5f - d) / 3.0f;
  };
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * side + x) * channels];
      const uint32_t gx = (x + seed * 17) % 64, gy = (y + seed * 29) % 64;
      float r, g, b;
      if (y > 180 && y < 212) {
        r = 40, g = 80 + x / 8.0f, b = 150 + x / 4.0f;  // river
      } else if (x > 140 && y < 120) {
        r = 60 + gx * 0.5f, g = 130 + gy * 0.5f, b = 60;  // park
      } else {
        r = 150 + gx * 0.8f, g = 110 + gy * 0.6f, b = 90 + gx * 0.4f;  // roofs
      }
      const float s = std::max(street(gx), street(gy));
      const float grey = 118.0f + static_cast<float>((x + y) % 9);
      r = r * (1 - s) + grey * s;
      g = g * (1 - s) + grey * s;
      b = b * (1 - s) + grey * s;
      p[0] = static_cast<uint8_t>(r);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(b);
      if (channels == 4) p[3] = 255;
    }
  }
  return px;
}

inline std::vector<uint8_t> Gzip(const std::vector<uint8_t>& in) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, in.size()) + 32);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A stored tile as the local store hands it to a record: the 4-byte prefix
// (the CRC word of a re-saved blob; zeros in front of a downloaded image).
inline std::vector<uint8_t> Stored(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> out(4, 0);
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

// A texture grid whose resource the test hands over.
class HeldTextureGrid : public maco::TextureGrid {
 public:
  using maco::TextureGrid::TextureGrid;
  void Hold(vitrel::GraphicsResource* resource) { SetResource(resource); }
};

// The full key of raster tile (level, x, y).
inline uint64_t Key(int32_t level, int32_t x, int32_t y) {
  return maco::MakeGridKeyEx(level, x, y, maco::kRasterTileDataType, level);
}

}  // namespace raster_test
