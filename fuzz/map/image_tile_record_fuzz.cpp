// Raster tile bytes as the data service delivers them: an image record strips
// the stored prefix and classifies the image by its signature.
#include <stddef.h>
#include <stdint.h>

#include <limits>

#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "render/base/ref_counted.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  vitrel::SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kMapDataSatellite);
  record->SetData(data, static_cast<int32_t>(size));
  const bool usable = record->OnDataSet();
  if (usable == record->HasNoData()) __builtin_trap();
  if (record->GetDataSize() < 0 || static_cast<size_t>(record->GetDataSize()) > size) __builtin_trap();
  if (record->GetDataSize() > 0) {
    // The kept bytes must be readable end to end.
    volatile uint8_t sink = static_cast<uint8_t>(record->GetData()[0] ^ record->GetData()[record->GetDataSize() - 1]);
    (void)sink;
  }
  return 0;
}
