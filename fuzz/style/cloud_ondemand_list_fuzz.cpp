// On-demand resource lists as the host's cloud service delivers them.
#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include "style/cloud/cloud_res_ondemand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) return 0;
  style_cloud::MapCloudResOnDemandListInfo list;
  style_cloud::MapCloudResOnDemandPBParser::Parse(list, data, static_cast<int32_t>(size));
  return 0;
}
