/*
 * Draws painted arrows and texts as quads made from the first four points of each marking. Both
 * creators fold the main key, check style and suppression, work out an atlas cell and a layer, and
 * then meet in SubmitQuad. The arrow creator first sorts arrows by place and fills the creator's
 * current element before BuildArrow, restoring it afterwards. The text creator keeps no such state
 * and handles its texts one by one.
 */
#include "map_lane/render/furniture/lane_marking_creators.h"

#include <math.h>

#include <map>
#include <utility>
#include <vector>

#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_tool_values.h"

namespace lane {

namespace {

// Two triangles that share the diagonal from corner 0 to corner 2. The texture corners in both
// creators are listed in the same order as the four positions, so the three lists have to change
// together.
constexpr uint32_t kQuadIndexes[6] = {0, 3, 2, 0, 2, 1};
constexpr float kMarkingRaise = 0.10000000149011612f;
constexpr float kTurnLayer = 2.01f;
constexpr float kMarkingLayer = 2.0f;
constexpr double kArrowCellWidth = 0.2;
constexpr double kArrowCellHeight = 0.25;
constexpr int32_t kArrowColumns = 5;
constexpr double kTextCellWidth = 45.0;
constexpr double kTextCellHeight = 150.0;
constexpr double kTextAtlasWidth = 240.0;
constexpr double kTextAtlasHeight = 300.0;
constexpr float kTextLayerStep = 0.01f;
constexpr uint8_t kTextSubKeyAtlasLast = 22;
constexpr int32_t kTextColumns[16] = {4, 3, 2, 1, 0, 4, 3, 2, 1, 2, 1, 0, 4, 3, 2, 1};
constexpr int32_t kTextRows[16] = {1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0};

// A marking also counts as suppressed when the twin of its link id is in the set, not just the id
// itself.
bool IsSuppressed(LRHDCreator& creator, uint64_t id) {
  const auto& suppressed = creator.Tables().suppressedLaneGroups;
  return suppressed.count(id) != 0 || suppressed.count(LaneLinkTwin(id)) != 0;
}

// Submits one marking quad; null when nothing was made.
LaneElementRecord* SubmitQuad(LRHDCreator& creator, LaneFloat3 (&positions)[4], LaneFloat4 (&textures)[4],
                              uint32_t mainKey, uint32_t subKey, uint32_t elementType, uint64_t id) {
  LaneFloat3 normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  LaneElementRecord* record = creator.SubmitElement(positions, textures, normals, 4, kQuadIndexes, 6, mainKey, subKey,
                                                    elementType, false, false, id, nullptr, nullptr, 0, false);
  if (record != nullptr) record->drawKind = kLaneMarkingDrawKind;
  return record;
}

// Reads four points without any check, so callers must first make sure that the geometry has a
// point array and more than three points.
void FirstFour(const veld::lnds::LaneGeometry& geometry, float raise, LaneFloat3 (&positions)[4]) {
  for (int i = 0; i < 4; ++i) {
    const veld::lnds::LaneVec3d& p = geometry.points[i];
    positions[i] = LaneFloat3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z) + raise};
  }
}

}  // namespace

bool LRHDMarkingArrowCreator::BuildArrow(const veld::lnds::LaneMarkingArrow& arrow) {
  if (arrow.geometry.pointsCnt <= 3 || arrow.geometry.points == nullptr) return false;
  const uint32_t mainKey = LaneTool::FoldMainKey(arrow.mainkey);
  uint32_t subKey = arrow.subkey;
  // The style is tested with the sub key the arrow came with, before turn arrows are given another
  // one below.
  if (!m_creator.IsStyleDrawn(mainKey, subKey, false) || IsSuppressed(m_creator, arrow.id)) return false;
  LaneFloat3 positions[4];
  FirstFour(arrow.geometry, mainKey == kLaneAreaMainMarking ? kMarkingRaise : 0.0f, positions);
  const int32_t k = static_cast<int8_t>(arrow.kind);
  const int32_t f = k < 0 ? -k : k;
  if (subKey != kLaneArrowSubKeyNew && f >= 11 && f <= 13) {
    subKey = mainKey == kLaneAreaMainMarking ? kLaneArrowTurnSubKeyMarking : kLaneArrowTurnSubKeySurface;
  }
  // The size of the kind picks the cell, five to a row, and its sign picks the direction of U.
  // Kind 7 is column 2, row 1: U 0.4 to 0.6, V 0.25 to 0.5. The swap for kinds from 0 up puts
  // corner 0 at U 0.4; kind -7 skips it and puts corner 0 at 0.6, which mirrors the arrow.
  float a = static_cast<float>((f % kArrowColumns) * kArrowCellWidth);
  float b = static_cast<float>(a + kArrowCellWidth);
  if (k >= 0) std::swap(a, b);
  const float o = static_cast<float>((f / kArrowColumns) * kArrowCellHeight);
  const float top = static_cast<float>(o + kArrowCellHeight);
  float layer = 0.0f;
  // Tests the final sub key, so an arrow that already came with 220 or 38 gets the turn layer too,
  // not just the kinds changed above.
  if (subKey == kLaneArrowTurnSubKeySurface || subKey == kLaneArrowTurnSubKeyMarking) {
    layer = kTurnLayer;
  } else if (mainKey == kLaneAreaMainMarking) {
    layer = kMarkingLayer;
  }
  LaneFloat4 textures[4] = {{b, top, 1.0f, layer}, {a, top, 1.0f, layer}, {a, o, 1.0f, layer}, {b, o, 1.0f, layer}};
  LaneElementRecord* record =
      SubmitQuad(m_creator, positions, textures, mainKey, subKey, kLaneMarkingElementTypeArrow, arrow.id);
  if (record == nullptr) return false;
  if (subKey == kLaneArrowSecondarySubKey) record->secondaryType = kLaneArrowSecondaryType;
  return true;
}

bool LRHDMarkingArrowCreator::Create(veld::lnds::LndsTile* tile) {
  if (tile == nullptr) return false;
  std::map<std::pair<double, double>, int32_t> groups;
  CZvLRBaseResource* resource = m_creator.Resource();
  for (veld::lnds::LaneMarkingArrow& arrow : tile->markingArrows) {
    bool flagged = false;
    if ((arrow.mainkey == kLaneKeyArrowMain || arrow.mainkey == kLaneKeyArrowAlias) &&
        arrow.subkey == kLaneArrowUnderscoreSubKey) {
      // This changes the arrow in the tile itself, and it happens before the geometry test, so
      // arrows without points are renamed as well. The flag remembers the old sub key for the
      // current element.
      arrow.subkey = 1;
      flagged = true;
    }
    if (arrow.geometry.pointsCnt == 0 || arrow.geometry.points == nullptr) continue;
    LaneCurrentElement& current = m_creator.CurrentElement();
    const LaneCurrentElement saved = current;
    current.flagByte = flagged ? 1 : 0;
    const veld::lnds::LaneVec3d& first = arrow.geometry.points[0];
    // The key is the exact x and y of the first point; height does not count. Numbers start at 1
    // in order of appearance, and emplace leaves a known place alone: arrows at places P, Q, P get
    // groups 1, 2, 1. The third is listed in its group but not drawn.
    auto placed = groups.emplace(std::make_pair(first.x, first.y), static_cast<int32_t>(groups.size() + 1));
    const int32_t group = placed.first->second;
    if (resource != nullptr) resource->GetTables().arrowGroups[group].push_back(arrow.id);
    if (placed.second) {
      current.linkId = arrow.id;
      current.areaId = static_cast<uint64_t>(group);
      current.hasValue = 1;
      current.value = m_creator.IsNearProfileStart(arrow) ? 0.0f : 1.0f;
      const auto& levels = m_creator.Tables().levelMap;
      auto level = levels.find(LaneLinkBase(arrow.id));
      current.levelCode = level != levels.end() ? level->second : 0;
      // The result is not used: a place counts as taken once its first arrow has been tried,
      // whether or not a quad came out.
      BuildArrow(arrow);
    }
    current = saved;
  }
  return true;
}

// Sub keys 4 to 19 look up column and row in the tables, and 20 to 22 keep column 4, row 0. Sub
// key 4 has column 4, row 1, giving U 180/240 = 0.75 to 225/240 = 0.9375 and V 0.5 to 1.
LaneTextureRegion LRHDMarkingTextCreator::TextCell(uint32_t subKey) {
  if (subKey < kLaneTextSubKeyFirst || subKey > kTextSubKeyAtlasLast) return LaneTextureRegion{};
  int32_t column = 4;
  int32_t row = 0;
  if (subKey <= kLaneTextSubKeyLast) {
    column = kTextColumns[subKey - kLaneTextSubKeyFirst];
    row = kTextRows[subKey - kLaneTextSubKeyFirst];
  }
  return LaneTextureRegion{static_cast<float>(kTextCellWidth * column / kTextAtlasWidth),
                           static_cast<float>(kTextCellHeight * row / kTextAtlasHeight),
                           static_cast<float>((kTextCellWidth * column + kTextCellWidth) / kTextAtlasWidth),
                           static_cast<float>((kTextCellHeight * row + kTextCellHeight) / kTextAtlasHeight)};
}

bool LRHDMarkingTextCreator::Create(veld::lnds::LndsTile* tile) {
  // A missing tile counts as success here, whereas the arrow creator returns false for it.
  if (tile == nullptr) return true;
  for (const veld::lnds::LaneMarkingText& text : tile->markingTexts) {
    const uint32_t mainKey = LaneTool::FoldMainKey(text.mainkey);
    const uint32_t subKey = text.subkey;
    if (!m_creator.IsStyleDrawn(mainKey, subKey, false)) continue;
    if (text.geometry.pointsCnt <= 3 || text.geometry.points == nullptr) continue;
    if (subKey < kLaneTextSubKeyFirst || subKey > kLaneTextSubKeyLast || IsSuppressed(m_creator, text.id)) continue;
    LaneFloat3 positions[4];
    FirstFour(text.geometry, 0.0f, positions);
    // The range test above keeps this unsigned subtraction from wrapping. Sub key 7 adds 0.03 to
    // the main key's distance from kLaneKeyArrowMain.
    const float layer = static_cast<float>(subKey - kLaneTextSubKeyFirst) * kTextLayerStep +
                        static_cast<float>(static_cast<int64_t>(mainKey) - static_cast<int64_t>(kLaneKeyArrowMain));
    const LaneTextureRegion cell = TextCell(subKey);
    LaneFloat4 textures[4] = {{cell.ua, cell.vb, 1.0f, layer},
                              {cell.ub, cell.vb, 1.0f, layer},
                              {cell.ub, cell.va, 1.0f, layer},
                              {cell.ua, cell.va, 1.0f, layer}};
    // All texts are submitted under sub key 4; their own sub key lives on in the cell and in the
    // layer's fraction.
    SubmitQuad(m_creator, positions, textures, mainKey, kLaneTextSubKeyFirst, kLaneMarkingElementTypeText, text.id);
  }
  return true;
}

}  // namespace lane
