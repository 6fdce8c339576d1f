// Weather service responses as the network delivers them: the outer
// response and the inner response of its field 7.
#include <stddef.h>
#include <stdint.h>

#include "map_base/weather/weather_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  maco::WeatherAnswer answer;
  maco::DecodeWeatherResponse(data, size, &answer);
  return 0;
}
