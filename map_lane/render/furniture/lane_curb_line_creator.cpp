/*
 * Turns the curb lines of a tile into mesh elements submitted through the shared creator. Create
 * walks the lines, fills the creator's current element for each one, asks Jobs which pieces the
 * line needs and passes them to RunJob, which checks the style and picks the matching build
 * method. Those methods lay out vertices themselves or hand a path to a band builder or profile
 * sweeper. m_startValue and m_endValue are set per line before its jobs run and are read by the
 * bands, walls and profile bands. m_tile has to be set before a group fill looks up its lane
 * group.
 */
#include "map_lane/render/furniture/lane_curb_line_creator.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_lane/render/areas/lane_profile_sweeper.h"
#include "map_lane/render/furniture/lane_curb_furniture.h"
#include "map_lane/render/lane_band_builder.h"
#include "map_lane/render/lane_boundary_queries.h"
#include "map_lane/render/lane_geometry_helpers.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_mesh_helpers.h"
#include "map_lane/render/lane_style_keys.h"
#include "map_lane/render/lane_tool_values.h"

namespace lane {

namespace {

// JobOf branches on these four main keys. Texture layers are also counted from them: the group
// fill and the wall subtract kKeyBase, the ribbon subtracts kKeySurface, so changing a value here
// moves layers as well as job selection.
constexpr uint32_t kKeyBase = 71012;
constexpr uint32_t kKeyBaseAlias = 71013;
constexpr uint32_t kKeySurface = 71014;
constexpr uint32_t kKeyMarking = 71017;
constexpr float kRibbonHalfWidth = 0.1f;
constexpr float kRibbonU = 0.96875f;
constexpr uint32_t kRibbonSubKey = 4;
constexpr uint32_t kRibbonElementType = 6;
constexpr uint32_t kRibbonCodeFirst = 4;
constexpr uint32_t kRibbonCodeLast = 22;
constexpr float kRibbonCodeStep = 0.01f;
constexpr size_t kKerbProfile = 4;
constexpr float kKerbScale = 0.25f;
constexpr uint32_t kKerbSubKey = 22;
constexpr uint32_t kKerbElementType = 28;

// Bands: element type 11, 0.2 m unless said otherwise.
constexpr uint32_t kBandElementType = 11;
constexpr float kBandWidth = 0.2f;
constexpr uint32_t kBandSourceSubKey = 11;
constexpr uint32_t kWideBandSubKey = 3;
constexpr float kWideBandWidth = 0.48f;
constexpr float kWideBandStep = 0.24f;
constexpr uint32_t kDoubleBandSourceA = 6;
constexpr uint32_t kDoubleBandSourceB = 24;
constexpr uint32_t kRaisedLineSourceSubKey = 7;
constexpr float kRaisedLineLift = 0.1f;
constexpr uint32_t kEdgeBandSourceSubKey = 24;
// The fill between a curb and its lane group.
constexpr float kFillU = 39.0f / 44.0f;
constexpr float kFillV = 0.15625f;
constexpr uint32_t kFillElementType = 2;
constexpr uint32_t kFillDrawKind = 13;
constexpr uint32_t kFillFlag = 1u << 8;
// Walls: the builder's wall profiles 6 and 7.
constexpr size_t kWallProfileA = 6;
constexpr size_t kWallProfileB = 7;
constexpr uint32_t kWallElementType = 31;
constexpr uint32_t kWallDrawKind = 3;
constexpr uint32_t kWallCapDrawKind = 12;
// Profile bands: the builder's marking profile 9 or the raised band,
// scaled by the style's two values.
constexpr size_t kProfileShape = 9;
constexpr float kProfileDefaultScaleX = 1.3f;
constexpr float kProfileDefaultScaleY = 2.4f;
constexpr uint32_t kProfileSubKey = 29;
// Start and span of the V window that BuildProfileBand maps a stripe onto. The marking profile
// covers about 0.0071 to 0.4643, the raised band below about 0.0147 to 0.4853.
constexpr float kProfileVStart = 0.007142857f;
constexpr float kProfileVSpan = 0.45714286f;
constexpr float kRaisedBandVStart = 0.014705882f;
constexpr float kRaisedBandVSpan = 0.47058824f;
constexpr uint32_t kRaisedBandElementType = 30;

// A line without a code array has no code at all, so callers can ask without checking the pointer
// first.
bool Has(const veld::lnds::LaneCurbLine& curb, uint8_t code) {
  return curb.codes != nullptr &&
         std::find(curb.codes, curb.codes + curb.codeCount, code) != curb.codes + curb.codeCount;
}

// Narrows the stored doubles to floats and keeps the point order. A line without a point array
// gives an empty list, which the callers have to turn away or pass on to a step that does.
std::vector<LaneVec3f> PathPoints(const veld::lnds::LaneCurbLine& curb) {
  std::vector<LaneVec3f> out;
  for (uint16_t i = 0; curb.geometry.points != nullptr && i < curb.geometry.pointsCnt; ++i) {
    const veld::lnds::LaneVec3d& p = curb.geometry.points[i];
    out.push_back(LaneVec3f{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  }
  return out;
}

}  // namespace

float LRHDCurbLineCreator::RaiseOf(uint32_t mainKey, uint32_t subKey) const {
  return LaneRaiseHeight(mainKey, subKey, m_creator.Switches().firstBuilderSwitch() != 0);
}

// sourceMain and sourceSub go to the band builder's constructor, while mainKey and subKey are the
// keys set on the band itself. The two pairs often differ, so swapping them at a call changes the
// result. Fewer than two points make no band.
void LRHDCurbLineCreator::BuildBand(const veld::lnds::LaneCurbLine& curb, uint32_t sourceMain, uint32_t sourceSub,
                                    uint32_t mainKey, uint32_t subKey, float width, float step, float raise) {
  const std::vector<LaneVec3f> points = PathPoints(curb);
  if (points.size() < 2) return;
  LRHDBandBuilder band(sourceMain, sourceSub, &m_creator);
  band.mainKey = mainKey;
  band.subKey = band.secondSubKey = subKey;
  band.elementType = kBandElementType;
  band.linkId = curb.id;
  band.width = width;
  band.stepSize = step;
  band.raiseHeight = raise;
  band.startValue = m_startValue;
  band.endValue = m_endValue;
  band.BuildPasses(points, 0.0f);
}

// Starts with kind 0, meaning no job, and lets a matching pair overwrite it; the return value is
// just that test. The two flags describe the whole line rather than this pair, and can change the
// code as well as the kind: under 71012, code 11 is a flat band with code 11, but with f set it
// becomes a raised line with code 4. RunJob looks up the style under the changed code.
bool LRHDCurbLineCreator::JobOf(uint32_t mainKey, uint32_t code, bool f, bool c, LaneCurbJob& job) {
  job = LaneCurbJob{mainKey, code, 0};
  auto in = [code](std::initializer_list<uint32_t> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  if (mainKey == kKeyBase) {
    if (code == 6) {
      job.kind = kLaneCurbJobWideBand;
    } else if (code == 11) {
      job.kind = f ? kLaneCurbJobRaisedLine : kLaneCurbJobBand;
      job.code = f ? 4 : 11;
    } else if (in({20, 42})) {
      job.kind = kLaneCurbJobProfile;
    } else if (code == 22) {
      job.kind = c ? kLaneCurbJobSegmentLine : kLaneCurbJobKerb;
      job.code = c ? 47 : 22;
    } else if (in({32, 41})) {
      job.kind = kLaneCurbJobRaisedBand;
    } else if (code == 78) {
      job.kind = f ? kLaneCurbJobRaisedLine : kLaneCurbJobBand;
      job.code = f ? 79 : 11;
    }
  } else if (mainKey == kKeyBaseAlias) {
    if (code == 46) {
      job.kind = kLaneCurbJobRail;
    } else if (in({47, 48, 49})) {
      job.kind = kLaneCurbJobSegmentLine;
    }
  } else if (mainKey == kKeySurface) {
    if (code == 20) job.kind = kLaneCurbJobRibbon;
  } else if (mainKey == kKeyMarking) {
    if (in({16, 26, 30, 31})) {
      job.kind = kLaneCurbJobWall;
    } else if (in({10, 41})) {
      job.kind = kLaneCurbJobWideBand;
    } else if (in({22, 23})) {
      job.kind = kLaneCurbJobDoubleBand;
    } else if (code == 5) {
      // f is tested before c. With both set, code 5 becomes a raised line with code 24; with c
      // alone it is a profile band and with neither a flat band, both keeping code 5.
      job.kind = f ? kLaneCurbJobRaisedLine : c ? kLaneCurbJobProfile : kLaneCurbJobBand;
      job.code = f ? 24 : 5;
    } else if (code == 9) {
      job.kind = kLaneCurbJobSegmentLine;
    } else if (code == 24) {
      job.kind = kLaneCurbJobEdgeBand;
    } else if (code == 25) {
      job.kind = kLaneCurbJobRaisedLine;
    } else if (code == 78) {
      job.kind = f ? kLaneCurbJobRaisedLine : kLaneCurbJobBand;
      job.code = f ? 79 : 5;
    }
  } else {
    // A main key outside the four above gives a wide band whatever its code, so this branch cannot
    // end with kind 0.
    job.kind = kLaneCurbJobWideBand;
  }
  return job.kind != 0;
}

// Ids are tried in stored order and the first that names a group of the tile wins. Jobs searches
// in the same order, so the group it accepted for the fill is the one found here, provided m_tile
// is the tile Jobs was given. Change both searches together.
const veld::lnds::LaneGroup* LRHDCurbLineCreator::GroupOf(const veld::lnds::LaneCurbLine& curb) const {
  if (m_tile == nullptr || curb.ids == nullptr) return nullptr;
  for (uint32_t i = 0; i < curb.idCount; ++i) {
    for (const veld::lnds::LaneGroup& group : m_tile->laneGroups) {
      if (group.id == curb.ids[i]) return &group;
    }
  }
  return nullptr;
}

// Builds a strip between two polylines: the curb's own points and the matching stretch of a
// boundary taken from the end of the group's line range. Whenever the group, the boundary, either
// side or the triangles are missing, it returns without submitting.
void LRHDCurbLineCreator::BuildGroupFill(const veld::lnds::LaneCurbLine& curb) {
  const veld::lnds::LaneGroup* group = GroupOf(curb);
  if (group == nullptr) return;
  int32_t position = LineGroupEnd(group) - 1;
  const veld::lnds::LaneBoundary* boundary = position >= 0 ? FirstLineBoundary(group, position) : nullptr;
  if (boundary == nullptr) return;
  // The boundary's part beside the curb: the curb's offset pair read as
  // length fractions.
  veld::lnds::LaneCodedValue span{kLaneSpanFractions, 0, 0};
  // The bytes are copied as they are, without a numeric conversion, because ExtractSpan gets the
  // pair in a coded value whose first field says how to read it.
  memcpy(&span.first, &curb.offset.first, sizeof(span.first));
  memcpy(&span.second, &curb.offset.second, sizeof(span.second));
  const std::vector<LaneVec3f> side = LaneTool::ExtractSpan(boundary->geometry, span);
  const std::vector<LaneVec3f> own = PathPoints(curb);
  if (side.empty() || own.empty()) return;
  std::vector<LaneFloat3> positions;
  // Curb points come first and boundary points second. ZipStripIndexes receives the two counts in
  // that same order, so the blocks must not be swapped on their own. The sides may have different
  // lengths: 3 curb points and 5 boundary points give 8 positions.
  for (const LaneVec3f& p : own) positions.push_back(LaneFloat3{p.x, p.y, p.z});
  for (const LaneVec3f& p : side) positions.push_back(LaneFloat3{p.x, p.y, p.z});
  std::vector<uint32_t> indexes;
  LaneTool::ZipStripIndexes(positions.data(), own.size(), side.size(), indexes);
  if (indexes.empty()) return;
  // The subtraction is done in signed 64 bits so that a key below the base would give a negative
  // layer instead of wrapping. Jobs lets through 71012 and 71013 for fills, which gives layers 0
  // and 1.
  const float layer = static_cast<float>(static_cast<int64_t>(group->mainkey) - static_cast<int64_t>(kKeyBase));
  // Every vertex gets the same texture point, so the fill has one even colour and needs no mapping
  // along the strip.
  std::vector<LaneFloat4> textures(positions.size(), LaneFloat4{kFillU, kFillV, 1.0f, layer});
  uint32_t mainKey = group->mainkey;
  uint32_t subKey = 1;
  LaneElementRecord* record = nullptr;
  if (m_creator.IsLit()) {
    std::vector<LaneFloat3> normals(positions.size(), LaneFloat3{0.0f, 0.0f, 1.0f});
    // The element is submitted under the group's link id, not under the curb's id as the ribbon
    // is.
    record = m_creator.SubmitLitElement(positions.data(), textures.data(), normals.data(),
                                        static_cast<int32_t>(positions.size()), indexes.data(),
                                        static_cast<int32_t>(indexes.size()), mainKey, subKey, kFillElementType, false,
                                        false, group->linkId, nullptr, nullptr, 0);
  } else {
    record = m_creator.SubmitPlainElement(positions.data(), textures.data(), static_cast<int32_t>(positions.size()),
                                          indexes.data(), static_cast<int32_t>(indexes.size()), mainKey, subKey,
                                          kFillElementType, false, false, group->linkId, nullptr);
  }
  if (record == nullptr) return;
  record->drawKind = kFillDrawKind;
  // The flag is added with an or, which keeps the bits the record already carries.
  record->flags |= kFillFlag;
}

// Collects at most one group fill, then one job for each pair that JobOf accepts. Nothing is drawn
// and no member is changed, and the order of the list is the order in which Create runs the jobs.
std::vector<LaneCurbJob> LRHDCurbLineCreator::Jobs(const veld::lnds::LndsTile& tile,
                                                   const veld::lnds::LaneCurbLine& curb) const {
  std::vector<LaneCurbJob> jobs;
  if (curb.ids != nullptr && curb.idCount > 0 && curb.geometry.pointsCnt >= 2) {
    bool found = false;
    for (uint32_t i = 0; i < curb.idCount && !found; ++i) {
      for (const veld::lnds::LaneGroup& group : tile.laneGroups) {
        if (group.id != curb.ids[i]) continue;
        // Set before the keys are tested: the first id that names a group ends the search even if
        // that group does not qualify. With ids A and B, where A is a group with sub key 3, no
        // fill is made and B is not looked at.
        found = true;
        if ((group.mainkey == kKeyBase || group.mainkey == kKeyBaseAlias) && group.subkey == 1) {
          jobs.push_back(LaneCurbJob{group.mainkey, 1, kLaneCurbJobGroupFill});
        }
        break;
      }
    }
  }
  const bool f = Has(curb, kLaneCurbFlaggedCode);
  const bool c = Has(curb, 0);
  // values and codes are parallel arrays, and entries beyond the shorter one are ignored: 3 values
  // with 2 codes give 2 pairs. The f and c flags above still look at the whole code array, so a
  // code without a partner can affect the pairs.
  const size_t pairs = std::min<size_t>(curb.valueCount, curb.codeCount);
  for (size_t i = 0; curb.values != nullptr && curb.codes != nullptr && i < pairs; ++i) {
    LaneCurbJob job;
    if (JobOf(curb.values[i], curb.codes[i], f, c, job)) jobs.push_back(job);
  }
  return jobs;
}

bool LRHDCurbLineCreator::Create(veld::lnds::LndsTile* tile) {
  if (tile == nullptr) return false;
  m_tile = tile;
  for (const veld::lnds::LaneCurbLine& curb : tile->curbLines) {
    m_elementType = 2;
    LaneCurrentElement& current = m_creator.CurrentElement();
    // A copy of the current element, taken before the fields below are overwritten through the
    // reference. It is put back at the end of the pass for skipped lines too, so one line's ids
    // and level do not reach the next.
    const LaneCurrentElement saved = current;
    const uint64_t mapped = m_creator.AreaGroupOf(curb.id);
    current.areaId = curb.id;
    current.linkId = mapped;
    const auto& levels = m_creator.Tables().levelMap;
    auto level = levels.find(LaneLinkBase(mapped));
    current.levelCode = level != levels.end() ? level->second : 0;
    const auto& suppressed = m_creator.Tables().suppressedLaneGroups;
    if (suppressed.count(mapped) == 0 && !Has(curb, kLaneCurbSkipCode)) {
      const std::vector<LaneCurbJob> jobs = Jobs(*tile, curb);
      // Both values go back to the full 0 to 1 range for each line, since the members would
      // otherwise keep what the previous line's height profile gave them.
      m_startValue = 0.0f;
      m_endValue = 1.0f;
      // Only a line without an id array takes its values from the height profile, read at its
      // first and last point. The z of both is set to 0, so the lookup gets their plan position
      // alone.
      if (curb.geometry.pointsCnt >= 2 && curb.ids == nullptr) {
        const LaneBuildTables::HeightProfile* profile = m_creator.Tables().FindProfile(mapped);
        if (profile != nullptr) {
          const LaneFloat3 first{static_cast<float>(curb.geometry.points[0].x),
                                 static_cast<float>(curb.geometry.points[0].y), 0.0f};
          const veld::lnds::LaneVec3d& l = curb.geometry.points[curb.geometry.pointsCnt - 1];
          const LaneFloat3 last{static_cast<float>(l.x), static_cast<float>(l.y), 0.0f};
          m_startValue = LaneTool::ProfileValueAt(first, profile->points, profile->lengths);
          m_endValue = LaneTool::ProfileValueAt(last, profile->points, profile->lengths);
        }
      }
      for (const LaneCurbJob& job : jobs) RunJob(curb, job);
    }
    current = saved;
  }
  return true;
}

void LRHDCurbLineCreator::RunJob(const veld::lnds::LaneCurbLine& curb, const LaneCurbJob& job) {
  uint32_t code = job.code;
  // Codes 26 and 31 share the style and the look of 16 and 30. The folding has to come before the
  // style lookup, which would otherwise ask for the unfolded code; BuildWall then receives the
  // folded code too.
  if (job.mainKey == kKeyMarking && code == 26) code = 16;
  if (job.mainKey == kKeyMarking && code == 31) code = 30;
  // A pair without a style entry draws nothing, and this holds for the group fill as well, which
  // is looked up under the group's main key and code 1.
  if (m_creator.FindStyleEntry(job.mainKey, code) == nullptr) return;
  switch (job.kind) {
    case kLaneCurbJobRibbon:
      BuildRibbon(curb, job.mainKey, code);
      break;
    case kLaneCurbJobTunnel: {
      LRHDTunnelSingleCreator tunnel(m_creator);
      tunnel.mainKey = job.mainKey;
      tunnel.curbCode = static_cast<int32_t>(code);
      tunnel.Create(curb);
      break;
    }
    case kLaneCurbJobRail: {
      LRHDRailBuilder rail(m_creator);
      rail.mainKey = job.mainKey;
      rail.subKey = code;
      rail.lineId = curb.id;
      std::vector<LaneFloat3> points;
      for (const LaneVec3f& p : PathPoints(curb)) points.push_back(LaneFloat3{p.x, p.y, p.z});
      rail.Build(points);
      break;
    }
    case kLaneCurbJobKerb:
      BuildKerb(curb);
      break;
    case kLaneCurbJobGroupFill:
      BuildGroupFill(curb);
      break;
    case kLaneCurbJobWall:
      BuildWall(curb, job.mainKey, code);
      break;
    case kLaneCurbJobProfile:
      BuildProfileBand(curb, job.mainKey, code, false);
      break;
    case kLaneCurbJobRaisedBand:
      // A raised band needs a line that the creator maps to a nonzero area group; the plain
      // profile band above has no such condition.
      if (m_creator.AreaGroupOf(curb.id) != 0) BuildProfileBand(curb, job.mainKey, code, true);
      break;
    case kLaneCurbJobBand:
      BuildBand(curb, kKeyBase, kBandSourceSubKey, job.mainKey, code, kBandWidth, 0.0f, RaiseOf(job.mainKey, code));
      break;
    case kLaneCurbJobWideBand:
      // Here the roles of the keys are turned round compared with the other bands: the job's own
      // pair is the source and the band goes out under 71017 with sub key 3. The raise follows the
      // output keys, as it does in the other cases.
      BuildBand(curb, job.mainKey, code, kKeyMarking, kWideBandSubKey, kWideBandWidth, kWideBandStep,
                RaiseOf(kKeyMarking, kWideBandSubKey));
      break;
    case kLaneCurbJobDoubleBand:
      // Two bands run along the same points with the same output keys and raise; they differ just
      // in the source sub key, 6 and then 24.
      for (uint32_t source : {kDoubleBandSourceA, kDoubleBandSourceB}) {
        BuildBand(curb, kKeyMarking, source, job.mainKey, code, kBandWidth, 0.0f, RaiseOf(job.mainKey, code));
      }
      break;
    case kLaneCurbJobRaisedLine:
      BuildBand(curb, kKeyMarking, kRaisedLineSourceSubKey, job.mainKey, code, kBandWidth, 0.0f,
                RaiseOf(job.mainKey, code) + kRaisedLineLift);
      break;
    case kLaneCurbJobEdgeBand:
      BuildBand(curb, kKeyMarking, kEdgeBandSourceSubKey, job.mainKey, code, kBandWidth, 0.0f,
                RaiseOf(job.mainKey, code));
      break;
    default:
      // The segment lines come with the lane line builder.
      break;
  }
}

// Lays two vertices per path point, 0.1 to either side along the frame's side vector, which makes
// a ribbon 0.2 wide. PreparePath must succeed first, because the frames and distances read below
// come from it.
void LRHDCurbLineCreator::BuildRibbon(const veld::lnds::LaneCurbLine& curb, uint32_t mainKey, uint32_t code) {
  LaneSweepPath path;
  path.points = PathPoints(curb);
  path.fades.assign(path.points.size(), 1.0f);
  if (!LRHDProfileSweeper::PreparePath(path, false)) return;
  const size_t n = path.points.size();
  const double total = path.distances.back();
  // The whole part comes from the main key and the fraction from the code. For 71014 and code 20
  // the layer is 0 + 0.01 * (20 - 4) = 0.16. The range test also keeps the unsigned subtraction
  // from wrapping for codes below 4.
  const float layer = static_cast<float>(static_cast<int64_t>(mainKey) - static_cast<int64_t>(kKeySurface)) +
                      (code >= kRibbonCodeFirst && code <= kRibbonCodeLast
                           ? kRibbonCodeStep * static_cast<float>(code - kRibbonCodeFirst)
                           : 0.0f);
  std::vector<LaneFloat3> positions(2 * n);
  std::vector<LaneFloat4> textures(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const LaneSweepFrame& f = path.frames[i];
    for (int side = 0; side < 2; ++side) {
      const double across = side == 0 ? -kRibbonHalfWidth : kRibbonHalfWidth;
      positions[2 * i + side] = LaneFloat3{static_cast<float>(f.anchor.x + f.side.x * across),
                                           static_cast<float>(f.anchor.y + f.side.y * across),
                                           static_cast<float>(f.anchor.z + f.side.z * across)};
      // V is the share of the path length reached at this point, so the texture runs once over the
      // ribbon however long the line is. Both vertices of a point share it.
      textures[2 * i + side] = LaneFloat4{kRibbonU, static_cast<float>(path.distances[i] / total), 1.0f, layer};
    }
  }
  std::vector<uint32_t> indexes;
  LaneTool::FanTriangles(static_cast<uint32_t>(2 * n), true, indexes);
  uint32_t mainOut = mainKey;
  uint32_t subOut = kRibbonSubKey;
  if (m_creator.IsLit()) {
    std::vector<LaneFloat3> normals(2 * n);
    LaneTool::PointNormals(positions.data(), positions.size(), normals.data());
    m_creator.SubmitLitElement(positions.data(), textures.data(), normals.data(), static_cast<int32_t>(2 * n),
                               indexes.data(), static_cast<int32_t>(indexes.size()), mainOut, subOut,
                               kRibbonElementType, false, false, curb.id, nullptr, nullptr, 0);
  } else {
    m_creator.SubmitPlainElement(positions.data(), textures.data(), static_cast<int32_t>(2 * n), indexes.data(),
                                 static_cast<int32_t>(indexes.size()), mainOut, subOut, kRibbonElementType, false,
                                 false, curb.id, nullptr);
  }
}

void LRHDCurbLineCreator::BuildWall(const veld::lnds::LaneCurbLine& curb, uint32_t mainKey, uint32_t code) {
  LaneSweepPath path;
  path.points = PathPoints(curb);
  for (uint16_t i = 0; curb.geometry.points != nullptr && i < curb.geometry.pointsCnt; ++i) {
    // One fade per point, taken from the stored double height. The loop has the same bounds as
    // PathPoints, which keeps points and fades equal in length.
    path.fades.push_back(LaneTool::EdgeFade(true, curb.geometry.points[i].z));
  }
  if (!LRHDProfileSweeper::PreparePath(path, false)) return;
  // Code 30 takes profile 7 and code 16 profile 6. The profile is used by reference and left
  // unscaled, unlike in BuildProfileBand and BuildKerb, which change a copy.
  const LaneProfile& profile = m_creator.ProfileAt(code == 30 || code == 31 ? kWallProfileB : kWallProfileA);
  LaneSweepStyle style;
  style.mainKey = mainKey;
  style.subKey = code;
  style.elementType = kWallElementType;
  style.layer =
      static_cast<float>(static_cast<int64_t>(LaneTool::FoldMainKey(mainKey)) - static_cast<int64_t>(kKeyBase));
  style.drawKind = kWallDrawKind;
  LRHDProfileSweeper sweeper(m_creator, nullptr);
  sweeper.EmitProfileStrips(path, profile, m_startValue, m_endValue, curb.id, style, true);
  sweeper.EmitEndCaps(path, profile, style, curb.id, true, false, kWallCapDrawKind);
}

void LRHDCurbLineCreator::BuildProfileBand(const veld::lnds::LaneCurbLine& curb, uint32_t mainKey, uint32_t code,
                                           bool raised) {
  LaneSweepPath path;
  path.points = PathPoints(curb);
  path.fades.assign(path.points.size(), 1.0f);
  if (!LRHDProfileSweeper::PreparePath(path, false)) return;
  float sx = kProfileDefaultScaleX;
  float sy = kProfileDefaultScaleY;
  float first = 0.0f;
  float second = 0.0f;
  // The style's values count only as a pair: if either is zero or negative, both are dropped and
  // the defaults 1.3 and 2.4 stay.
  if (m_creator.StyleValues(mainKey, code, &first, &second) && first > 0.0f && second > 0.0f) {
    sx = first;
    sy = second;
  }
  // A local copy, so that the scaling and the new V values below do not alter the creator's stored
  // profile for later lines.
  LaneProfile profile = raised ? LaneProfile::RaisedBand() : m_creator.ProfileAt(kProfileShape);
  profile.Scale(sx, sy, true);
  for (LaneProfileStripe& stripe : profile.stripes) {
    if (stripe.vValues.empty()) continue;
    const float last = stripe.vValues.back();
    for (float& v : stripe.vValues) {
      // Maps the stripe's own V range onto the window for this shape. With a last value of 4, v =
      // 1 gives t = 0.25, which becomes about 0.121 for the marking profile and 0.132 for the
      // raised band. A last value of zero or less puts the whole stripe at the window's start.
      const float t = last > 0.0f ? v / last : 0.0f;
      v = raised ? kRaisedBandVStart + kRaisedBandVSpan * t : kProfileVStart + kProfileVSpan * t;
    }
  }
  LaneSweepStyle style;
  // The raised band goes out under the pair it came from, while the marking profile is submitted
  // as 71017 with sub key 29 whichever pair asked for it.
  style.mainKey = raised ? mainKey : kKeyMarking;
  style.subKey = raised ? code : kProfileSubKey;
  style.elementType = raised ? kRaisedBandElementType : kKerbElementType;
  style.normaliseAcross = false;
  LRHDProfileSweeper sweeper(m_creator, nullptr);
  sweeper.EmitProfileStrips(path, profile, m_startValue, m_endValue, curb.id, style, true);
}

// Sweeps a quarter-size copy of profile 4 along the line. It takes no key arguments because JobOf
// makes this job for the pair 71012 and 22 alone, and those are the keys written here. The
// submission does not use m_startValue or m_endValue.
void LRHDCurbLineCreator::BuildKerb(const veld::lnds::LaneCurbLine& curb) {
  LaneSweepPath path;
  path.points = PathPoints(curb);
  path.fades.assign(path.points.size(), 1.0f);
  if (!LRHDProfileSweeper::PreparePath(path, false)) return;
  LaneProfile profile = m_creator.ProfileAt(kKerbProfile);
  profile.Scale(kKerbScale, kKerbScale, true);
  LaneSweepStyle style;
  style.mainKey = kKeyBase;
  style.subKey = kKerbSubKey;
  style.elementType = kKerbElementType;
  LRHDProfileSweeper::SubmitPlainStripes(m_creator, path, profile, style, curb.id, 0);
}

}  // namespace lane
