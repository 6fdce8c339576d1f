// The "engine_orvostream" cloud section as the server sends it: the switches
// read from any text keep their bounds, and the upload check answers for
// every network status.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "telemetry/stream/stream_cloud_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  orvo_stream::OrvoStreamCloudConfig config;
  config.applySection(std::string(reinterpret_cast<const char*>(data), size));
  for (const std::set<uint16_t>* types : {&config._disableTypes, &config._wifiTypes, &config._cellularTypes}) {
    if (!types->empty() && *types->rbegin() > orvo_stream::kCloudTypeMax) abort();
  }
  for (uint16_t type : {0, 1, 5, 255, 256}) {
    for (int32_t status = -1; status <= 7; ++status) {
      const bool allowed = config.checkUpload(type, static_cast<orvo_app::NetStatus>(status));
      if (allowed && (!config._cloudCanUpload || config._disableTypes.count(type) != 0)) abort();
    }
  }
  return 0;
}
