/*
 * Turns PNG or JPEG bytes held in memory into an owned RGBA image. DefaultImageDecoder picks a
 * codec by signature, the matching Decode function runs it with shared options and prints the
 * reason for some failures, and the raw buffer then passes to a DecodedImage. That buffer has to
 * come from new[], because DecodedImage frees it with delete[]. A failed decode reaches the caller
 * as null, not as a partial image.
 */
#include "app/image_decoder.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "qtk/codec/raster_decode.h"

namespace orvo_app {

// The limits are the codec's: an RGBA image at the pixel limit is its
// largest pixel buffer.
static_assert(kMaxImageDimension == vitrel::kImageMaxSide, "one side limit");
// The side limit alone would not bound memory: 16384 x 16384 is four times the allowed pixel
// count. An image of 16384 x 4096 sits exactly on the pixel limit and takes 268435456 bytes.
static_assert(kMaxImagePixels * 4 == vitrel::kImageMaxBytes, "one buffer limit");

namespace {

// Results are new[] buffers (DecodedImage and detachPixels callers free
// them with delete[]).
uint8_t* NewPixels(size_t bytes) { return new (std::nothrow) uint8_t[bytes](); }
void DeletePixels(uint8_t* bytes) { delete[] bytes; }
// Both functions must keep to the array forms of new and delete. With nothrow, a failed allocation
// comes back as null instead of an exception, and the trailing () zero-fills the buffer.
const vitrel::PixelAllocator kNewPixelAllocator = {&NewPixels, &DeletePixels};

vitrel::RasterOptions RgbaOptions() {
  vitrel::RasterOptions options;
  options.layout = vitrel::PixelLayout::kRgba;
  options.fast_dct = false;
  // Only the address is stored, which stays valid after this function returns because the
  // allocator is a namespace-scope constant.
  options.allocator = &kNewPixelAllocator;
  return options;
}

}  // namespace

// Writes width and height only on success, so after a null result they still hold whatever the
// caller put there.
uint8_t* DecodePngToRgba(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (data == nullptr || size == 0 || width == nullptr || height == nullptr) return nullptr;
  vitrel::RasterImage image;
  if (!vitrel::DecodePngRaster(data, size, RgbaOptions(), &image)) {
    if (image.failure == vitrel::RasterFailure::kLibrary) {
      fprintf(stderr, "libpng error: %s\n", image.message);
    } else if (image.failure == vitrel::RasterFailure::kShortData) {
      printf("DecodePNG error: %llu bytes of data cannot hold %ux%u pixels.\n",
             static_cast<unsigned long long>(image.remaining), static_cast<unsigned>(image.width),
             static_cast<unsigned>(image.height));
    }
    return nullptr;
  }
  *width = static_cast<int32_t>(image.width);
  *height = static_cast<int32_t>(image.height);
  return image.pixels;
}

uint8_t* DecodeJpegToRgba(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (data == nullptr || size == 0 || width == nullptr || height == nullptr) return nullptr;
  vitrel::RasterImage image;
  if (!vitrel::DecodeJpegRaster(data, size, RgbaOptions(), &image)) {
    if (image.failure == vitrel::RasterFailure::kLibrary) {
      printf("DecodeJPG error [%s].\n", image.message);
    } else if (image.failure == vitrel::RasterFailure::kHeader) {
      printf("DecodeJPG error location [jpeg_read_header].\n");
    } else if (image.failure == vitrel::RasterFailure::kComponents) {
      printf("DecodeJPGFromStream jpeglib cinfo input image is not 4 channels.\n");
    }
    return nullptr;
  }
  *width = static_cast<int32_t>(image.width);
  *height = static_cast<int32_t>(image.height);
  return image.pixels;
}

// --- decoded images -----------------------------------------------------

DecodedImage::DecodedImage(uint8_t* pixels, int32_t width, int32_t height, int32_t source)
    : pixels_(pixels), width_(width), height_(height), source_(source) {}

DecodedImage::~DecodedImage() = default;

size_t DecodedImage::byteSize() const {
  // Without this test a negative side would turn into a huge size_t. A 100 x 50 image gives 20000.
  if (width_ <= 0 || height_ <= 0) return 0;
  return static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
}

int32_t DecodedImage::copyPixels(void* destination, size_t length) const {
  // The null test is needed besides the length test: after take() or detachPixels() the sides
  // remain, so byteSize() still reports the old size.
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
  // The copy keeps the sides and source but starts with null user data.
  return new DecodedImage(copy.release(), width_, height_, source_);
}

// Unlike clone(), this returns an image even when there is no buffer to hand over; the new image
// then holds none either.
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
  // Data without the PNG signature is not checked for a JPEG one here; the JPEG decoder is left to
  // reject it.
  if (vitrel::HasPngSignature(data, size)) {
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
