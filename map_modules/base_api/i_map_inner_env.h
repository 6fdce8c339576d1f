// The inner map environment of a view as the map's messages and business
// objects see it. The configuration's environment (CZvInnerMapEnv)
// implements it.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

class IMapImmersive;

class IMapInnerEnv {
 public:
  virtual ~IMapInnerEnv() {}
  // Clears a flag consumed by the next frame; out-of-range indexes are
  // ignored.
  virtual void clearOneShotFlag(int32_t index) = 0;
  // The immersive-mode hook of the host (null when none is attached).
  virtual IMapImmersive* getImmersive() const = 0;
  // The name of the map profile the view applied.
  virtual void setMapProfileName(const std::string& name) = 0;
};

}  // namespace veld
