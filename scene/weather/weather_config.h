// The configuration blocks of the ripple and raindrop components, read from
// JSON text: a key that is present overwrites its field, absent keys leave
// it; values are taken as they are.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

class RipplesConfig {
 public:
  virtual ~RipplesConfig() = default;
  virtual void reset() { *this = RipplesConfig(); }
  // False, changing nothing, for text that is not a JSON object.
  virtual bool parse(const std::string& json);

  float intensity = 1.0f;
  float ratio = 1.0f;
  float uvRatio = 900.0f;
  float normalStrength = 1.5f;
  int32_t frameRate = -1;
  int32_t minPitchAngle = 0;
  int32_t maxPitchAngle = 90;
};

class RaindropConfig {
 public:
  virtual ~RaindropConfig() = default;
  virtual void reset() { *this = RaindropConfig(); }
  virtual bool parse(const std::string& json);

  float dropAmount = 1.0f;
  float dropSize = 1.0f;
  float foggy = 0.0f;
  float offset = 1.0f;
  float gray = 0.0f;
  float speed = 1.0f;
  int32_t frameRate = -1;
  int32_t minPitchAngle = 0;
  int32_t maxPitchAngle = 90;
};

}  // namespace veld
