// Named values of the weather service: request fields, record states,
// cache ageing and the play decision's settling time.
#pragma once

#include <stdint.h>

namespace maco {

inline constexpr char kWeatherServiceName[] = "historyWeather";
inline constexpr char kWeatherParamKey[] = "source";
inline constexpr char kWeatherParamValue[] = "orvoWeather";
inline constexpr char kWeatherRequestPath[] = "ws/render/weatherservice/historyweather";
// Capacity of the service name and parameter text fields (with the end).
inline constexpr uint32_t kWeatherTextField = 32;

// Outer request fields 1 and 3.
inline constexpr int32_t kWeatherRequestVersion = 1;
inline constexpr uint32_t kWeatherRequestFlags = 0;

// The binary-stream request record of a weather request.
inline constexpr uint16_t kWeatherRequestType = 256;
inline constexpr uint8_t kWeatherRequestMethod = 1;
inline constexpr uint32_t kWeatherRequestPriority = 300;

// Record states.
inline constexpr int32_t kWeatherStateIdle = 0;
inline constexpr int32_t kWeatherStateRequesting = 1;
inline constexpr int32_t kWeatherStateReceived = 2;
inline constexpr int32_t kWeatherStateNetworkFailure = 3;

// A cached record not asked for during this many AgeCache calls is dropped.
inline constexpr int32_t kWeatherMaxAge = 61;

// Engine integer state that, at 1, stops weather requests.
inline constexpr int32_t kWeatherBlockingIntState = 17;
inline constexpr int32_t kWeatherBlockingValue = 1;

// Administrative-code lookup level of a world position.
inline constexpr int32_t kWeatherAdcodeQueryLevel = 3;
inline constexpr double kMicroDegreesPerDegree = 1e6;
// The world's pixel level of positions.
inline constexpr int32_t kWeatherWorldLevel = 20;

// The play decision asks the weather of a new area only after the camera
// has stayed in it for longer than this.
inline constexpr int64_t kWeatherSettleMs = 1000;
inline constexpr int32_t kNoAdcode = -1;

// Largest response (and inner response) accepted from the service.
inline constexpr uint32_t kWeatherMaxResponseBytes = 1u << 20;

}  // namespace maco
