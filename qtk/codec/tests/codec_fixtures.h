// Encoders of the codec tests' fixtures (the same libraries the decoders
// use): PNG images of any colour type, JPEG images, gzip streams.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <zlib.h>
#include <jpeglib.h>

#include <string>
#include <vector>

namespace codec_test {

// Nothing here checks the fields against each other. EncodePng passes each row's pointer without
// its length, so a row must hold at least the bytes libpng derives from width, depth and colour
// type: 5 pixels of 4 bits take 3 bytes.
struct PngSpec {
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 8;
  int color_type = PNG_COLOR_TYPE_RGB;
  std::vector<png_color> palette;
  std::vector<uint8_t> trns;               // palette alpha entries
  std::vector<std::vector<uint8_t>> rows;  // packed as the format needs (16-bit big endian)
};

inline void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// The vector needs no flushing, but a null flush callback would make libpng fall back to its stdio
// one, which takes the io pointer for a FILE.
inline void PngFlush(png_structp) {}

inline std::vector<uint8_t> EncodePng(const PngSpec& spec) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error callbacks given, libpng prints its error and jumps back here. The test is marked
  // failed but goes on, with an empty vector instead of a partial file.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "png fixture failed";
    return {};
  }
  png_set_write_fn(png, &out, &PngWrite, &PngFlush);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) {
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  }
  if (!spec.trns.empty()) {
    png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
  }
  // Palette and transparency are set before this call because their chunks must precede the image
  // data.
  png_write_info(png, info);
  for (const auto& row : spec.rows) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// An 8-bit RGB PNG whose pixel (x, y) is (x * 10 + y, y * 20 + x, x + y).
inline std::vector<uint8_t> EncodeRgbGradient(uint32_t width, uint32_t height) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  for (uint32_t y = 0; y < height; ++y) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < width; ++x) {
      // The cast wraps modulo 256: x = 30, y = 0 gives 300, stored as 44.
      row.push_back(static_cast<uint8_t>(x * 10 + y));
      row.push_back(static_cast<uint8_t>(y * 20 + x));
      row.push_back(static_cast<uint8_t>(x + y));
    }
    spec.rows.push_back(row);
  }
  return EncodePng(spec);
}

// A JPEG of `components` (1 grey, 3 RGB, 4 CMYK) samples a pixel.
inline std::vector<uint8_t> EncodeJpeg(int width, int height, int components, J_COLOR_SPACE space,
                                       const std::vector<uint8_t>& samples, int quality = 95) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer, the library allocates with malloc and grows as needed. The
  // pointer and size are final only after jpeg_finish_compress, and the buffer stays the caller's
  // to free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  // The defaults depend on in_color_space, so it is set first; they also reset the quality, so
  // that is set after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(cinfo.next_scanline) * width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  free(buffer);
  return out;
}

// A gzip stream (header and trailer) of `bytes`.
inline std::vector<uint8_t> Gzip(const std::vector<uint8_t>& bytes) {
  z_stream stream = {};
  // Window bits of 15 plus 16 select a gzip wrapper instead of a zlib one.
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // Room for the worst case lets a single Z_FINISH call reach Z_STREAM_END.
  std::vector<uint8_t> out(deflateBound(&stream, bytes.size()) + 32);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace codec_test
