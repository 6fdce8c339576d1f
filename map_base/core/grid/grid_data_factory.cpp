// The record factory: it knows every record type, so it sits apart from the
// record base that the typed records derive from.
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/traffic_data.h"
#include "map_base/core/keys/map_data_source_type.h"

vitrel::SmartPtr<CZvCommonGridData> CZvCommonGridData::Create(int32_t data_type) {
  switch (data_type) {
    case maco::kMapDataSatellite:
    case maco::kMapDataType7:
    case maco::kMapDataType45:
    case maco::kMapDataType46:
      return vitrel::MakeSmart<CZvImageGridData>(data_type);
    case maco::kMapDataTraffic:
      return vitrel::MakeSmart<TMCGridData>(data_type);
    default:
      return vitrel::MakeSmart<CZvCommonGridData>(data_type);
  }
}
