/*
 * Translates between the requester's plain values and the service's protobuf messages with nanopb.
 * Both directions are nested: the request carries an encoded inner message as bytes, and field 7
 * of the response holds an inner message with the records. Decoding therefore runs through two
 * callbacks, DecodeWeatherResponse handing field 7 to ReadInner and ReadInner handing its records
 * to ReadRecord, which pass results up through their arg pointers.
 */
#include "map_base/weather/weather_message.h"

#include <pb_decode.h>
#include <pb_encode.h>
#include <string.h>

#include "map_base/weather/weather_constants.h"
#include "map_base/weather/weather_messages.pb.h"

namespace maco {
namespace {

static_assert(sizeof(WeatherParam{}.key) == kWeatherTextField, "text field size");
static_assert(sizeof(WeatherRequest{}.service) == kWeatherTextField, "text field size");

// found separates a record whose values are all zero from no record at all.
struct FirstRecord {
  bool found = false;
  WeatherRecord record = WeatherRecord_init_zero;
};

// Keeps the first record; later ones are read past.
bool ReadRecord(pb_istream_t* stream, const pb_field_t*, void** arg) {
  FirstRecord* first = static_cast<FirstRecord*>(*arg);
  WeatherRecord record = WeatherRecord_init_zero;
  // Later records are decoded too, because the callback has to consume their bytes; a malformed
  // one fails the whole response.
  if (!pb_decode(stream, WeatherRecord_fields, &record)) return false;
  if (!first->found) {
    first->found = true;
    first->record = record;
  }
  return true;
}

struct InnerResult {
  bool seen = false;
  FirstRecord first;
};

// Decodes field 7 as the inner response. A repeated field 7 is merged the
// way protobuf merges bytes: the last one counts.
bool ReadInner(pb_istream_t* stream, const pb_field_t*, void** arg) {
  InnerResult* inner = static_cast<InnerResult*>(*arg);
  if (stream->bytes_left > kWeatherMaxResponseBytes) return false;
  inner->seen = true;
  // Starts over for a repeated field 7: if the first holds a record and the last holds none, the
  // response counts as having none.
  inner->first = FirstRecord();
  WeatherInnerResponse message = WeatherInnerResponse_init_zero;
  message.records.funcs.decode = &ReadRecord;
  message.records.arg = &inner->first;
  return pb_decode(stream, WeatherInnerResponse_fields, &message);
}

}  // namespace

bool EncodeWeatherRequest(uint32_t adcode, std::string* out) {
  WeatherInnerRequest inner = WeatherInnerRequest_init_zero;
  inner.adcodes_count = 1;
  inner.adcodes[0] = adcode;
  WeatherRequest request = WeatherRequest_init_zero;
  pb_ostream_t innerStream = pb_ostream_from_buffer(request.inner.bytes, sizeof(request.inner.bytes));
  // Fails if the inner message does not fit its fixed array.
  if (!pb_encode(&innerStream, WeatherInnerRequest_fields, &inner)) return false;
  request.inner.size = static_cast<pb_size_t>(innerStream.bytes_written);
  request.has_inner = true;
  request.version = kWeatherRequestVersion;
  // Copying at most 31 of 32 bytes into a zeroed struct leaves the final zero in place.
  strncpy(request.service, kWeatherServiceName, sizeof(request.service) - 1);
  request.flags = kWeatherRequestFlags;
  request.params_count = 1;
  strncpy(request.params[0].key, kWeatherParamKey, sizeof(request.params[0].key) - 1);
  strncpy(request.params[0].value, kWeatherParamValue, sizeof(request.params[0].value) - 1);

  size_t size = 0;
  // A first pass only measures, so the string gets exactly the size the second pass fills.
  if (!pb_get_encoded_size(&size, WeatherRequest_fields, &request)) return false;
  out->assign(size, '\0');
  pb_ostream_t stream = pb_ostream_from_buffer(reinterpret_cast<pb_byte_t*>(&(*out)[0]), size);
  if (!pb_encode(&stream, WeatherRequest_fields, &request)) {
    out->clear();
    return false;
  }
  return true;
}

// answer is written only after every check has passed, so it keeps its old values when this
// returns false.
bool DecodeWeatherResponse(const uint8_t* data, size_t length, WeatherAnswer* answer) {
  if (data == nullptr || length == 0 || length > kWeatherMaxResponseBytes || answer == nullptr) return false;
  InnerResult inner;
  WeatherResponse response = WeatherResponse_init_zero;
  response.inner.funcs.decode = &ReadInner;
  response.inner.arg = &inner;
  pb_istream_t stream = pb_istream_from_buffer(data, length);
  if (!pb_decode(&stream, WeatherResponse_fields, &response)) return false;
  if (!inner.seen || !inner.first.found) return false;
  const WeatherRecord& record = inner.first.record;
  answer->code = record.code;
  answer->second = record.second;
  answer->third = record.third;
  return true;
}

}  // namespace maco
