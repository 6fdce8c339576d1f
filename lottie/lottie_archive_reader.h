// Reading a Lottie zip archive: its ".json" entries as parsed documents and
// its ".config" entry, the custom layer sizes. Archives are outside data:
// entries are read up to a bound and their CRC is checked; a damaged entry
// is left out.
#pragma once

#include <cjson/cJSON.h>
#include <stddef.h>
#include <stdint.h>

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

struct LottieNamedDocument {
  std::string name;
  LottieDocument document;
};

// One entry of "customSizes".
struct LottieLayerSize {
  std::string layerId;
  int32_t width = 0;
  int32_t height = 0;
};

class LottieArchiveReader {
 public:
  // Bounds on what an archive may make us read.
  static constexpr uint32_t kMaxEntryBytes = 16u << 20;
  static constexpr uint32_t kMaxEntries = 1024;

  // The documents of the ".json" entries in archive order; entries that do
  // not read or parse are left out.
  static std::vector<LottieNamedDocument> ReadJsonEntries(const uint8_t* bytes, size_t length);
  // The records of the ".config" entry's "customSizes" (entries without a
  // text "layerId" or with a side outside 0..16384 are left out).
  static std::vector<LottieLayerSize> ReadCustomSizes(const uint8_t* bytes, size_t length);
  // The custom sizes of a parsed configuration document.
  static std::vector<LottieLayerSize> ParseCustomSizes(const cJSON* config);
  // The bytes of the entry `name` of an open archive; false when it is
  // missing, larger than `maxBytes` or damaged.
  static bool ReadEntry(vitrel::ZipArchive& archive, const std::string& name, uint32_t maxBytes, std::string* out);
};

}  // namespace lottie
}  // namespace orvo
