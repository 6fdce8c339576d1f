// The log service's records and Pn cloud documents as the host's cloud
// configuration hands them over: parsed into fresh configurations, then
// again into the same ones (refused by the hash), and every item read.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "telemetry/rlq_cloud_config.h"

namespace {

// Longest document tried.
constexpr size_t kCloudConfigFuzzMaxBytes = size_t{1} << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kCloudConfigFuzzMaxBytes) return 0;
  const std::string text = fuzz::AsText(data, size);
  rlq::RecordsCloudConfig records;
  rlq::parseCloudConfig(text, &records);
  if (rlq::parseCloudConfig(text, &records)) abort();
  size_t names = 0;
  for (const rlq::GroupItem& g : records.groups) names += g.name.size() + g.upload.size % 2;
  for (const rlq::LevelItem& l : records.levels) names += l.groups.size();
  for (const rlq::StorageItem& s : records.storage) names += s.groups.size() + s.filterGroups.size();
  for (const auto& entry : records.blacklist) names += entry.second.size();
  rlq::PnCloudConfig pn;
  rlq::parsePnCloudConfig(text, &pn);
  if (rlq::parsePnCloudConfig(text, &pn)) abort();
  if (pn.storageLevel < 1 || pn.storageLevel > 9) abort();
  for (const rlq::PnItem& item : pn.items) {
    if (item.level < 0 || item.level > 9) abort();
    names += item.events.size() + item.pages.size();
  }
  rlq::destroyCloudConfig(&records);
  rlq::destroyPnCloudConfig(&pn);
  return names == SIZE_MAX ? 1 : 0;
}
