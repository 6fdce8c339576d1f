/*
 * Walks a zip package held in memory and hands the bytes of each accepted entry to a callback that
 * parses JSON, stores image bytes or collects custom sizes. The three package readers differ only
 * in suffix and callback; the limits and checks sit in the shared walk and in ReadEntry. An entry
 * that cannot be read or parsed is skipped and no error is returned, so a caller notices it only
 * by its absence. The output containers are not cleared first, so results add to what they already
 * hold.
 */
#include "lottie/lottie_archive_reader.h"

#include <string.h>

#include <functional>

#include "lottie/lottie_json.h"
#include "lottie/lottie_log.h"
#include "qtk/codec/zip_archive.h"

namespace orvo {
namespace lottie {

namespace {

constexpr char kJsonSuffix[] = ".json";
constexpr char kPngSuffix[] = ".png";
constexpr char kConfigSuffix[] = ".config";
constexpr size_t kReadChunk = 16384;

// The comparison is case-sensitive, so "A.JSON" is not taken as a document. The length test comes
// first because text.size() - n would wrap for a text shorter than the suffix.
bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

struct EntryRef {
  std::string name;
  uint32_t size = 0;
};

// The entry walk of the package readers: `read` gets each entry of the
// suffix that passes the name checks, with its file name and bytes.
void WalkEntries(const uint8_t* data, size_t size, const char* suffix,
                 const std::function<void(const std::string&, const std::string&)>& read) {
  if (data == nullptr || size == 0 || size > UINT32_MAX) return;
  vitrel::ZipArchive archive(data, static_cast<uint32_t>(size));
  if (archive.GetOpenError() != 0) return;
  std::vector<EntryRef> entries;
  uint32_t count = 0;
  vitrel::ZipEntryInfo* list = archive.ListEntries(&count);
  for (uint32_t i = 0; i < count; ++i) {
    // The bound counts kept entries: nameless and empty ones do not use it up, but entries of
    // other suffixes do, since the suffix is tested later.
    if (entries.size() >= LottieArchiveReader::kMaxEntries) {
      LOTTIE_LOGW("package entries past %u left out", LottieArchiveReader::kMaxEntries);
      break;
    }
    if (list[i].name == nullptr || list[i].name[0] == '\0' || list[i].uncompressed_size == 0) continue;
    // The name is copied because the list is freed before the entries are read.
    entries.push_back(EntryRef{list[i].name, list[i].uncompressed_size});
  }
  vitrel::ZipArchive::FreeEntryList(list, count);
  uint64_t total = 0;
  for (const EntryRef& entry : entries) {
    if (!EndsWith(entry.name, suffix)) continue;
    const std::string fileName = LottieArchiveReader::FileNameOf(entry.name);
    if (fileName.empty() || fileName[0] == '.') continue;
    // The listed size is checked before anything is inflated, and the 64-bit sum cannot wrap. With
    // 60 MiB already read, an entry of 5 MiB is refused, but a later one of 4 MiB still fits
    // because the walk goes on.
    if (entry.size > LottieArchiveReader::kMaxEntryBytes || total + entry.size > LottieArchiveReader::kMaxTotalBytes) {
      LOTTIE_LOGW("package entry %s of %u bytes refused", entry.name.c_str(), entry.size);
      continue;
    }
    std::string bytes;
    if (!LottieArchiveReader::ReadEntry(archive, entry.name, LottieArchiveReader::kMaxEntryBytes, &bytes, entry.size)) {
      continue;
    }
    total += bytes.size();
    read(fileName, bytes);
  }
}

}  // namespace

std::string LottieArchiveReader::FileNameOf(const std::string& entryName) {
  const size_t slash = entryName.find_last_of("/\\");
  return slash == std::string::npos ? entryName : entryName.substr(slash + 1);
}

bool LottieArchiveReader::ReadEntry(vitrel::ZipArchive& archive, const std::string& name, uint32_t maxBytes,
                                    std::string* out, uint32_t expectedBytes) {
  // `out` is left empty on every failure, so a caller never gets part of an entry.
  out->clear();
  if (!archive.LocateFile(name.c_str())) return false;
  std::unique_ptr<vitrel::ZipReadStream> stream = archive.OpenCurrentFile();
  if (stream == nullptr) return false;
  uint8_t buffer[kReadChunk];
  for (;;) {
    const int32_t n = stream->ReadDataWithBuffer(buffer, sizeof(buffer));
    if (n < 0) {
      stream->FinishedReading();
      out->clear();
      return false;
    }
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
  // Reaching the end of the data is not enough: FinishedReading() must also return 0, and a known
  // size must be met exactly, which catches an entry that ends early.
  if (stream->FinishedReading() != 0 || (expectedBytes != 0 && out->size() != expectedBytes)) {
    out->clear();
    return false;
  }
  return true;
}

void ReadPackageDocuments(const uint8_t* data, size_t size, std::map<std::string, LottieDocument>* out) {
  WalkEntries(data, size, kJsonSuffix, [out](const std::string& fileName, const std::string& text) {
    LottieDocument document(cJSON_ParseWithLength(text.data(), text.size()));
    // A text that does not parse leaves an earlier document of the same file name in place.
    if (document == nullptr) return;
    (*out)[fileName] = std::move(document);
  });
}

void ReadPackageImages(const uint8_t* data, size_t size, std::map<std::string, LottieImageItem>* out) {
  WalkEntries(data, size, kPngSuffix, [out](const std::string& fileName, const std::string& bytes) {
    LottieImageItem item;
    item.data.assign(bytes.begin(), bytes.end());
    (*out)[fileName] = std::move(item);
  });
}

void ParseCustomSizes(const cJSON* config, std::vector<LottieCustomSize>* out) {
  const cJSON* sizes = cJSON_GetObjectItemCaseSensitive(config, "customSizes");
  // cJSON links the children of arrays and objects in the same way, so one loop serves both. For
  // another kind, or without "customSizes", the list is null and the loop does not run.
  const cJSON* list = cJSON_IsArray(sizes) || cJSON_IsObject(sizes) ? sizes : nullptr;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, list) {
    const cJSON* id = cJSON_GetObjectItemCaseSensitive(entry, "layerId");
    const cJSON* width = cJSON_GetObjectItemCaseSensitive(entry, "width");
    const cJSON* height = cJSON_GetObjectItemCaseSensitive(entry, "height");
    if (id == nullptr || width == nullptr || height == nullptr) continue;
    LottieCustomSize size;
    size.layerId = JsonReadInt(id);
    size.width = JsonToFloat(JsonReadFloat(width));
    size.height = JsonToFloat(JsonReadFloat(height));
    // Repeated layer ids are all kept, in document order.
    out->push_back(size);
  }
}

void ReadPackageCustomSizes(const uint8_t* data, size_t size, std::vector<LottieCustomSize>* out) {
  WalkEntries(data, size, kConfigSuffix, [out](const std::string&, const std::string& text) {
    LottieDocument config(cJSON_ParseWithLength(text.data(), text.size()));
    if (config != nullptr) ParseCustomSizes(config.get(), out);
  });
}

}  // namespace lottie
}  // namespace orvo
