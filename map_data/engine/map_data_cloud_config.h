// The data engine's section "engine_map_data" of the host's cloud
// configuration: values that override the render cache's garbage collection
// (its size limit, the weights of the weighted clean-up and reserve times per
// render folder kind). Loaded once by the data engine's init.
#pragma once

#include <stdint.h>

#include <map>

namespace veld {

class MapDataCloudConfigParam {
 public:
  static constexpr const char* kSection = "engine_map_data";

  // Reads the section from the data layer's cloud-configuration service.
  // False, leaving the object unloaded, without a service, without the
  // section or when its text is not a JSON object.
  bool load();
  // Reads the section from a text (load's second half).
  bool loadFromText(const char* text);

  // Each answers false, leaving its argument unchanged, unless the section
  // was loaded and the value is set: a non-empty list, a maximum above 0, a
  // weight of magnitude at least 1e-6.
  bool getReserveTimeList(std::map<int32_t, int32_t>& list) const;
  bool getStorageMaxSize(int32_t& megabytes) const;
  bool getUserAlpha(float& alpha) const;
  bool getFileBeta(float& beta) const;
  bool getPriorityGamma(float& gamma) const;

 private:
  bool loaded_ = false;
  int32_t storageMaxSize_ = -1;
  std::map<int32_t, int32_t> reserveTimeList_;
  float userAlpha_ = 0;
  float fileBeta_ = 0;
  float priorityGamma_ = 0;
};

}  // namespace veld
