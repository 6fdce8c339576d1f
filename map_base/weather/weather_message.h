// Encoding of weather requests and decoding of weather responses.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace maco {

// The fields of the first weather record of a response.
struct WeatherAnswer {
  int32_t code = 0;
  int32_t second = 0;
  int64_t third = 0;
};

// The encoded request for one adcode; false when encoding failed.
bool EncodeWeatherRequest(uint32_t adcode, std::string* out);

// Decodes a response and its inner response (field 7) and copies the first
// record. False for bytes that do not decode, a response without field 7,
// an inner response without a record, or a response or inner response
// larger than kWeatherMaxResponseBytes.
bool DecodeWeatherResponse(const uint8_t* data, size_t length, WeatherAnswer* answer);

}  // namespace maco
