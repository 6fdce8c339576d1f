// Traffic tile bytes as the data service delivers them: the message decoder
// on its own, then a traffic record that takes the bytes and keeps its
// payloads.
#include <stddef.h>
#include <stdint.h>

#include <limits>

#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/traffic_data.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "render/base/ref_counted.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  const int32_t length = static_cast<int32_t>(size);
  TrafficPayloadMap entries;
  const bool decoded = TMCGridParser::Decode(data, length, &entries);
  if (!decoded && !entries.empty()) __builtin_trap();

  vitrel::SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kMapDataTraffic);
  record->SetData(data, length);
  const bool set = record->OnDataSet();
  auto* traffic = static_cast<TMCGridData*>(record.Get());
  size_t kept = 0;
  for (int32_t key = kTrafficPayloadKeyFirst; key <= kTrafficPayloadKeyLast; ++key) {
    // Every kept payload is a piece of the input.
    if (traffic->GetPayload(key).size() > size) __builtin_trap();
    kept += traffic->GetPayload(key).size();
  }
  if (size > 0 && set != decoded) __builtin_trap();
  if (traffic->HasPayload() != (kept > 0)) __builtin_trap();
  traffic->IsTmcExpired(nullptr);
  return 0;
}
