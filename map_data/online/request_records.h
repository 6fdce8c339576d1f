// Parameter records of the online requests: the JSON texts that the
// requesting managers write are read into these records by key. A key that
// the text lacks, or whose value cannot be read, keeps its default; unknown
// keys are ignored; an array takes the JSON array's length and reading stops
// at its first unreadable element (that one and the later ones keep their
// defaults). The JSON keys are the contract with the managers.
#pragma once

#include <stdint.h>

#include <string>

#include "qtk_serialize/serializable.h"

namespace fsdata {

// Reads `text` (JSON) into `record`; empty or invalid text changes nothing.
// The result of the read is not needed by the requests: whatever could be
// read is in the record.
void readParamRecord(const std::string& text, Serialize::Serializable* record);

// The request and data types that most requests start with (read first).
struct RequestHeadRecord : Serialize::Serializable {
  Serialize::Field<int32_t> reqType{"reqType"};
  Serialize::Field<int32_t> dataType{"dataType"};
};

// The layer, sub-layer, device grade and theme of the custom-layer
// requests.
struct CustomLayerHeadRecord : RequestHeadRecord {
  Serialize::Field<uint32_t> layerid{"layerid"};
  Serialize::Field<uint32_t> sublayerid{"sublayerid"};
  Serialize::Field<std::string> devicegrade{"devicegrade"};
  Serialize::Field<std::string> theme{"theme"};
};

// Base-map tile request.
struct BmdTileParamRecord : RequestHeadRecord {
  SERIALIZE_RECORD(BmdTileParamRecord)
  BmdTileParamRecord() { overseaMapSwitch = 1; }
  Serialize::Field<uint32_t> version{"version"};
  Serialize::Field<std::string> md5{"md5"};
  Serialize::Field<std::string> extI18n{"extI18n"};
  Serialize::Field<std::string> theme{"theme"};
  Serialize::Field<uint64_t> tileId{"tileId"};
  Serialize::Field<int8_t> tileType{"tileType"};
  Serialize::Field<uint32_t> requestStartTime{"requestStartTime"};
  Serialize::Field<int8_t> overseaMapSwitch{"overseaMapSwitch"};
  Serialize::Field<int64_t> taskId{"taskId"};
};

struct TmcTileItem : Serialize::Serializable {
  SERIALIZE_RECORD(TmcTileItem)
  Serialize::Field<uint64_t> tile_id{"tile_id"};
  Serialize::Field<uint32_t> version{"version"};
};

// Base-map traffic request.
struct BmdTmcParamRecord : RequestHeadRecord {
  SERIALIZE_RECORD(BmdTmcParamRecord)
  Serialize::Field<uint32_t> trafficType{"trafficType"};
  Serialize::Array<TmcTileItem> tileItems{"tileItems"};
  Serialize::Field<uint32_t> requestStartTime{"requestStartTime"};
};

// Lane-level tile, mapping and traffic requests.
struct LaneTileParamRecord : Serialize::Serializable {
  SERIALIZE_RECORD(LaneTileParamRecord)
  Serialize::Field<int8_t> type{"type"};
  Serialize::Field<int8_t> ver_is_changed{"ver_is_changed"};
  Serialize::Field<std::string> input_sd_version{"input_sd_version"};
  Serialize::Field<std::string> net_sd_version{"net_sd_version"};
  Serialize::Field<std::string> hd_version{"hd_version"};
  Serialize::Array<uint32_t> tile_id_list{"tile_id_list"};
  Serialize::Array<std::string> tile_id_versions{"tile_id_versions"};
  Serialize::Array<std::string> tile_id_md5s{"tile_id_md5s"};
};

// Lane-level download-info request.
struct LaneTileUrlParamRecord : Serialize::Serializable {
  SERIALIZE_RECORD(LaneTileUrlParamRecord)
  Serialize::Field<std::string> version{"version"};
  Serialize::Field<int32_t> useZip{"useZip"};
};

// Custom-layer index request.
struct CustomLayerIndexParamRecord : CustomLayerHeadRecord {
  SERIALIZE_RECORD(CustomLayerIndexParamRecord)
  Serialize::Field<uint32_t> version{"version"};
  Serialize::Field<uint32_t> subversion{"subversion"};
  Serialize::Field<uint32_t> level{"level"};
  Serialize::Field<uint32_t> sequence{"sequence"};
};

struct TileVersionItem : Serialize::Serializable {
  SERIALIZE_RECORD(TileVersionItem)
  Serialize::Field<uint32_t> geoVersion{"geoVersion"};
  Serialize::Field<uint32_t> girdVersion{"girdVersion"};
  Serialize::Field<uint32_t> relateDBGridVer{"relateDBGridVer"};
  Serialize::Field<uint32_t> stateVersion{"stateVersion"};
};

// Custom-layer tile request.
struct CustomLayerTileParamRecord : CustomLayerHeadRecord {
  SERIALIZE_RECORD(CustomLayerTileParamRecord)
  Serialize::Array<TileVersionItem> tileVerList{"tileVerList"};
  Serialize::Array<uint64_t> tileIdList{"tileIdList"};
};

// Stream request described entirely by its caller.
struct BinStreamParamRecord : Serialize::Serializable {
  SERIALIZE_RECORD(BinStreamParamRecord)
  Serialize::Field<int32_t> reqType{"reqType"};
  Serialize::Field<int8_t> callbackMode{"callbackMode"};
  Serialize::Field<int8_t> requestMethod{"requestMethod"};
  Serialize::Field<int8_t> compressFlag{"compressFlag"};
  Serialize::Field<int32_t> priority{"priority"};
  Serialize::Field<std::string> requestBaseUrl{"requestBaseUrl"};
  Serialize::Field<std::string> requestUrl{"requestUrl"};
  Serialize::Field<std::string> bodyContent{"bodyContent"};
  Serialize::Array<std::string> signParam{"signParam"};
  Serialize::Field<std::string> acceptHeader{"acceptHeader"};
  Serialize::Field<std::string> contentTypeHeader{"contentTypeHeader"};
};

struct RenderDataParamItem : Serialize::Serializable {
  SERIALIZE_RECORD(RenderDataParamItem)
  Serialize::Field<int32_t> dataType{"dataType"};
  Serialize::Field<uint32_t> groupid{"groupid"};
  Serialize::Field<uint32_t> businessId{"businessId"};
  Serialize::Field<uint32_t> geoVersion{"geoVersion"};
  Serialize::Field<uint8_t> useStrKey{"useStrKey"};
  Serialize::Field<std::string> extQueryParam{"extQueryParam"};
  Serialize::Array<uint32_t> dataVerList{"dataVerList"};
  Serialize::Array<uint8_t> dataStrKeyPersists{"dataStrKeyPersists"};
  Serialize::Array<uint64_t> dataKeys{"dataKeys"};
  Serialize::Array<std::string> dataStrKeys{"dataStrKeys"};
  Serialize::Array<std::string> keyParams{"keyParams"};
};

// Render-data request.
struct RenderDataParamRecord : Serialize::Serializable {
  SERIALIZE_RECORD(RenderDataParamRecord)
  Serialize::Field<int32_t> reqType{"reqType"};
  Serialize::Field<std::string> i18n_ext{"i18n_ext"};
  Serialize::Field<uint64_t> requestTime{"requestTime"};
  Serialize::Field<uint8_t> useStrKey{"useStrKey"};
  Serialize::Array<RenderDataParamItem> paramList{"paramList"};
};

// Smart-map scene configuration and scene tile requests.
struct SmartSceneParamRecord : RequestHeadRecord {
  SERIALIZE_RECORD(SmartSceneParamRecord)
  Serialize::Field<uint32_t> layerId{"layerId"};
  Serialize::Field<uint32_t> subLayerId{"subLayerId"};
  Serialize::Field<float> mapLevel{"mapLevel"};
  Serialize::Field<uint8_t> mapState{"mapState"};
  Serialize::Field<uint8_t> mapMode{"mapMode"};
  Serialize::Field<uint8_t> isOzkScene{"isOzkScene"};
  Serialize::Field<std::string> mapCommonKey{"mapCommonKey"};
  Serialize::Field<std::string> extQueryParam{"extQueryParam"};
  Serialize::Field<std::string> requestBaseUrl{"requestBaseUrl"};
  Serialize::Field<std::string> sceneKey{"sceneKey"};
  Serialize::Array<uint64_t> dataKeyList{"dataKeyList"};
};

// Route-match request.
struct PocrParamRecord : Serialize::Serializable {
  SERIALIZE_RECORD(PocrParamRecord)
  PocrParamRecord() {
    extend_range_info = 1;
    strategy = 1;
  }
  Serialize::Field<int8_t> type{"type"};
  Serialize::Field<int8_t> extend_range_info{"extend_range_info"};
  Serialize::Field<int32_t> strategy{"strategy"};
  Serialize::Field<std::string> json_body{"json_body"};
  Serialize::Field<int32_t> alternative_route{"alternative_route"};
};

struct MapConfigItem : Serialize::Serializable {
  SERIALIZE_RECORD(MapConfigItem)
  Serialize::Field<uint32_t> configType{"configType"};
  Serialize::Field<uint32_t> configVersion{"configVersion"};
};

// Map-configuration request.
struct MapConfigParamRecord : RequestHeadRecord {
  SERIALIZE_RECORD(MapConfigParamRecord)
  Serialize::Array<MapConfigItem> items{"items"};
  Serialize::Field<std::string> lang{"lang"};
};

}  // namespace fsdata
