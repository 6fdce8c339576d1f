/*
 * Turns one tile record into line batches on the tile's road grid resource. DoParse settles the
 * resource's version and 3D flag first, then builds the visibility filter, the expander and the
 * observer around that resource and lets the bmd reader drive them. The batches land in the
 * resource itself, so its lists decide at the end whether the tile counts as empty.
 */
#include "map_base/roads/road/road_parser.h"

#include <memory>

#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/tile_frame.h"
#include "map_base/core/load/bmd_data_parser.h"
#include "map_base/roads/road/road_batch_target.h"
#include "map_base/roads/road/road_bmd_observer.h"
#include "map_base/roads/road/road_expand_constants.h"
#include "map_base/roads/road/road_expander_factory.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_visibility.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {
namespace {

// The z-level lists are looked at when the plain list is empty, since a tile may hold nothing but
// z-level stretches. A level without a list counts as empty.
bool HasBatches(RoadGridResource* resource) {
  if (!resource->GetPlainList().empty()) return true;
  for (int32_t z = 0; z < kZLevelListCount; ++z) {
    const RoadGridResource::BatchList* list = resource->GetZLevelList(z);
    if (list != nullptr && !list->empty()) return true;
  }
  return false;
}

}  // namespace

CZvRoadParser::CZvRoadParser(RoadVisibility::Classifier classifier) : classifier_(std::move(classifier)) {}

CZvRoadParser::~CZvRoadParser() = default;

void* CZvRoadParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr) return nullptr;
  auto* resource = dynamic_cast<RoadGridResource*>(param->resource);
  if (resource == nullptr) return nullptr;
  auto* record = dynamic_cast<CZvCommonGridData*>(param->data);
  // Copied before the data checks, so a record that has no data still leaves its version on the
  // resource.
  if (record != nullptr) resource->SetDataVersion(record->GetVersion());
  bool parsed = false;
  if (record != nullptr && !record->HasNoData() && record->GetData() != nullptr && record->GetDataSize() > 0) {
    const uint64_t key = resource->GetFullKey();
    const int32_t level = GridKeyLevel(key);
    if (level >= kRoadHeaderLevel) {
      bmd::HeaderInfo header;
      if (bmd::ReadHeader(record->GetData(), static_cast<size_t>(record->GetDataSize()), &header) == bmd::kResultOk &&
          (header.flags & kRoadHeader3DFlag) != 0) {
        // Has to come before the observer is made below, because the observer takes Is3DRoad() as
        // a constructor argument.
        resource->Set3DRoad(true);
      }
    }
    const auto* source = dynamic_cast<const RoadClassMask*>(resource->GetSource());
    auto visibility = vitrel::MakeSmart<RoadVisibility>(source, classifier_);
    std::unique_ptr<CZvBmdLineExpand> expander =
        MakeRoadLineExpand(param->framework, MakeRoadBatchTarget(resource), visibility.Get());
    // The tile's world rectangle in the grid of the key's data type (road
    // tiles use the longitude/latitude grid).
    const TileFrame frame = TileFrameOf(key);
    // Set while the expander is still owned here; the next line moves it into the observer.
    expander->SetGridOrigin(frame.origin_x, frame.origin_y);
    CZvRoadBmdObserver observer(param->framework, std::move(expander), visibility.Get(), key, resource->Is3DRoad());
    // The observer lives on this stack frame, so the slot is cleared again before the block ends
    // and Observers() never keeps a dangling pointer.
    observers_.line = &observer;
    CZvBmdMultiNameDataParser reader(&observers_);
    reader.Parse(record, true);
    observers_.line = nullptr;
    parsed = HasBatches(resource);
  }
  resource->SetEmpty(!parsed);
  return resource;
}

}  // namespace maco
