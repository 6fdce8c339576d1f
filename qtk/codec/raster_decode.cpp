#include "qtk/codec/raster_decode.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <jerror.h>
#include <jpeglib.h>

#include <memory>

namespace vitrel {

namespace {

// Not cleared: clearing an image-sized buffer the decode then overwrites
// whole cost a tenth of a tile's JPEG decode.
uint8_t* MallocPixels(size_t bytes) { return static_cast<uint8_t*>(malloc(bytes)); }
void FreePixels(uint8_t* bytes) { free(bytes); }

void CopyMessage(RasterImage* out, const char* text) {
  snprintf(out->message, sizeof out->message, "%s", text != nullptr ? text : "");
}

// Byte size of a width x height image of `bpp` bytes a pixel within the
// limits; false when refused (zero, too large).
bool ImageBytes(uint64_t width, uint64_t height, uint64_t bpp, size_t* bytes) {
  if (width == 0 || height == 0 || width > kImageMaxSide || height > kImageMaxSide) return false;
  const uint64_t size = width * height * bpp;  // at most 2^28 x 16: no overflow
  if (size > kImageMaxBytes) return false;
  *bytes = static_cast<size_t>(size);
  return true;
}

// The image buffer of a decode: released with the decode's state unless
// handed over to the result.
struct DecodedPixels {
  uint8_t* pixels = nullptr;
  const PixelAllocator* allocator = nullptr;

  ~DecodedPixels() {
    if (pixels != nullptr) allocator->release(pixels);
  }

  // The buffer and its description become the caller's.
  bool HandOver(size_t bytes, uint32_t width, uint32_t height, int32_t format, uint32_t bpp, RasterImage* out) {
    out->pixels = pixels;
    pixels = nullptr;
    out->size = bytes;
    out->width = width;
    out->height = height;
    out->format = format;
    out->bytes_per_pixel = bpp;
    return true;
  }
};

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

// The library's warnings (among them why a header is refused) come before
// its error: the message keeps them all, "; " apart.
void AppendMessage(RasterImage* out, const char* text) {
  const size_t used = strlen(out->message);
  if (used + 1 >= sizeof out->message) return;
  snprintf(out->message + used, sizeof out->message - used, "%s%s", used > 0 ? "; " : "", text != nullptr ? text : "");
}

void PngError(png_structp png, png_const_charp message) {
  AppendMessage(static_cast<RasterImage*>(png_get_error_ptr(png)), message);
  png_longjmp(png, 1);
}

void PngWarning(png_structp png, png_const_charp message) {
  AppendMessage(static_cast<RasterImage*>(png_get_error_ptr(png)), message);
}

// Deflate turns at most 258 bytes into 2 bits, so compressed data expands
// at most this many times (rounded up for the stream's own header bytes).
constexpr uint64_t kPngMaxInflateRatio = 1040;

// Everything the PNG decoder allocates, so that a long jump out of the
// library can release it.
struct PngDecodeState : DecodedPixels {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep* rows = nullptr;

  ~PngDecodeState() {
    free(rows);
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

// Sets the transforms of `layout`; answers the bytes per pixel and the
// format number of the rows the library will deliver.
void PngSetTransforms(png_structp png, png_infop info, PixelLayout layout, uint32_t* bpp, int32_t* format) {
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // Samples are delivered as 8 bits.
  if (bitDepth == 16) png_set_strip_16(png);
  // Palette to RGB(A), grey below 8 bits to 8, a tRNS chunk to alpha.
  png_set_expand(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE && bitDepth < 8) png_set_packing(png);
  png_set_interlace_handling(png);
  const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
  const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
  if (layout == PixelLayout::kRgba) {
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (grey) png_set_gray_to_rgb(png);
    *bpp = 4;
    *format = 0;
    return;
  }
  if (grey) {
    *bpp = alpha ? 2 : 1;
    *format = alpha ? 3 : 4;
  } else {
    *bpp = alpha ? 4 : 3;
    *format = alpha ? 0 : 1;
  }
}

bool PngDecode(PngDecodeState* st, const uint8_t* data, size_t size, const RasterOptions& options, RasterImage* out) {
  st->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, out, &PngError, &PngWarning);
  if (st->png == nullptr) return false;
  st->info = png_create_info_struct(st->png);
  if (st->info == nullptr) return false;
  if (setjmp(png_jmpbuf(st->png)) != 0) {
    out->failure = RasterFailure::kLibrary;
    return false;
  }

  // Declared dimensions are outside input: the library refuses larger ones
  // while it reads the header.
  png_set_user_limits(st->png, kImageMaxSide, kImageMaxSide);
  // So are the lengths of the chunks: the library allocates (and clears) a
  // whole ancillary chunk such as sPLT before it reads it, whatever length
  // a few bytes declare. The decoder needs none of them but tRNS, so every
  // other ancillary chunk (known or not) is skipped unread; a count of -1
  // keeps IHDR, PLTE, tRNS, IDAT and IEND.
  png_set_keep_unknown_chunks(st->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  PngMemoryReader reader = {data, size, 0};
  png_set_read_fn(st->png, &reader, &PngReaderCallback);
  png_read_info(st->png, st->info);

  const png_uint_32 width = png_get_image_width(st->png, st->info);
  const png_uint_32 height = png_get_image_height(st->png, st->info);
  const int bitDepth = png_get_bit_depth(st->png, st->info);

  // A file too short to inflate to the declared pixels cannot be complete:
  // refuse it before allocating anything for them.
  const uint64_t bitsPerPixel = static_cast<uint64_t>(png_get_channels(st->png, st->info)) * bitDepth;
  const uint64_t leastRawBytes = static_cast<uint64_t>(width) * height * bitsPerPixel / 8;
  const uint64_t remaining = size - reader.offset;  // the reader keeps offset <= size

  uint32_t bpp = 0;
  int32_t format = 0;
  PngSetTransforms(st->png, st->info, options.layout, &bpp, &format);
  size_t bytes = 0;
  if (!ImageBytes(width, height, bpp, &bytes)) {
    out->failure = RasterFailure::kTooLarge;
    return false;
  }
  if (remaining * kPngMaxInflateRatio < leastRawBytes) {
    out->failure = RasterFailure::kShortData;
    out->remaining = remaining;
    out->width = width;
    out->height = height;
    return false;
  }
  png_read_update_info(st->png, st->info);
  const size_t packedRow = static_cast<size_t>(width) * bpp;
  if (png_get_rowbytes(st->png, st->info) != packedRow) {
    out->failure = RasterFailure::kLayout;
    return false;
  }

  st->rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * height));
  st->pixels = options.allocator->allocate(bytes);
  if (st->rows == nullptr || st->pixels == nullptr) {
    out->failure = RasterFailure::kNoMemory;
    return false;
  }
  for (png_uint_32 y = 0; y < height; ++y) st->rows[y] = st->pixels + static_cast<size_t>(y) * packedRow;
  png_read_image(st->png, st->rows);

  return st->HandOver(bytes, width, height, format, bpp, out);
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

struct JpegDecodeState : DecodedPixels {
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
  bool created = false;
  JSAMPROW* rows = nullptr;

  ~JpegDecodeState() {
    free(rows);
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

bool JpegDecode(JpegDecodeState* st, const uint8_t* data, size_t size, const RasterOptions& options, RasterImage* out) {
  memset(&st->cinfo, 0, sizeof(st->cinfo));
  st->cinfo.err = jpeg_std_error(&st->err.base);
  st->err.base.error_exit = &JpegErrorExit;
  st->err.base.emit_message = &JpegEmitMessage;
  st->err.message[0] = '\0';
  if (setjmp(st->err.jump) != 0) {
    out->failure = RasterFailure::kLibrary;
    CopyMessage(out, st->err.message);
    return false;
  }
  jpeg_create_decompress(&st->cinfo);
  st->created = true;
  jpeg_mem_src(&st->cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&st->cinfo, TRUE) != JPEG_HEADER_OK) {
    out->failure = RasterFailure::kHeader;
    return false;
  }
  // Grey and colour sources convert to RGB; anything else (CMYK, YCCK) has
  // no conversion in the library and is refused rather than delivered as
  // an empty image.
  if (st->cinfo.num_components != 1 && st->cinfo.num_components != 3) {
    out->failure = RasterFailure::kComponents;
    return false;
  }
  const uint32_t bpp = options.layout == PixelLayout::kRgba ? 4 : 3;
  size_t bytes = 0;
  if (!ImageBytes(st->cinfo.image_width, st->cinfo.image_height, bpp, &bytes)) {
    out->failure = RasterFailure::kTooLarge;
    return false;
  }
  st->cinfo.out_color_space = bpp == 4 ? JCS_EXT_RGBX : JCS_RGB;
  if (options.fast_dct) st->cinfo.dct_method = JDCT_IFAST;
  st->cinfo.do_block_smoothing = FALSE;
  // The output's size is known before the decompressor sets up: the image
  // buffer is taken first, ahead of the library's working buffers.
  jpeg_calc_output_dimensions(&st->cinfo);
  const uint32_t width = st->cinfo.output_width;
  const uint32_t height = st->cinfo.output_height;
  const size_t rowLength = static_cast<size_t>(width) * bpp;
  if (!ImageBytes(width, height, bpp, &bytes) ||
      static_cast<size_t>(width) * static_cast<size_t>(st->cinfo.output_components) != rowLength) {
    out->failure = RasterFailure::kLayout;
    return false;
  }
  st->pixels = options.allocator->allocate(bytes);
  st->rows = static_cast<JSAMPROW*>(malloc(sizeof(JSAMPROW) * height));
  if (st->pixels == nullptr || st->rows == nullptr) {
    out->failure = RasterFailure::kNoMemory;
    return false;
  }
  if (!jpeg_start_decompress(&st->cinfo) || st->cinfo.output_width != width || st->cinfo.output_height != height) {
    out->failure = RasterFailure::kHeader;
    return false;
  }
  for (uint32_t y = 0; y < height; ++y) st->rows[y] = st->pixels + static_cast<size_t>(y) * rowLength;
  // Scanlines land in the result directly, as many a call as the library
  // gives.
  while (st->cinfo.output_scanline < height) {
    const JDIMENSION y = st->cinfo.output_scanline;
    if (jpeg_read_scanlines(&st->cinfo, st->rows + y, height - y) == 0) break;
  }
  if (st->cinfo.output_scanline < height || !jpeg_finish_decompress(&st->cinfo)) {
    out->failure = RasterFailure::kLibrary;
    return false;
  }
  return st->HandOver(bytes, width, height, 1, bpp, out);
}

}  // namespace

const PixelAllocator kMallocPixelAllocator = {&MallocPixels, &FreePixels};

bool HasPngSignature(const uint8_t* data, size_t size) {
  return data != nullptr && size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

bool DecodePngRaster(const uint8_t* data, size_t size, const RasterOptions& options, RasterImage* out) {
  *out = RasterImage();
  if (data == nullptr || size == 0) {
    out->failure = RasterFailure::kInput;
    return false;
  }
  PngDecodeState st;
  st.allocator = options.allocator;
  return PngDecode(&st, data, size, options, out);
}

bool DecodeJpegRaster(const uint8_t* data, size_t size, const RasterOptions& options, RasterImage* out) {
  *out = RasterImage();
  if (data == nullptr || size == 0) {
    out->failure = RasterFailure::kInput;
    return false;
  }
  // The decompressor structure is large; it lives on the heap.
  auto st = std::make_unique<JpegDecodeState>();
  st->allocator = options.allocator;
  return JpegDecode(st.get(), data, size, options, out);
}

}  // namespace vitrel
