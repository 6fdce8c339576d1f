#include "app/image_decoder.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <jerror.h>
#include <jpeglib.h>

#include <new>

namespace orvo_app {

namespace {

// Byte size of a width x height RGBA image within the decoder limits; false
// when the size is refused (zero, too large or overflowing).
bool ImageRgbaSize(uint64_t width, uint64_t height, size_t* bytes) {
  if (width == 0 || height == 0 || width > kMaxImageDimension || height > kMaxImageDimension) return false;
  uint64_t pixels = width * height;  // both at most 2^14: no overflow
  if (pixels > kMaxImagePixels) return false;
  uint64_t size = pixels * 4;
  if (size > static_cast<uint64_t>(SIZE_MAX)) return false;
  *bytes = static_cast<size_t>(size);
  return true;
}

// --- PNG ----------------------------------------------------------------

struct PngMemoryReader {
  const uint8_t* data;
  size_t size;
  size_t offset;
};

void PngReaderCallback(png_structp png, png_bytep out, png_size_t length) {
  PngMemoryReader* reader = static_cast<PngMemoryReader*>(png_get_io_ptr(png));
  if (reader == nullptr || reader->offset > reader->size || length > reader->size - reader->offset) {
    png_error(png, "pngReaderCallback failed");
  }
  memcpy(out, reader->data + reader->offset, length);
  reader->offset += length;
}

// Deflate turns at most 258 bytes into 2 bits, so compressed data expands
// at most this many times (rounded up for the stream's own header bytes).
constexpr uint64_t kPngMaxInflateRatio = 1040;

// Everything the PNG decoder allocates, so that a long jump out of the
// library can release it.
struct PngDecodeState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::unique_ptr<png_bytep[]> rows;
  std::unique_ptr<uint8_t[]> pixels;

  void release() {
    rows.reset();
    pixels.reset();
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    png = nullptr;
    info = nullptr;
  }
};

uint8_t* PngDecode(PngDecodeState* st, const uint8_t* data, size_t size, int32_t* outWidth, int32_t* outHeight) {
  st->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (st->png == nullptr) return nullptr;
  st->info = png_create_info_struct(st->png);
  if (st->info == nullptr) return nullptr;
  if (setjmp(png_jmpbuf(st->png)) != 0) return nullptr;

  // Declared dimensions are outside input: the library refuses larger ones
  // while it reads the header.
  png_set_user_limits(st->png, kMaxImageDimension, kMaxImageDimension);
  // So are the lengths of the chunks: the library allocates (and clears) a
  // whole ancillary chunk such as sPLT before it reads it, whatever length
  // a few bytes declare. The decoder needs none of them but tRNS, so every
  // other ancillary chunk (known or not) is skipped unread; a count of -1
  // keeps IHDR, PLTE, tRNS, IDAT and IEND.
  png_set_keep_unknown_chunks(st->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  PngMemoryReader reader = {data, size, 0};
  png_set_read_fn(st->png, &reader, &PngReaderCallback);
  png_read_info(st->png, st->info);

  png_uint_32 width = png_get_image_width(st->png, st->info);
  png_uint_32 height = png_get_image_height(st->png, st->info);
  int colorType = png_get_color_type(st->png, st->info);
  int bitDepth = png_get_bit_depth(st->png, st->info);
  size_t bytes = 0;
  if (!ImageRgbaSize(width, height, &bytes)) return nullptr;

  // A file too short to inflate to the declared pixels cannot be complete:
  // refuse it before allocating anything for them.
  const uint64_t bitsPerPixel = static_cast<uint64_t>(png_get_channels(st->png, st->info)) * bitDepth;
  const uint64_t leastRawBytes = static_cast<uint64_t>(width) * height * bitsPerPixel / 8;
  const uint64_t remaining = size - reader.offset;  // the reader keeps offset <= size
  if (remaining * kPngMaxInflateRatio < leastRawBytes) {
    printf("DecodePNG error: %llu bytes of data cannot hold %ux%u pixels.\n",
           static_cast<unsigned long long>(remaining), static_cast<unsigned>(width), static_cast<unsigned>(height));
    return nullptr;
  }

  // Every colour type is transformed to 8-bit RGBA by the library itself,
  // so that rows land in the result without an intermediate copy.
  if (bitDepth == 16) png_set_strip_16(st->png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    if (bitDepth < 8) png_set_packing(st->png);
    png_set_palette_to_rgb(st->png);
  }
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(st->png);
  if (png_get_valid(st->png, st->info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(st->png);
  if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_PALETTE || colorType == PNG_COLOR_TYPE_GRAY) {
    png_set_filler(st->png, 0xFF, PNG_FILLER_AFTER);
  }
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(st->png);
  png_set_interlace_handling(st->png);
  png_read_update_info(st->png, st->info);

  const size_t packedRow = static_cast<size_t>(width) * 4;
  if (png_get_rowbytes(st->png, st->info) != packedRow) return nullptr;  // not 4 bytes per pixel

  st->rows.reset(new (std::nothrow) png_bytep[height]);
  st->pixels.reset(new (std::nothrow) uint8_t[bytes]);
  if (st->rows == nullptr || st->pixels == nullptr) return nullptr;
  for (png_uint_32 y = 0; y < height; ++y) st->rows[y] = st->pixels.get() + static_cast<size_t>(y) * packedRow;
  png_read_image(st->png, st->rows.get());

  *outWidth = static_cast<int32_t>(width);
  *outHeight = static_cast<int32_t>(height);
  return st->pixels.release();
}

// --- JPEG ---------------------------------------------------------------

struct JpegErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
  JpegErrorManager* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// Warnings are how the library reports damaged data it decoded anyway: a
// file cut short ("Premature end of JPEG file") comes back with grey
// filled in below the cut, bad entropy codes as garbled blocks. Those fail
// the decode like an error does. Only warnings about metadata the decoder
// does not use let it go on.
bool JpegWarningIsHarmless(int code) {
  return code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC;
}

void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace output
  cinfo->err->num_warnings++;
  if (JpegWarningIsHarmless(cinfo->err->msg_code)) return;
  JpegErrorExit(cinfo);
}

struct JpegDecodeState {
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
  bool created = false;
  uint8_t* pixels = nullptr;

  void release() {
    delete[] pixels;
    pixels = nullptr;
    if (created) jpeg_destroy_decompress(&cinfo);
    created = false;
  }
};

uint8_t* JpegDecode(JpegDecodeState* st, const uint8_t* data, size_t size, int32_t* outWidth, int32_t* outHeight) {
  memset(&st->cinfo, 0, sizeof(st->cinfo));
  st->cinfo.err = jpeg_std_error(&st->err.base);
  st->err.base.error_exit = &JpegErrorExit;
  st->err.base.emit_message = &JpegEmitMessage;
  st->err.message[0] = '\0';
  if (setjmp(st->err.jump) != 0) {
    printf("DecodeJPG error [%s].\n", st->err.message);
    return nullptr;
  }
  jpeg_create_decompress(&st->cinfo);
  st->created = true;
  jpeg_mem_src(&st->cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&st->cinfo, TRUE) != JPEG_HEADER_OK) {
    printf("DecodeJPG error location [jpeg_read_header].\n");
    return nullptr;
  }
  // Only grey and colour sources convert to RGBX; asking the library to
  // convert anything else would fail inside it with a less useful message.
  if (st->cinfo.num_components != 1 && st->cinfo.num_components != 3) {
    printf("DecodeJPGFromStream jpeglib cinfo input image is not 4 channels.\n");
    return nullptr;
  }
  size_t bytes = 0;
  if (!ImageRgbaSize(st->cinfo.image_width, st->cinfo.image_height, &bytes)) return nullptr;
  st->cinfo.out_color_space = JCS_EXT_RGBX;
  if (!jpeg_start_decompress(&st->cinfo)) {
    printf("DecodeJPG error location [jpeg_start_decompress].\n");
    return nullptr;
  }
  size_t rowLength = static_cast<size_t>(st->cinfo.output_width) * static_cast<size_t>(st->cinfo.output_components);
  if (!ImageRgbaSize(st->cinfo.output_width, st->cinfo.output_height, &bytes) ||
      rowLength != static_cast<size_t>(st->cinfo.output_width) * 4) {
    return nullptr;
  }
  st->pixels = new (std::nothrow) uint8_t[bytes];
  if (st->pixels == nullptr) return nullptr;
  memset(st->pixels, 0, bytes);
  JSAMPARRAY row = (*st->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&st->cinfo), JPOOL_IMAGE,
                                                  static_cast<JDIMENSION>(rowLength), 1);
  while (st->cinfo.output_scanline < st->cinfo.output_height) {
    size_t y = st->cinfo.output_scanline;
    if (jpeg_read_scanlines(&st->cinfo, row, 1) != 1) break;
    memcpy(st->pixels + y * rowLength, row[0], rowLength);
  }
  if (!jpeg_finish_decompress(&st->cinfo)) return nullptr;
  uint8_t* result = st->pixels;
  st->pixels = nullptr;
  *outWidth = static_cast<int32_t>(st->cinfo.output_width);
  *outHeight = static_cast<int32_t>(st->cinfo.output_height);
  return result;
}

}  // namespace

uint8_t* DecodePngToRgba(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (data == nullptr || size == 0 || width == nullptr || height == nullptr) return nullptr;
  PngDecodeState st;
  uint8_t* pixels = PngDecode(&st, data, size, width, height);
  st.release();
  return pixels;
}

uint8_t* DecodeJpegToRgba(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (data == nullptr || size == 0 || width == nullptr || height == nullptr) return nullptr;
  auto st = std::make_unique<JpegDecodeState>();
  uint8_t* pixels = JpegDecode(st.get(), data, size, width, height);
  st->release();
  return pixels;
}

// --- decoded images -----------------------------------------------------

DecodedImage::DecodedImage(uint8_t* pixels, int32_t width, int32_t height, int32_t source)
    : pixels_(pixels), width_(width), height_(height), source_(source) {}

DecodedImage::~DecodedImage() = default;

size_t DecodedImage::byteSize() const {
  if (width_ <= 0 || height_ <= 0) return 0;
  return static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
}

int32_t DecodedImage::copyPixels(void* destination, size_t length) const {
  if (pixels_ == nullptr || destination == nullptr || length > byteSize()) return -1;
  memcpy(destination, pixels_.get(), length);
  return 0;
}

IDecodedImage* DecodedImage::clone() const {
  if (pixels_ == nullptr) return nullptr;
  size_t bytes = byteSize();
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes]);  // nothrow: failure is a null image
  if (copy == nullptr) return nullptr;
  memcpy(copy.get(), pixels_.get(), bytes);
  return new DecodedImage(copy.release(), width_, height_, source_);
}

IDecodedImage* DecodedImage::take() { return new DecodedImage(pixels_.release(), width_, height_, source_); }

// --- the decoder --------------------------------------------------------

IDecodedImage* DefaultImageDecoder::decodeFromBuffer(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) {
    printf("DecodeFromBuffer Input error.\n");
    return nullptr;
  }
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* pixels = nullptr;
  int32_t source = DecodedImage::kSourceOther;
  if (size >= 8 && png_sig_cmp(data, 0, 8) == 0) {
    pixels = DecodePngToRgba(data, size, &width, &height);
    source = DecodedImage::kSourcePng;
  } else {
    pixels = DecodeJpegToRgba(data, size, &width, &height);
    source = DecodedImage::kSourceJpeg;
  }
  if (pixels == nullptr) return nullptr;
  return new DecodedImage(pixels, width, height, source);
}

IDecodedImage* DefaultImageDecoder::decode(const uint8_t* data, size_t size, int32_t /*width*/, int32_t /*height*/,
                                           int32_t /*format*/) {
  return decodeFromBuffer(data, size);
}

DefaultImageDecoder* GetDefaultImageDecoder() {
  static DefaultImageDecoder* decoder = new DefaultImageDecoder;  // lives with the process
  return decoder;
}

}  // namespace orvo_app
