#include "lottie/lottie_resource_source.h"

#include "lottie/lottie_archive_reader.h"
#include "qtk/codec/image_decoder.h"
#include "qtk/codec/zip_archive.h"

namespace orvo {
namespace lottie {

bool LottieZipResourceSource::Load(const uint8_t* bytes, size_t length) {
  m_archive.clear();
  if (bytes == nullptr || length == 0 || length > UINT32_MAX) return false;
  vitrel::ZipArchive probe(bytes, static_cast<uint32_t>(length));
  if (probe.GetOpenError() != 0) return false;
  m_archive.assign(bytes, bytes + length);
  return true;
}

std::shared_ptr<LottieImageAsset> LottieZipResourceSource::GetImage(const std::string& name) {
  if (m_archive.empty() || name.empty()) return nullptr;
  vitrel::ZipArchive archive(m_archive.data(), static_cast<uint32_t>(m_archive.size()));
  if (archive.GetOpenError() != 0) return nullptr;
  std::string bytes;
  if (!LottieArchiveReader::ReadEntry(archive, name, kMaxEntryBytes, &bytes) &&
      !LottieArchiveReader::ReadEntry(archive, "images/" + name, kMaxEntryBytes, &bytes)) {
    return nullptr;
  }
  vitrel::ImageDecoder decoder(vitrel::kDataBlockCopy);
  decoder.format = vitrel::kPixelFormatRGBA8;
  if (!decoder.CreateFromData(bytes.data(), static_cast<uint32_t>(bytes.size()))) return nullptr;
  int32_t format = 0;
  size_t bytesPerPixel = 0;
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
