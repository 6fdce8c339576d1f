/*
 * Turns the bytes of a zip package into a map of encoded images and decodes one of them each time
 * it is asked for. Load replaces the whole map and GetImage copies one entry out, both under the
 * same mutex, so they may run on different threads. No decoded image is kept, so asking twice
 * decodes twice.
 */
#include "lottie/lottie_resource_source.h"

#include "lottie/lottie_archive_reader.h"
#include "qtk/codec/image_decoder.h"
#include "qtk/codec/zip_archive.h"

namespace orvo {
namespace lottie {

LottieZipResourceSource::~LottieZipResourceSource() = default;

bool LottieZipResourceSource::Load(const uint8_t* bytes, size_t length) {
  std::map<std::string, LottieImageItem> items;
  bool opened = false;
  if (bytes != nullptr && length != 0 && length <= UINT32_MAX) {
    vitrel::ZipArchive probe(bytes, static_cast<uint32_t>(length));
    opened = probe.GetOpenError() == 0;
  }
  if (opened) ReadPackageImages(bytes, length, &items);
  std::lock_guard<std::mutex> lock(m_mutex);
  // The old images go even when the new bytes did not open, so a failed load leaves the source
  // empty.
  m_images.clear();
  for (auto& item : items) m_images.emplace(item.first, std::move(item.second.data));
  return opened;
}

std::shared_ptr<LottieImageAsset> LottieZipResourceSource::GetImage(const std::string& name) {
  if (name.empty()) return nullptr;
  std::vector<uint8_t> bytes;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_images.find(LottieArchiveReader::FileNameOf(name));
    if (it == m_images.end()) return nullptr;
    // Copied so that the slow decoding runs outside the lock and a Load meanwhile cannot free the
    // bytes.
    bytes = it->second;
  }
  vitrel::ImageDecoder decoder(vitrel::kDataBlockCopy);
  decoder.format = vitrel::kPixelFormatRGBA8;
  if (!decoder.CreateFromData(bytes.data(), static_cast<uint32_t>(bytes.size()))) return nullptr;
  int32_t format = 0;
  size_t bytesPerPixel = 0;
  // The decoder may settle on another format than the one requested, so it is read back.
  if (decoder.format == vitrel::kPixelFormatRGBA8) {
    format = LottieImageAsset::kFormatRGBA;
    bytesPerPixel = 4;
  } else if (decoder.format == vitrel::kPixelFormatRGB8) {
    format = LottieImageAsset::kFormatRGB;
    bytesPerPixel = 3;
  } else {
    return nullptr;
  }
  const size_t size = size_t{decoder.width} * decoder.height * bytesPerPixel;
  // The pixels are copied as one run, so rows must be packed: 10 RGB pixels take exactly 30 bytes.
  if (size == 0 || decoder.pixels.data() == nullptr || decoder.pixels.size() < size ||
      decoder.row_size != decoder.width * bytesPerPixel) {
    return nullptr;
  }
  auto asset = std::make_shared<LottieImageAsset>();
  asset->name = name;
  asset->width = decoder.width;
  asset->height = decoder.height;
  asset->format = format;
  const uint8_t* pixels = static_cast<const uint8_t*>(decoder.pixels.data());
  asset->pixels.assign(pixels, pixels + size);
  return asset;
}

}  // namespace lottie
}  // namespace orvo
