#include "lottie/lottie_archive_reader.h"

#include <string.h>

#include "lottie/lottie_json.h"
#include "qtk/codec/zip_archive.h"

namespace orvo {
namespace lottie {

namespace {

constexpr char kJsonSuffix[] = ".json";
constexpr char kConfigSuffix[] = ".config";

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Names of the entries in archive order.
std::vector<std::string> EntryNames(vitrel::ZipArchive& archive) {
  std::vector<std::string> names;
  uint32_t count = 0;
  vitrel::ZipEntryInfo* entries = archive.ListEntries(&count);
  for (uint32_t i = 0; i < count && i < LottieArchiveReader::kMaxEntries; ++i) {
    if (entries[i].name != nullptr) names.emplace_back(entries[i].name);
  }
  vitrel::ZipArchive::FreeEntryList(entries, count);
  return names;
}

bool OpenArchive(const uint8_t* bytes, size_t length, std::unique_ptr<vitrel::ZipArchive>* out) {
  if (bytes == nullptr || length == 0 || length > UINT32_MAX) return false;
  auto archive = std::make_unique<vitrel::ZipArchive>(bytes, static_cast<uint32_t>(length));
  if (archive->GetOpenError() != 0) return false;
  *out = std::move(archive);
  return true;
}

}  // namespace

bool LottieArchiveReader::ReadEntry(vitrel::ZipArchive& archive, const std::string& name, uint32_t maxBytes,
                                    std::string* out) {
  out->clear();
  if (!archive.LocateFile(name.c_str())) return false;
  std::unique_ptr<vitrel::ZipReadStream> stream = archive.OpenCurrentFile();
  if (stream == nullptr) return false;
  uint8_t buffer[16384];
  for (;;) {
    const int32_t n = stream->ReadDataWithBuffer(buffer, sizeof(buffer));
    if (n < 0) return false;
    if (n == 0) break;
    if (out->size() + static_cast<size_t>(n) > maxBytes) {
      // An entry that inflates past the bound is refused, whatever its
      // header claims.
      stream->FinishedReading();
      out->clear();
      return false;
    }
    out->append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  }
  if (stream->FinishedReading() != 0) {
    out->clear();
    return false;
  }
  return true;
}

std::vector<LottieNamedDocument> LottieArchiveReader::ReadJsonEntries(const uint8_t* bytes, size_t length) {
  std::vector<LottieNamedDocument> documents;
  std::unique_ptr<vitrel::ZipArchive> archive;
  if (!OpenArchive(bytes, length, &archive)) return documents;
  for (const std::string& name : EntryNames(*archive)) {
    if (!EndsWith(name, kJsonSuffix)) continue;
    std::string text;
    if (!ReadEntry(*archive, name, kMaxEntryBytes, &text)) continue;
    LottieDocument document(cJSON_ParseWithLength(text.data(), text.size()));
    if (document == nullptr) continue;
    documents.push_back(LottieNamedDocument{name, std::move(document)});
  }
  return documents;
}

std::vector<LottieLayerSize> LottieArchiveReader::ParseCustomSizes(const cJSON* config) {
  std::vector<LottieLayerSize> sizes;
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(config, "customSizes");
  if (!cJSON_IsArray(list)) return sizes;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, list) {
    const cJSON* id = cJSON_GetObjectItemCaseSensitive(entry, "layerId");
    LottieLayerSize size;
    if (!cJSON_IsString(id) || id->valuestring == nullptr) continue;
    if (!ReadJsonInt(entry, "width", &size.width) || !ReadJsonInt(entry, "height", &size.height)) continue;
    if (size.width < 0 || size.width > kLottieMaxSide || size.height < 0 || size.height > kLottieMaxSide) continue;
    size.layerId = id->valuestring;
    sizes.push_back(std::move(size));
  }
  return sizes;
}

std::vector<LottieLayerSize> LottieArchiveReader::ReadCustomSizes(const uint8_t* bytes, size_t length) {
  std::unique_ptr<vitrel::ZipArchive> archive;
  if (!OpenArchive(bytes, length, &archive)) return {};
  for (const std::string& name : EntryNames(*archive)) {
    if (!EndsWith(name, kConfigSuffix)) continue;
    std::string text;
    if (!ReadEntry(*archive, name, kMaxEntryBytes, &text)) return {};
    LottieDocument config(cJSON_ParseWithLength(text.data(), text.size()));
    return config != nullptr ? ParseCustomSizes(config.get()) : std::vector<LottieLayerSize>();
  }
  return {};
}

}  // namespace lottie
}  // namespace orvo
