// Answers of the global data-version request as the network delivers them:
// the decoder refuses what is not an answer and leaves nothing behind; what
// it takes keeps its bounds, and the version table answers every entry it
// was given.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <tuple>

#include "map_data/online_data/global_versions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string copy(reinterpret_cast<const char*>(data), size);  // exact size: a read past the end shows
  veld::mapdata::GlobalVersionAnswerData answer;
  const bool taken =
      veld::mapdata::DecodeGlobalVersionAnswer(reinterpret_cast<const uint8_t*>(copy.data()), copy.size(), &answer);
  if (!taken) {
    if (!answer.versions.empty() || !answer.lndsVersion.empty()) __builtin_trap();
    return 0;
  }
  if (answer.versions.empty() && answer.lndsVersion.empty()) __builtin_trap();
  if (answer.versions.size() > 512 || answer.lndsVersion.size() > 128) __builtin_trap();
  veld::mapdata::GlobalGeoVersionTable table;
  table.update(answer);
  for (const auto& entry : answer.versions) {
    if (entry.second > veld::mapdata::kGeoVersionMax) __builtin_trap();
    if (table.version(std::get<0>(entry.first), std::get<1>(entry.first), std::get<2>(entry.first)) != entry.second) {
      __builtin_trap();
    }
  }
  return 0;
}
