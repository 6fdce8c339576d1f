/*
 * Turns a traffic record into the pieces of its grid resource, and hands the road source the two
 * factories that create traffic grids and this parser. The parser keeps no state between calls:
 * all it needs arrives with the parameter, and a data parser made for that one call does the real
 * work.
 */
#include "map_base/roads/traffic/traffic_tile_parser.h"

#include "map_base/core/grid/traffic_data.h"
#include "map_base/roads/road/road_source.h"
#include "map_base/roads/traffic/tmc_grid.h"
#include "map_base/roads/traffic/traffic_data_parser.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

TrafficTileParser::TrafficTileParser() = default;

TrafficTileParser::~TrafficTileParser() = default;

void* TrafficTileParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr) return nullptr;
  auto* resource = dynamic_cast<TMCGridResource*>(param->resource);
  if (resource == nullptr) return nullptr;
  auto* record = dynamic_cast<TMCGridData*>(param->data);
  if (record != nullptr) resource->SetDataVersion(record->GetVersion());
  // The parser marks the resource as holding data when it adds a piece.
  resource->SetEmpty(true);
  // A null record, or one of another type, is no failure: the resource is still returned, marked
  // empty and with its version untouched.
  if (record != nullptr && !record->HasNoData()) {
    TMCDataParser parser(param->framework);
    parser.Parse(param->framework, resource, record);
  }
  return resource;
}

void InstallTrafficTiles() {
  RoadSource::TrafficMakers makers;
  makers.grid = [](RoadSource* source) -> vitrel::SmartPtr<GridBase> { return vitrel::MakeSmart<TMCGrid>(source); };
  makers.parser = []() -> vitrel::SmartPtr<vitrel::Parser> { return vitrel::MakeSmart<TrafficTileParser>(); };
  RoadSource::SetTrafficMakers(std::move(makers));
}

}  // namespace maco
