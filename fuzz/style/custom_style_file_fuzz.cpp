// Custom map style files as the host serves them (getMapStyleFileData):
// the checked parse, the POI icon and text style table built from the
// file's card containers (their icon references and text styles), and a
// write and read back of whatever parsed, and the engine's check of the
// file (accepted only when it parses with a readable version). Nothing is read outside the
// buffer (ASan); every zoom level answers a style of its entry or none.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "OrvoCommon/proto/CustomMapStyle/custom_style_file.h"
#include "OrvoCommon/style/poi_icon_style.h"
#include "OrvoCommon/style/sdk_style_data.h"

namespace {

constexpr size_t kStyleFileFuzzMaxBytes = 1 << 16;

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kStyleFileFuzzMaxBytes) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exact size: a read past the end shows
  CustomMapStyle::StyleFile file;
  const bool parsed = orvo_common::parseCustomStyleFile(bytes.data(), bytes.size(), &file);
  const orvo_common::StyleFileCheck check = orvo_common::checkCustomStyleFile(bytes.data(), bytes.size());
  Check((check == orvo_common::StyleFileCheck::kNotParsed) == !parsed);
  if (parsed) {
    Check((check == orvo_common::StyleFileCheck::kNoVersion) == !file.has_version());
    bool valid = false;
    const int order = file.has_version() ? orvo_common::compareStyleVersions(
                                               file.version(), orvo_common::kCustomStyleMinVersion, &valid)
                                         : 0;
    Check((check == orvo_common::StyleFileCheck::kAccepted) == (file.has_version() && valid && order >= 0));
  }
  if (parsed) {
    const std::string again = file.SerializeAsString();
    CustomMapStyle::StyleFile reread;
    Check(orvo_common::parseCustomStyleFile(reinterpret_cast<const uint8_t*>(again.data()), again.size(), &reread));
    Check(reread.SerializeAsString() == again);
  }
  orvo_common::PoiIconStyleTable table;
  orvo_common::loadPoiIconStylesFromFile(&table, bytes.data(), bytes.size());
  for (const auto& [key, entry] : table) {
    Check(entry != nullptr);
    Check(orvo_common::poiCategoryKey(entry->mainKey, entry->subKey) == key);
    Check(entry->mainKey <= orvo_common::kPoiMaxMainKey);
    Check(entry->styles.size() <= orvo_common::kPoiMaxStylesPerEntry);
    for (int z = -1; z <= orvo_common::kPoiZoomLevelCount; ++z) {
      const orvo_common::PoiIconStyle* style = entry->styleAt(z);
      if (style == nullptr) continue;
      Check(style >= entry->styles.data() && style < entry->styles.data() + entry->styles.size());
      Check(style->fontSize != 0);
    }
  }
  return 0;
}
