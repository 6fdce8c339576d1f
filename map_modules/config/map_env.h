// The environment a map controller is initialised with; the inner map
// environment of each view takes its settings from it.
#pragma once

#include <stdint.h>

#include <string>

namespace orvo_app {
class ICloudConfigService;
class INetworkService;
}  // namespace orvo_app

namespace veld {

// The environment the controller is initialised with.
struct MapEnv {
  // A host setting passed through to the map core (the hub copies the low
  // byte of the host's value).
  uint8_t setting = 240;
  // The host's network service (not owned; null: none).
  orvo_app::INetworkService* networkService = nullptr;
  std::string language = "zh-Hans";
  std::string mapDataPath;
  std::string engineVersion;
  int32_t mode = 0;
  // Load the "engine_render" section of the host's cloud configuration.
  bool cloudConfigSwitch = false;
  // The host's cloud-configuration service (not owned; null: none).
  orvo_app::ICloudConfigService* cloudConfigService = nullptr;
  // Debug switch: configuration override files in the map data path (the
  // cloud configuration's "orvo_cloud_config.json" and the performance
  // schedule's "orvo_perf_config.json") are read only when on.
  bool debugConfigFiles = false;
};

}  // namespace veld
