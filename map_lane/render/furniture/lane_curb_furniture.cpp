/*
 * Turns curb lines into textured triangles handed to the LRHDCreator that both builders hold by
 * reference. The tunnel builder picks a swept rail or a reflective sign by curbCode, while the
 * rail builder stands posts and post tops at the points and then sweeps two guard rails past them.
 * Swept pieces take the same route: scale a profile, prepare the path, squeeze the profile's v
 * values into a band of the texture, then submit the stripes. The public keys, curbCode and lineId
 * are read during the build, so they have to be set before Create or Build is called.
 */
#include "map_lane/render/furniture/lane_curb_furniture.h"

#include <math.h>

#include <algorithm>
#include <array>

#include "map_lane/render/furniture/lane_post_top_mesh.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_render_math.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/scene/lane_render_log.h"

namespace lane {

namespace {

constexpr char kLaneRenderErrorTag[] = "LaneRenderError";
// Indexed by curb code minus 34, so it needs one entry for each code from 34 to 38. The rail (35)
// and the sign (38) share type 40.
constexpr int32_t kTunnelTypes[5] = {43, 40, 41, 42, 40};
constexpr float kRailTextureRepeat = 12.0f;
constexpr float kRailScale = 2.2f;
constexpr float kRailBandScale = 0.43728814f;
constexpr float kRailBandStart = 0.020338982f;
constexpr float kSignScaleX = 2.168889f;
constexpr float kSignScaleY = 2.130435f;
constexpr float kSignShiftX = -0.24040003f;
constexpr float kSignBandScale = 0.4338983f;
constexpr float kSignBandStart = 0.47457626f;
constexpr float kSignAlong = 0.75f;
constexpr float kSignCodeStep = 0.01f;
constexpr float kSignCapStartU = 0.6915254f;
constexpr float kSignCapStartV = 0.25f;
// Two triangles, 0-1-3 and 1-2-3, fill the quad whose corners run in order round the outline.
constexpr uint32_t kSignCapIndexes[6] = {0, 1, 3, 1, 2, 3};
constexpr double kQuarterTurn = 1.5707963267949;
constexpr float kPostHalfWidth = 0.01f;
constexpr float kPostHalfDepth = 0.017f;
constexpr float kPostScale = 4.0f;
constexpr float kPostLift = 0.7f;
constexpr float kPostHeight = 2.0670642f;
// Running share of the post's perimeter at each ring corner: a side of 0.02 out of 0.108 takes
// 0.185 and a side of 0.034 takes 0.315, so the texture is not stretched differently from side to
// side.
constexpr float kPostU[5] = {0.0f, 0.18518518f, 0.5f, 0.68518518f, 1.0f};
constexpr float kGuardRailScaleX = 5.3f;
constexpr float kGuardRailScaleY = 5.04162f;
constexpr float kGuardRailBandScale = 0.45960504f;
constexpr float kGuardRailBandStart = 0.028725315f;
constexpr float kGuardRailAlong = 0.25f;

// Maps u in 0 to 1 onto the atlas cell from 287/557 (about 0.515) to 543/557 (about 0.975). AtlasV
// covers 0 to about 0.485 and PostTopAtlasV about 0.515 to 1, so the two cells stay apart.
float AtlasU(float u) { return (256.0f * u + 287.0f) / 557.0f; }
float AtlasV(float v) { return 256.0f * v / 528.0f; }
// The post top's cell lies below the post's in the atlas.
float PostTopAtlasV(float v) { return (256.0f * v + 272.0f) / 528.0f; }

// The stripe's running values rescaled into [start, start + scale].
void RemapAcross(LaneProfileStripe& stripe, float scale, float start) {
  if (stripe.vValues.empty()) return;
  // The last value is copied first because the loop overwrites it. With scale 0.4 and start 0.1,
  // the values 0, 1, 4 become 0.1, 0.2, 0.5. A span of zero puts all values at start instead of
  // dividing by zero.
  const float span = stripe.vValues.back();
  for (float& v : stripe.vValues) v = (span > 0.0f ? v / span : 0.0f) * scale + start;
}

// The lift is added to z only. One fade of 1 is stored per point, so fades and points keep equal
// lengths.
LaneSweepPath PathOf(const std::vector<LaneFloat3>& points, float lift) {
  LaneSweepPath path;
  for (const LaneFloat3& p : points) path.points.push_back(LaneVec3f{p.x, p.y, p.z + lift});
  path.fades.assign(points.size(), 1.0f);
  return path;
}

// Narrows the coordinates to float. A null point array gives an empty list, whatever count it
// carries.
std::vector<LaneFloat3> PointsOf(const veld::lnds::LaneGeometry& geometry) {
  std::vector<LaneFloat3> out;
  for (uint16_t i = 0; geometry.points != nullptr && i < geometry.pointsCnt; ++i) {
    const veld::lnds::LaneVec3d& p = geometry.points[i];
    out.push_back(LaneFloat3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tunnel furniture

int32_t LRHDTunnelSingleCreator::ElementTypeOf(int32_t code) {
  // The range test also guards the table index: code 38 reads entry 4, while 33 or 39 gives -1.
  if (code < kLaneTunnelCodeFirst || code > kLaneTunnelCodeLast) return -1;
  return kTunnelTypes[code - kLaneTunnelCodeFirst];
}

float LRHDTunnelSingleCreator::LayerValue() const {
  // Both terms are widened to signed 64 bits before subtracting, so a folded key below the base
  // gives a negative layer instead of an unsigned wrap.
  return static_cast<float>(static_cast<int64_t>(LaneTool::FoldMainKey(mainKey)) -
                            static_cast<int64_t>(kLaneKeyMainBase));
}

// The curb's values and codes are only checked for presence; curbCode alone makes the choice.
// m_elementType is stored before the dispatch because both builders read it. Codes 34, 36 and 37
// have an element type but still return false, since nothing is built for them.
bool LRHDTunnelSingleCreator::Create(const veld::lnds::LaneCurbLine& curb) {
  if (curb.valueCount == 0 || curb.values == nullptr || curb.codeCount == 0 || curb.codes == nullptr) return false;
  const int32_t type = ElementTypeOf(curbCode);
  if (type < 0) return false;
  m_elementType = type;
  if (curbCode == kLaneTunnelCodeRail) return createTunnelRail(curb);
  if (curbCode == kLaneTunnelCodeSign) return createReflectiveSign(curb, kLaneSignOffset);
  return false;
}

bool LRHDTunnelSingleCreator::createTunnelRail(const veld::lnds::LaneCurbLine& curb) {
  // Kind 0 gets no rail. Kind 1 selects one form of the rail profile and any other kind the second
  // form.
  if (curb.kind == 0 || curb.geometry.pointsCnt < 2 || curb.geometry.points == nullptr) return false;
  LaneProfile profile = LaneProfile::Rail(curb.kind == 1);
  profile.marked = true;
  for (LaneProfileStripe& stripe : profile.stripes) stripe.textureLength = kRailTextureRepeat;
  profile.Scale(kRailScale, kRailScale, true);
  LaneSweepPath path = PathOf(PointsOf(curb.geometry), 0.0f);
  if (!LRHDProfileSweeper::PreparePath(path, false)) return false;
  // Places the rail between about 0.020 and 0.458 across the texture, clear of the sign's band,
  // which starts at about 0.475. As the values are then final, normaliseAcross is switched off
  // below.
  for (LaneProfileStripe& stripe : profile.stripes) RemapAcross(stripe, kRailBandScale, kRailBandStart);
  LaneSweepStyle style;
  style.mainKey = mainKey;
  style.subKey = kLaneTunnelSubKey;
  style.elementType = static_cast<uint32_t>(m_elementType);
  style.layer = LayerValue();
  style.normaliseAcross = false;
  LRHDProfileSweeper::SubmitPlainStripes(m_creator, path, profile, style, curb.id, 0);
  return true;
}

bool LRHDTunnelSingleCreator::createReflectiveSign(const veld::lnds::LaneCurbLine& curb, float offset) {
  if (curb.geometry.pointsCnt < 2 || curb.geometry.points == nullptr) {
    LANE_RENDER_LOG(kLaneRenderErrorTag, "createReflectiveSign error:pointsCnt:%d, geometry.points:%p",
                    static_cast<int>(curb.geometry.pointsCnt), static_cast<const void*>(curb.geometry.points));
    return false;
  }
  LaneProfile profile = LaneProfile::ReflectiveSign();
  profile.marked = true;
  profile.Scale(kSignScaleX, kSignScaleY, true);
  for (LaneProfileStripe& stripe : profile.stripes) {
    // Done after scaling, so the sideways shift is in scaled units and is not itself multiplied.
    for (LaneFloatPair& p : stripe.points) p.first += kSignShiftX;
  }
  const veld::lnds::LaneVec3d& a = curb.geometry.points[0];
  const veld::lnds::LaneVec3d& b = curb.geometry.points[1];
  // Only the plan direction of the first segment counts, and both ends keep the z of the first
  // point, so the sign stays level on a slope. From (0,0,1) towards (3,4,2) with offset 0.2, the
  // second end is (0.12, 0.16, 1).
  const double angle = atan2(b.y - a.y, b.x - a.x);
  const LaneFloat3 first{static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)};
  const LaneFloat3 second{static_cast<float>(a.x + offset * cos(angle)), static_cast<float>(a.y + offset * sin(angle)),
                          static_cast<float>(a.z)};
  std::vector<LaneFloat3> line;
  // The kind sets the sweep direction. For kind 2 the path begins at the offset point and ends at
  // the line's first point, so the start cap also sits at the offset point.
  if (curb.kind == 1) {
    line = {first, second};
  } else if (curb.kind == 2) {
    line = {second, first};
  } else {
    return false;
  }
  LaneSweepPath path = PathOf(line, 0.0f);
  if (!LRHDProfileSweeper::PreparePath(path, false)) return false;
  for (LaneProfileStripe& stripe : profile.stripes) RemapAcross(stripe, kSignBandScale, kSignBandStart);
  LaneSweepStyle style;
  style.mainKey = mainKey;
  style.subKey = kLaneTunnelSubKey;
  style.elementType = static_cast<uint32_t>(m_elementType);
  // Code 38 adds 3 * 0.01 = 0.03, which sets the sign apart from the rail under the same main key
  // without reaching the next whole layer.
  style.layer = LayerValue() + static_cast<float>(curbCode - kLaneTunnelCodeRail) * kSignCodeStep;
  style.normaliseAcross = false;
  style.fixedAlong = true;
  style.along = kSignAlong;
  LRHDProfileSweeper::SubmitPlainStripes(m_creator, path, profile, style, curb.id, 0);
  // The caps reuse the outline after scaling and shifting, together with the frames at the path's
  // ends, so they match the swept cross-section.
  const std::vector<LaneFloatPair>& outline = profile.stripes[0].points;
  createSignCap(outline, path.frames.front(), kSignCapStartU, kSignCapStartV);
  createSignCap(outline, path.frames.back(), 0.0f, 0.0f);
  return true;
}

void LRHDTunnelSingleCreator::createSignCap(const std::vector<LaneFloatPair>& outline, const LaneSweepFrame& frame,
                                            float u, float v) {
  // The cap is a quad made from the first four outline points; a shorter outline gets no cap.
  if (outline.size() < 4) return;
  LaneFloat3 positions[4];
  LaneFloat4 textures[4];
  for (size_t i = 0; i < 4; ++i) {
    const double px = outline[i].first;
    const double py = outline[i].second;
    // Outline x runs along the frame's side vector and y along its up vector, starting from the
    // anchor.
    positions[i] = LaneFloat3{static_cast<float>(frame.anchor.x + frame.side.x * px + frame.up.x * py),
                              static_cast<float>(frame.anchor.y + frame.side.y * px + frame.up.y * py),
                              static_cast<float>(frame.anchor.z + frame.side.z * px + frame.up.z * py)};
    // All four corners share one u and v, so the cap takes a single spot of the texture.
    textures[i] = LaneFloat4{u, v, 1.0f, 0.0f};
  }
  // Local copies are passed, so mainKey keeps its value for the next element.
  uint32_t mainOut = mainKey;
  uint32_t subOut = kLaneTunnelSubKey;
  m_creator.SubmitPlainElement(positions, textures, 4, kSignCapIndexes, 6, mainOut, subOut,
                               static_cast<uint32_t>(m_elementType), false, false, 0, nullptr);
}

// ---------------------------------------------------------------------------
// Rails and posts

std::vector<LRHDRailBuilder::PostKind> LRHDRailBuilder::PostKinds(size_t count) {
  std::vector<PostKind> kinds(count, PostKind::kPost);
  for (size_t i = 0; i < count; ++i) {
    // For 12 points the tops stand at 0, 10 and 11. Writing the test as i + 1 == count avoids
    // subtracting from an unsigned count.
    if (i + 1 == count || i % kLaneRailPostTopEvery == 0) kinds[i] = PostKind::kPostTop;
  }
  return kinds;
}

float LRHDRailBuilder::Layer() const {
  return static_cast<float>(static_cast<int64_t>(LaneTool::FoldMainKey(mainKey)) -
                            static_cast<int64_t>(kLaneKeyMainBase));
}

void LRHDRailBuilder::Build(const Points& points) {
  const size_t n = points.size();
  if (n < 2) return;
  m_elementType = static_cast<int32_t>(kLaneRailElementType);
  const std::vector<PostKind> kinds = PostKinds(n);
  for (size_t i = 0; i < n; ++i) {
    if (kinds[i] == PostKind::kPostTop) {
      if (i + 1 == n) {
        // The last point has no successor, so its direction is taken back towards the previous
        // point; on a straight line this top faces opposite to the others.
        BuildPostTop(points[n - 1], points[n - 2]);
      } else {
        BuildPostTop(points[i], points[i + 1]);
      }
    } else {
      // Reading i + 1 stays in range because PostKinds makes the last point a post top.
      BuildPost(points[i], points[i + 1]);
    }
  }
  BuildRail(points, 0);
  BuildRail(points, 1);
}

void LRHDRailBuilder::BuildPost(const LaneFloat3& p, const LaneFloat3& q) {
  // The quarter turn lays the ring's x axis across the line. After scaling, a post measures 0.08
  // across the line and 0.136 along it.
  const double angle = atan2(static_cast<double>(q.y) - p.y, static_cast<double>(q.x) - p.x) + kQuarterTurn;
  const double c = cos(angle);
  const double s = sin(angle);
  // The fifth corner repeats the first so that the closing side can end at u = 1; sharing corner 0
  // would run the texture backwards to 0.
  const float ring[5][2] = {{-kPostHalfWidth, kPostHalfDepth},
                            {kPostHalfWidth, kPostHalfDepth},
                            {kPostHalfWidth, -kPostHalfDepth},
                            {-kPostHalfWidth, -kPostHalfDepth},
                            {-kPostHalfWidth, kPostHalfDepth}};
  LaneFloat3 positions[10];
  LaneFloat4 textures[10];
  const float layer = Layer();
  for (int i = 0; i < 5; ++i) {
    const double x = ring[i][0] * kPostScale;
    const double y = ring[i][1] * kPostScale;
    const float px = static_cast<float>(p.x + x * c - y * s);
    const float py = static_cast<float>(p.y + x * s + y * c);
    positions[i] = LaneFloat3{px, py, p.z + kPostLift};
    positions[i + 5] = LaneFloat3{px, py, p.z + kPostLift + kPostHeight};
    textures[i] = LaneFloat4{AtlasU(kPostU[i]), AtlasV(1.0f), 1.0f, layer};
    textures[i + 5] = LaneFloat4{AtlasU(kPostU[i]), AtlasV(0.0f), 1.0f, layer};
  }
  uint32_t indexes[24];
  for (uint32_t j = 0; j < 4; ++j) {
    // Two triangles per side join the lower ring (0 to 4) to the upper ring (5 to 9). For j = 3
    // they are 3-8-4 and 8-9-4, so no index passes 9.
    const uint32_t t[6] = {j, j + 5, j + 1, j + 5, j + 6, j + 1};
    std::copy(t, t + 6, indexes + 6 * j);
  }
  uint32_t mainOut = mainKey;
  uint32_t subOut = kLaneRailSubKey;
  LaneElementRecord* record =
      m_creator.SubmitPlainElement(positions, textures, 10, indexes, 24, mainOut, subOut, kLaneRailElementType, false,
                                   false, m_creator.AreaGroupOf(lineId), nullptr);
  // The draw kind is not an argument of the submit call, so it is set on the returned record,
  // which can be null.
  if (record != nullptr) record->drawKind = kLaneRailDrawKind;
}

bool LRHDRailBuilder::BuildPostTop(const LaneFloat3& p, const LaneFloat3& q) {
  const LanePostTopMesh& mesh = LaneBuiltInPostTopMesh();
  const size_t count = mesh.positions.size();
  // The arrays below have a fixed size, so a mesh with another vertex count is refused before
  // anything is written to them.
  if (count != kLanePostTopMeshVertices) return false;
  double rotation[16];
  LaneMath::RotationZ(atan2(static_cast<double>(q.y) - p.y, static_cast<double>(q.x) - p.x), rotation);
  vitrel::Matrix4x4f m;
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(rotation[i]);
  // Elements 12 to 14 hold the translation, applied after the turn about z. Unlike a post, the top
  // gets no kPostLift and no quarter turn.
  m.m[12] = p.x;
  m.m[13] = p.y;
  m.m[14] = p.z;
  LaneFloat3 positions[kLanePostTopMeshVertices];
  LaneFloat4 textures[kLanePostTopMeshVertices];
  LaneMath::TransformPointsDivide(positions, sizeof(LaneFloat3), mesh.positions.data(), sizeof(LaneVec3f), m, count);
  const float layer = Layer();
  for (size_t i = 0; i < count; ++i) {
    const std::array<float, 3>& t = mesh.texcoords[i];
    textures[i] = LaneFloat4{AtlasU(t[0]), PostTopAtlasV(t[1]), t[2], layer};
  }
  uint32_t mainOut = mainKey;
  // Post tops go under the caller's subKey, whereas posts and guard rails use kLaneRailSubKey.
  uint32_t subOut = subKey;
  LaneElementRecord* record = m_creator.SubmitPlainElement(
      positions, textures, static_cast<int32_t>(count), mesh.indexes.data(), static_cast<int32_t>(mesh.indexes.size()),
      mainOut, subOut, kLaneRailElementType, false, false, m_creator.AreaGroupOf(lineId), nullptr);
  if (record == nullptr) return false;
  record->drawKind = kLaneRailDrawKind;
  return true;
}

void LRHDRailBuilder::BuildRail(const Points& points, int32_t variant) {
  LaneProfile profile = variant == 1 ? LaneProfile::GuardRailFirst() : LaneProfile::GuardRailSecond();
  profile.Scale(kGuardRailScaleX, kGuardRailScaleY, false);
  // The same lift as the posts' lower ring, so rails and posts are raised from the line together.
  LaneSweepPath path = PathOf(points, kPostLift);
  // Build has already submitted the posts by now, so a path that cannot be prepared loses only
  // this rail.
  if (!LRHDProfileSweeper::PreparePath(path, false)) return;
  if (!profile.stripes.empty()) {
    RemapAcross(profile.stripes[0], kGuardRailBandScale, kGuardRailBandStart);
    // Appended after the remap on purpose: RemapAcross takes the last value as its span, so adding
    // 1 earlier would change the scaling of the whole stripe.
    profile.stripes[0].vValues.push_back(1.0f);
  }
  LaneSweepStyle style;
  style.mainKey = mainKey;
  style.subKey = kLaneRailSubKey;
  style.elementType = kLaneRailElementType;
  style.layer = Layer();
  style.normaliseAcross = false;
  style.fixedAlong = true;
  style.along = kGuardRailAlong;
  LRHDProfileSweeper::SubmitPlainStripes(m_creator, path, profile, style, m_creator.AreaGroupOf(lineId),
                                         kLaneRailDrawKind);
}

}  // namespace lane
