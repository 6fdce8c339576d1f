// Fixtures of the raster tests: PNG tiles of a small synthetic city block
// (streets, blocks, park and water in soft gradients, as aerial imagery
// looks), gzip wrapping, and the stored form of a tile (the store's 4-byte
// prefix in front of the blob).
#pragma once

#include <png.h>
#include <string.h>
#include <zlib.h>

#include <vector>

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

// A city block of `side` pixels with `channels` channels: grey streets every
// 64 pixels, roof-coloured blocks with a light gradient, a green park and a
// blue river band; alpha (RGBA) 255.
inline std::vector<uint8_t> CityTilePixels(uint32_t side, int channels, uint32_t seed = 0) {
  std::vector<uint8_t> px(static_cast<size_t>(side) * side * channels);
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * side + x) * channels];
      const uint32_t gx = (x + seed * 17) % 64, gy = (y + seed * 29) % 64;
      int r, g, b;
      if (gx < 8 || gy < 8) {
        r = g = b = 118 + static_cast<int>((x + y) % 9);  // street
      } else if (y > 180 && y < 212) {
        r = 40, g = 80 + static_cast<int>(x / 8), b = 150 + static_cast<int>(x / 4);  // river
      } else if (x > 140 && y < 120) {
        r = 60 + static_cast<int>(gx), g = 130 + static_cast<int>(gy), b = 60;  // park
      } else {
        r = 150 + static_cast<int>(gx * 1.2), g = 110 + static_cast<int>(gy), b = 90 + static_cast<int>(gx / 2);
      }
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

}  // namespace raster_test
