// Bodies of the online requests, built from their parameter records: five
// protobuf messages (online_requests.proto) and the JSON document of the
// render-data request. Each builder sets `body` to the encoded bytes and
// answers true; a builder that finds its input inconsistent leaves `body`
// untouched and answers false.
#pragma once

#include <string>

#include "map_data/online/request_records.h"

namespace fsdata {

// Lane-level tile list: one (tile id, version text) per tile, then
// hd_version. The id and version lists must be of the same length.
bool buildLaneTileListBody(const LaneTileParamRecord& record, std::string& body);

// Lane-level mapping list: as the tile list, plus input_sd_version.
bool buildLaneMappingListBody(const LaneTileParamRecord& record, std::string& body);

// Lane-level traffic list: (tile id, the leading decimal number of the
// version text, 0 when there is none).
bool buildLaneTrafficListBody(const LaneTileParamRecord& record, std::string& body);

// Base-map traffic list: (tile id, version) per item; the traffic type only
// when there is at least one item (no items give an empty body).
bool buildBmdTrafficListBody(const BmdTmcParamRecord& record, std::string& body);

// Map-configuration list: (type, version) per item, then lang.
bool buildMapConfigListBody(const MapConfigParamRecord& record, std::string& body);

// Render-data document: a formatted JSON array with one object per entry.
bool buildRenderDataBody(const RenderDataParamRecord& record, std::string& body);

// The decimal number at the start of `text`: leading white space and one
// sign allowed, 0 when there is no number, saturated at the 32-bit limits.
int32_t leadingDecimal(const std::string& text);

}  // namespace fsdata
