// Reading a Lottie resource package: a zip archive in memory with ".json"
// documents, ".png" images and ".config" files of custom layer sizes. Each
// entry is known by its file name (the last piece of its path); entries
// without a name, of size 0, or whose file name begins with "." are passed
// over; a later entry of the same file name replaces an earlier one. The
// package is outside data: entries and their total are capped, and a read
// must give exactly the entry's size.
#pragma once

#include <cjson/cJSON.h>
#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vitrel {
class ZipArchive;
}  // namespace vitrel

namespace orvo {
namespace lottie {

struct CJsonDeleter {
  void operator()(cJSON* document) const { cJSON_Delete(document); }
};
using LottieDocument = std::unique_ptr<cJSON, CJsonDeleter>;

// Image types of a package image.
inline constexpr int32_t kLottieImagePng = 1;

// One custom layer size of a package.
struct LottieCustomSize {
  int32_t layerId = 0;
  float width = 0.0f;
  float height = 0.0f;
};

// One image of a package: the encoded file bytes.
struct LottieImageItem {
  std::vector<uint8_t> data;
  int32_t type = kLottieImagePng;
  uint32_t width = 0;
  uint32_t height = 0;
};

class LottieArchiveReader {
 public:
  // Bounds on what a package may make us read.
  static constexpr uint32_t kMaxEntryBytes = 16u << 20;
  static constexpr uint32_t kMaxEntries = 1024;
  static constexpr uint64_t kMaxTotalBytes = 64u << 20;

  // The bytes of the entry `name` of an open archive; false when it is
  // missing, larger than `maxBytes`, damaged, or when the read does not
  // give `expectedBytes` (unless that is 0, unknown).
  static bool ReadEntry(vitrel::ZipArchive& archive, const std::string& name, uint32_t maxBytes, std::string* out,
                        uint32_t expectedBytes = 0);
  // The file name of an entry name: its last piece after '/' or '\'.
  static std::string FileNameOf(const std::string& entryName);
};

// Every ".json" entry that parses, by file name.
void ReadPackageDocuments(const uint8_t* data, size_t size, std::map<std::string, LottieDocument>* out);
// Every ".png" entry, by file name.
void ReadPackageImages(const uint8_t* data, size_t size, std::map<std::string, LottieImageItem>* out);
// The "customSizes" of every ".config" entry: elements with "layerId",
// "width" and "height".
void ReadPackageCustomSizes(const uint8_t* data, size_t size, std::vector<LottieCustomSize>* out);
// The custom sizes of one parsed configuration.
void ParseCustomSizes(const cJSON* config, std::vector<LottieCustomSize>* out);

}  // namespace lottie
}  // namespace orvo
