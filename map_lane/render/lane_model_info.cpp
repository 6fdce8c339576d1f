/*
 * Collects the models of a tile's lane groups into a map keyed by model id and variant, and the
 * references that lead to other tiles into a second map. A model met in several groups shares one
 * entry, which gathers their link ids and grows its bounds while the plain fields take the latest
 * values. Bounds are in world units, but an item's x and y stay longitude and latitude. Both maps
 * are added to, not cleared, so results can build up over several calls.
 */
#include "map_lane/render/lane_model_info.h"

#include <math.h>

#include "map_lane/data/lane_geo_utils.h"
#include "map_lane/render/lane_render_math.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/scene/lane_render_log.h"
#include "qtk/geo_converter.h"

namespace lane {

namespace {

constexpr char kModelInfoTag[] = "modelInfo";
// Tolerance for matching the missing-position marker, in degrees.
constexpr double kMissingEpsilon = 1e-8;
// Size: 0.02 per stored height unit, plus 0.8 for raised models, metres.
constexpr double kSizePerHeight = 0.02;
constexpr double kRaisedSizeBase = 0.8;
constexpr double kThousandth = 0.001;
constexpr double kDegreesPerRadian = 57.295779513082195;
constexpr double kHeightFactor = 2.0;
constexpr uint16_t kAcceptedTypes[] = {301, 302, 1002, 2001, 3001, 3002, 4001, 5001, 5002, 5004};

// Only the first boundary's first and last points count, so a curve that bulges between them can
// reach outside the box.
void ExpandByLine(const veld::lnds::LaneBoundaryGroup& section, vitrel::AABBox3d& box) {
  if (section.boundaryCount == 0 || section.boundaries == nullptr) return;
  const veld::lnds::LaneGeometry& line = section.boundaries[0].geometry;
  if (line.pointsCnt == 0 || line.points == nullptr) return;
  for (const veld::lnds::LaneVec3d* p : {&line.points[0], &line.points[line.pointsCnt - 1]}) {
    double x = 0.0;
    double y = 0.0;
    LaneTool::LonLatToWorld(p->x, p->y, x, y);
    box.ExpandByPoint(vitrel::Vector3d(x, y, LaneTool::CentiValue(p->z, kHeightFactor)));
  }
}

// Creates the entry on first use and returns the existing one afterwards, so links and bounds
// gathered earlier survive.
ModelItemInfo& ItemOf(LaneModelItems& items, uint64_t id, uint16_t variant) {
  ModelItemInfo& item = items[LRModelId{id, variant}];
  item.modelId = id;
  item.variant = variant;
  return item;
}

}  // namespace

bool IsLaneModelTypeAccepted(uint16_t type) {
  for (uint16_t accepted : kAcceptedTypes) {
    if (type == accepted) return true;
  }
  return false;
}

namespace LaneTool {

void LonLatToWorld(double longitude, double latitude, double& x, double& y) {
  // One missing coordinate is enough to send the whole position to (0, 0); callers get no other
  // sign of it.
  if (fabs(longitude - kLaneMissingPosition) <= kMissingEpsilon ||
      fabs(latitude - kLaneMissingPosition) <= kMissingEpsilon) {
    x = 0.0;
    y = 0.0;
    return;
  }
  veld::LonLatToPixel20(longitude, latitude, x, y);
}

// Takes the first and last boundary groups as the two sides. With a single group both calls add
// the same points, which changes nothing.
void ExpandByLaneGroupEnds(const veld::lnds::LaneGroup& group, vitrel::AABBox3d& box) {
  if (group.boundaryGroupCount == 0 || group.boundaryGroups == nullptr) return;
  ExpandByLine(group.boundaryGroups[0], box);
  ExpandByLine(group.boundaryGroups[group.boundaryGroupCount - 1], box);
}

void extractModelInfo(const veld::lnds::LndsTile* tile, LaneModelItems* items, LaneModelRefs* refs) {
  if (tile == nullptr || items == nullptr || refs == nullptr) return;
  for (const veld::lnds::LaneGroup& group : tile->laneGroups) {
    const uint64_t link = group.linkId;
    for (uint32_t i = 0; group.models != nullptr && i < group.modelCount; ++i) {
      const veld::lnds::LaneGroupModel& model = group.models[i];
      if (!IsLaneModelTypeAccepted(model.type)) continue;
      ModelItemInfo& item = ItemOf(*items, model.modelId, model.modelVariant);
      item.linkIds.insert(link);
      item.valueA = model.valueA;
      item.codeA = model.codeA;
      item.x = model.pos.x;
      item.y = model.pos.y;
      const double base = model.type == kLaneModelTypeRaised ? kRaisedSizeBase : 0.0;
      // A stored height of 100 gives 2 before the unit factors, or 2.8 for a raised model.
      item.size = (kSizePerHeight * model.pos.z + base) * kLaneWorldUnitsPerMetre * kLaneMetresPerWorldUnit;
      // Stored in thousandths of a radian and turned the opposite way: 1571 becomes about -90
      // degrees.
      item.rotation = static_cast<float>(-static_cast<double>(model.rotation) * kThousandth * kDegreesPerRadian);
      item.scale = static_cast<float>(static_cast<double>(model.scale) * kThousandth);
      // Past this point the url, type and bounds are set. A model whose url index is out of range
      // keeps its entry with link, position and size, but those three stay as they were.
      if (model.urlIndex >= tile->modelUrls.size()) continue;
      item.url = tile->modelUrls[model.urlIndex];
      ExpandByLaneGroupEnds(group, item.bounds);
      item.type = model.type;
      double x = 0.0;
      double y = 0.0;
      LonLatToWorld(model.pos.x, model.pos.y, x, y);
      // The size is in metres and is converted so that the box's height matches its world-unit
      // plan coordinates.
      item.bounds.ExpandByPoint(vitrel::Vector3d(x, y, item.size * kLaneWorldUnitsPerMetre));
      if (model.type != kLaneModelTypeRaised) {
        LANE_RENDER_LOG(
            kModelInfoTag, "tileId %u, getModel [%d],linkId %lu, %lu, modelId %lu, %d,type %d, pos %f,%f,%f, url %s",
            tile->tileID, static_cast<int>(i), static_cast<unsigned long>(link), static_cast<unsigned long>(link >> 32),
            static_cast<unsigned long>(model.modelId), static_cast<int>(model.modelVariant),
            static_cast<int>(model.type), model.pos.x, model.pos.y, model.pos.z, item.url.c_str());
      }
    }
    for (uint32_t r = 0; group.modelRefs != nullptr && r < group.modelRefCount; ++r) {
      const veld::lnds::LaneGroupModelRef& ref = group.modelRefs[r];
      const uint64_t id = ref.key.keyId;
      const uint16_t variant = static_cast<uint16_t>(ref.key.keyCode);
      // The upper 32 bits of the reference key hold the owning tile's id. A match means the model
      // belongs to this tile, so the group's link and bounds go to the item itself, which is
      // created here if no group has supplied the model yet.
      if (static_cast<uint32_t>(ref.refKey >> 32) == tile->tileID) {
        ModelItemInfo& item = ItemOf(*items, id, variant);
        item.linkIds.insert(link);
        ExpandByLaneGroupEnds(group, item.bounds);
        continue;
      }
      RefModelInfo& info = (*refs)[LRModelId{id, variant}];
      info.modelId = id;
      info.variant = variant;
      info.linkIds.insert(link);
      ExpandByLaneGroupEnds(group, info.bounds);
      // When several groups refer to the same model, the last key stays, while links and bounds
      // accumulate.
      info.refKey = ref.refKey;
    }
  }
}

}  // namespace LaneTool
}  // namespace lane
