// Map images from outside bytes. The first byte chooses the path: even
// values decode the rest as an encoded image (PNG, JPEG, KTX); odd values
// take the rest as a small raw RGBA nine-patch source (next two bytes width
// and height, then the pixels, zero where the bytes run out) and split it.
// Either way the image is resized and copied into itself afterwards.
// Whatever the bytes, decoded pixels cover their size, a split image is
// two pixels smaller on each side with marks inside its content, and
// nothing is read or written outside a buffer (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "fuzz/fuzz_input.h"
#include "glyph/resource/map_image.h"

namespace {

constexpr size_t kMapImageFuzzMaxBytes = 1 << 16;
constexpr uint32_t kMaxRawSide = 64;

void Check(bool ok) {
  if (!ok) abort();
}

struct Receiver : zrc::NinePatchReceiver {
  void SetNinePatch(std::unique_ptr<zrc::NinePatchInfo> r) override { record = std::move(r); }
  std::unique_ptr<zrc::NinePatchInfo> record;
};

void CheckCovered(const zrc::CZvMapImage& image) {
  if (!image.HasPixels()) return;
  Check(image.Width() > 0 && image.Height() > 0);
  Check(uint64_t{image.Pixels().stride} * image.Height() <= image.Pixels().data.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMapImageFuzzMaxBytes) return 0;
  fuzz::FuzzReader reader(data, size);
  const uint8_t mode = reader.Take<uint8_t>();
  zrc::CZvMapImage image;
  if ((mode & 1) == 0) {
    zrc::CZvImageDecoder::DecodeImageDataResult result = zrc::CZvImageDecoder::decodeImageData(data + 1, size - 1);
    if (result.pixels != nullptr) {
      Check(result.length == size_t{result.desc.width} * result.desc.height * 4);
    }
    image.initWithImageData(data + 1, size - 1);
    CheckCovered(image);
  } else {
    const uint32_t width = reader.Take<uint8_t>() % kMaxRawSide + 1;
    const uint32_t height = reader.Take<uint8_t>() % kMaxRawSide + 1;
    const size_t bytes = size_t{width} * height * 4;
    uint8_t* pixels = static_cast<uint8_t*>(calloc(bytes, 1));
    if (pixels == nullptr) return 0;
    const size_t given = size > 3 ? size - 3 : 0;
    if (given > 0) memcpy(pixels, data + 3, given < bytes ? given : bytes);
    image.initWithRawData(pixels, bytes, static_cast<uint16_t>(width), static_cast<uint16_t>(height), mode & 2,
                          vitrel::kDataBlockTakeOver);
    Receiver texture;
    if (zrc::CZvMapImage::ExtractNinePatch(&image, &texture)) {
      Check(image.Width() == width - 2 && image.Height() == height - 2);
      const zrc::NinePatchInfo* info = image.GetNinePatch();
      Check(info != nullptr && texture.record != nullptr);
      for (int32_t mark : info->xMarks) Check(mark >= 0 && mark <= info->width);
      for (int32_t mark : info->yMarks) Check(mark >= 0 && mark <= info->height);
      for (int32_t padding : info->padding) Check(padding >= 0);
    }
    CheckCovered(image);
  }
  if (image.HasPixels()) {
    const uint16_t w = static_cast<uint16_t>(mode % 37 + 1);
    const uint16_t h = static_cast<uint16_t>(mode % 23 + 1);
    zrc::CZvMapImage copy;
    copy.Assign(image);
    Check(image.Resize(w, h));
    CheckCovered(image);
    zrc::CZvMapImage::CopyRect(copy, image, {mode % 5, mode % 3}, {mode % 2, mode % 7}, mode % 11, mode % 13);
  }
  return 0;
}
