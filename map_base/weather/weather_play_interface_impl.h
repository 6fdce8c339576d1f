// The weather play decision of a map view: for the camera's world position
// and the map time, whether a weather effect has to start, change or stop,
// and which weather type it shows. The view's framework fills the table from
// weather codes to weather types from its configuration.
//
// Threads: the logic thread only.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

#include "render/math/math.h"

namespace maco {

class WeatherInterfaceImpl;

// A weather effect type of the view's configuration; 0 is none.
using WeatherType = int32_t;

class WeatherPlayInterfaceImpl {
 public:
  // `weather` may be null (no requester: no adcode, nothing asked);
  // `nowMs` is the wall clock in milliseconds (null: the system clock).
  WeatherPlayInterfaceImpl(WeatherInterfaceImpl* weather, std::function<int64_t()> nowMs);

  // True when the effect has to change; `type` then holds the type to show
  // (0: stop).
  bool CheckNeedPlayByWorld(WeatherType& type, const vitrel::Vector3d& position, int32_t mapTime);
  void ClearCodeToType();
  // Overwrites an existing code.
  void SetCodeToType(int32_t weatherCode, WeatherType type);

 private:
  WeatherInterfaceImpl* m_weather;
  std::function<int64_t()> m_now;
  std::unordered_map<int32_t, WeatherType> m_codeToType;
  std::map<std::pair<int32_t, int32_t>, WeatherType> m_lastType;
  int32_t m_lastAdcode;
  int64_t m_changeTimeMs = 0;
};

}  // namespace maco
