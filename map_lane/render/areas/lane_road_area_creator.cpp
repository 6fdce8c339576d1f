/*
 * Turns the road areas of a tile into render elements, one pass at a time. CreateRoadAreas filters
 * the areas, then createRoadArea picks a builder by main key and a full or outline build by grid
 * type. The state of the area being built sits in the creator's shared CurrentElement, so both
 * methods save it and put it back. Crossings belong to pass 1 and all other areas to pass 0. Sub
 * keys are rewritten in the tile itself during either pass, and flagByte is 1 only in the call
 * that does the rewrite, so pass 0 has to run first.
 */
#include "map_lane/render/areas/lane_road_area_creator.h"

#include "map_lane/render/areas/lane_area_builder.h"
#include "map_lane/render/areas/lane_curb_edge_builder.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_hd_creator.h"

namespace lane {

namespace {

using veld::lnds::LaneRoadArea;

bool IsCrossing(const LaneRoadArea& area) {
  return area.mainkey == kLaneAreaMainMarking &&
         (area.subkey == kLaneAreaSubCrossingA || area.subkey == kLaneAreaSubCrossingB);
}

}  // namespace

std::unique_ptr<LRHDAreaElementBuilder> LRHDRoadAreaCreator::newAreaBuilder(LRHDCreator& creator,
                                                                            const LaneRoadArea& area) {
  if (area.mainkey >= kLaneAreaMainSurface && area.mainkey <= kLaneAreaMainFaced) {
    return std::make_unique<LRHDSurfaceAreaBuilder>(creator, area);
  }
  if (area.mainkey == kLaneAreaMainMarking) return std::make_unique<LRHDMarkingAreaBuilder>(creator, area);
  return nullptr;
}

// Serves the style test only: a marking with sub key 31 is tested as 30 but still built as 31.
uint32_t LRHDRoadAreaCreator::remapStyleKey(uint32_t mainKey, uint32_t subKey) {
  if (mainKey == kLaneAreaMainSurfaceAlias && subKey == kLaneAreaSubKerb) return 91;
  if (mainKey == kLaneAreaMainMarking) {
    if (subKey == kLaneAreaSubPlanar) return 15;
    if (subKey == 31) return 30;
    if (subKey == kLaneAreaSubCrossingA || subKey == kLaneAreaSubCrossingB) return 1;
  }
  return subKey;
}

bool LRHDRoadAreaCreator::CreateRoadAreas(veld::lnds::LndsTile* tile, int32_t pass) {
  if (tile == nullptr) return false;
  const bool mainGrid = m_creator.GridType() == kLaneGridTypeMain;
  const LaneBuildTables& tables = m_creator.Tables();
  for (LaneRoadArea& area : tile->roadAreas) {
    if (mainGrid && area.subkey == kLaneAreaSubKerb && area.uvs != nullptr) {
      for (uint32_t i = 0; i < area.uvCount; ++i)
        area.uvs[i] = veld::lnds::LaneFloat2{kLaneRoadAreaNoRun, kLaneRoadAreaNoRun};
    }
    bool rewritten = false;
    int32_t areaPass = 0;
    if (area.mainkey == kLaneAreaMainSurface || area.mainkey == kLaneAreaMainSurfaceAlias) {
      if (area.subkey == kLaneRoadAreaOldSubKey) {
        area.subkey = kLaneRoadAreaNewSubKey;
        rewritten = true;
      }
    } else if (IsCrossing(area)) {
      areaPass = 1;
    }
    // The edits above have already reached the tile, even for areas that this pass or a later
    // filter skips.
    if (areaPass != pass) continue;
    if (tables.excludedAreas.count(area.id) != 0) continue;
    const uint32_t testedSubKey = remapStyleKey(area.mainkey, area.subkey);
    const uint64_t linkId = m_creator.AreaGroupOf(area.id);
    // Listing either the link or its twin is enough to force the area.
    const bool forced = tables.forcedLinks.count(linkId) != 0 || tables.forcedLinks.count(LaneLinkTwin(linkId)) != 0;
    if (!m_creator.IsStyleDrawn(area.mainkey, testedSubKey, forced)) continue;

    LaneCurrentElement& current = m_creator.CurrentElement();
    // Copied before flagByte is set. The copy createRoadArea restores still holds the flag, so
    // this outer one is needed to clear it.
    const LaneCurrentElement saved = current;
    current.flagByte = rewritten ? 1 : 0;
    createRoadArea(area);
    if (area.mainkey == kLaneAreaMainMarking && area.subkey == kLaneAreaSubPlanar) {
      // The same area is drawn a second time as a plain marking.
      area.subkey = 1;
      createRoadArea(area);
      // The tile must get its planar key back, or a later call would test and draw the area as a
      // plain marking.
      area.subkey = static_cast<uint8_t>(kLaneAreaSubPlanar);
    }
    current = saved;
  }
  return true;
}

void LRHDRoadAreaCreator::setCurrentArea(const LaneRoadArea& area) {
  LaneCurrentElement& current = m_creator.CurrentElement();
  current.areaId = area.id;
  current.linkId = m_creator.AreaGroupOf(area.id);
  current.hasValue = 1;
  current.value = m_creator.IsNearProfileStart(area) ? 0.0f : 1.0f;
  const auto& levels = m_creator.Tables().levelMap;
  // The lookup uses current.linkId, so that must be set first. A link without an entry gets level
  // 0.
  auto level = levels.find(LaneLinkBase(current.linkId));
  current.levelCode = level != levels.end() ? level->second : 0;
  current.kind = area.kind;
}

void LRHDRoadAreaCreator::createRoadArea(LaneRoadArea& area) {
  LaneCurrentElement& current = m_creator.CurrentElement();
  const LaneCurrentElement saved = current;
  setCurrentArea(area);
  std::unique_ptr<LRHDAreaElementBuilder> builder = newAreaBuilder(m_creator, area);
  if (builder == nullptr) {
    // setCurrentArea has already overwritten the shared state, so this early exit has to restore
    // it too.
    current = saved;
    return;
  }
  const int32_t gridType = m_creator.GridType();
  bool full = false;
  // Crossings are built in full on every grid type. On the kerb grid the remaining non-kerb areas
  // get outlines, while kerb areas get neither build.
  if (IsCrossing(area) || gridType == kLaneGridTypeMain) {
    full = true;
  } else if (gridType == kLaneGridTypeDetail) {
    // Other areas of the detailed grid take the low-detail outline build.
    full = IsLaneKerbArea(area);
  }
  if (full) {
    builder->BuildFull();
  } else if (gridType == kLaneGridTypeDetail || (gridType == kLaneGridTypeKerb && !IsLaneKerbArea(area))) {
    builder->BuildOutline();
  }
  // Runs after the build because the element type is read from the builder, which is also passed
  // on and must still be alive.
  if (gridType == kLaneGridTypeMain && m_creator.RenderMode() == static_cast<uint32_t>(kLaneRenderModeFull) &&
      builder->ElementType() != kLaneAreaNotBuilt && IsCurbEdgeArea(builder->ElementType(), area)) {
    LRHDCurbEdgeBuilder curbs(m_creator);
    curbs.Build(area, builder.get());
  }
  current = saved;
}

}  // namespace lane
