// The PNG (libpng) and JPEG (libjpeg-turbo) decoders under ImageDecoder and
// the application layer's RGBA decoder. Input is outside data: declared
// sizes are held to kImageMaxSide and kImageMaxBytes before anything of
// image size is allocated, a PNG too short to inflate to its declared
// pixels is refused from the sizes alone, every PNG ancillary chunk but tRNS
// is skipped unread, and JPEG data that the library reports as damaged
// (cut short, corrupt entropy codes) fails like an error.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vitrel {

// Largest width or height of a decoded image, and the largest pixel buffer.
inline constexpr uint32_t kImageMaxSide = 16384;
inline constexpr uint64_t kImageMaxBytes = uint64_t{256} << 20;

// How decoded pixels are laid out.
enum class PixelLayout {
  // As the image holds them, 8 bits a sample: PNG gives RGBA (format 0),
  // grey with alpha (3), grey (4) or RGB (1); JPEG gives RGB (1), grey
  // replicated into the three channels.
  kNative,
  // Always 4 bytes R, G, B, A (straight alpha; 255 where the image has none).
  kRgba,
};

// Allocation of the pixel buffer (the only allocation of image size a decode
// makes). `allocate` answers null on exhaustion; the decoder then fails and
// releases nothing. A buffer the decoder allocated but does not hand out
// goes back through `release`.
struct PixelAllocator {
  uint8_t* (*allocate)(size_t bytes);
  void (*release)(uint8_t* bytes);
};

// C-allocator buffers (released with free()), not cleared: a decode that
// succeeds writes every byte, and one that fails releases the buffer.
extern const PixelAllocator kMallocPixelAllocator;

enum class RasterFailure {
  kNone,
  kInput,       // null data or size 0
  kLibrary,     // libpng or libjpeg reported an error: `message`
  kHeader,      // the JPEG header did not read as complete
  kComponents,  // a JPEG of other than 1 or 3 components
  kTooLarge,    // declared size beyond the limits
  kShortData,   // a PNG whose data cannot hold its declared pixels
  kNoMemory,    // the pixel buffer could not be allocated
  kLayout,      // the library's output rows are not the expected size
};

struct RasterImage {
  uint8_t* pixels = nullptr;  // from the allocator; the caller's on success
  size_t size = 0;            // bytes: width x height x bytes per pixel
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t format = 0;  // PixelFormat number
  uint32_t bytes_per_pixel = 0;
  RasterFailure failure = RasterFailure::kNone;
  // Text of a library error (for libpng with the warnings before it).
  char message[200] = "";
  // Bytes of data left after the PNG header (kShortData).
  uint64_t remaining = 0;
};

struct RasterOptions {
  PixelLayout layout = PixelLayout::kNative;
  // JPEG: the fast integer inverse DCT (slightly less exact than the
  // default one).
  bool fast_dct = true;
  const PixelAllocator* allocator = &kMallocPixelAllocator;
};

// True when the data starts with the 8-byte PNG signature.
bool HasPngSignature(const uint8_t* data, size_t size);

// Decode into `out`; false with out->failure set (and no pixels) otherwise.
bool DecodePngRaster(const uint8_t* data, size_t size, const RasterOptions& options, RasterImage* out);
bool DecodeJpegRaster(const uint8_t* data, size_t size, const RasterOptions& options, RasterImage* out);

}  // namespace vitrel
