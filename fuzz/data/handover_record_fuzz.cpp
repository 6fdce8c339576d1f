// The request record that the engine hands to the host's network proxy, as
// the host reads it: lengths, escaped header and parameter texts, counts.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "network/handover_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lbs::network::HandOverRecord record;
  if (!lbs::network::parseHandOverRecord(data, size, &record)) return 0;
  // A record that reads must write back to a record that reads alike.
  std::vector<uint8_t> again;
  if (!lbs::network::serializeHandOverRecord(record, &again)) __builtin_trap();
  lbs::network::HandOverRecord second;
  if (!lbs::network::parseHandOverRecord(again.data(), again.size(), &second)) __builtin_trap();
  if (second.url != record.url || second.body != record.body || second.headers != record.headers ||
      second.urlParams != record.urlParams || second.signParams != record.signParams ||
      second.handle != record.handle) {
    __builtin_trap();
  }
  return 0;
}
