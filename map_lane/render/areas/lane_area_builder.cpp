// The area element builders: key tables, the full build and the surface
// element. The walls and the crossing edges are in lane_area_walls.cpp.
#include "map_lane/render/areas/lane_area_builder.h"

#include <math.h>

#include <algorithm>

#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_style_keys.h"
#include "map_lane/render/lane_tool_values.h"

namespace lane {

namespace {

using veld::lnds::LaneRoadArea;

constexpr LaneTextureRegion kRegionGround{0.7954545f, 0.03125f, 0.9772727f, 0.28125f};
constexpr LaneTextureRegion kRegionIsland{0.0f, 0.1f, 1.0f, 1.0f};
constexpr LaneTextureRegion kRegionType9{0.0f, 0.02f, 1.0f, 0.98f};
constexpr LaneTextureRegion kRegionSub93{0.0f, 0.0f, 0.5f, 1.0f};
constexpr LaneTextureRegion kRegionSub2{0.2f, 0.2f, 0.3f, 0.8f};
constexpr LaneTextureRegion kRegionSub7{0.5f, 1.0f, 0.0f, 1.0f};
constexpr LaneTextureRegion kRegionPoint{0.5f, 0.1f, 0.5f, 0.1f};

// Texture coordinates of islands and ground elements.
constexpr LaneFloat4 kIslandTexture{0.25f, 0.2f, 1.0f, 0.0f};
// Only u, v and w are taken from these constants: FillVertices puts the class layer in the last
// component.
constexpr LaneFloat4 kGroundTexture{0.25f, 0.5f, 1.0f, 0.0f};
constexpr float kHalfU = 0.5f;
// Planar textures repeat every 10 m.
constexpr double kPlanarTextureMetres = 10.0;
// Build argument 31 lowers a vertex by this times its texture layer.
constexpr float kLowLevelDropPerLayer = 11.94f;
// Kerb areas: per-vertex values 0.2 + 0.8 fade.
constexpr float kKerbValueBase = 0.2f;
// A fade of 0 gives 0.2, a fade of 0.5 gives 0.6 and a fade of 1 gives 1.0.
constexpr float kKerbValueSpan = 0.8f;
constexpr float kWallDropSurface = -1.5f;
// Extra vectors of faced elements: lift per unit of the fourth component.
constexpr double kFacedLift = 5.97 * 2.0 * 4.219409282700422;
constexpr double kMirrorPlanScale = 6.6983242478998;
constexpr double kMirrorHeightScale = 4.219409282700422;
// Compared with the length of a cross product, which is twice the area of the triangle. Smaller
// faces get a normal that points straight up.
constexpr double kFlatNormalLength = 1e-6;

// Both ends belong to the range. Faced elements keep the stored order of their triangles, get
// normals computed from their faces and carry the fade in the texture layer, so a type moved into
// or out of the range changes all three.
bool IsFaced(int32_t type) { return type >= kLaneAreaTypeFacedFirst && type <= kLaneAreaTypeFacedLast; }
bool IsSurfaceMain(uint32_t mainKey) { return mainKey == kLaneAreaMainSurface || mainKey == kLaneAreaMainSurfaceAlias; }

// The symbol kind of a placed-symbol area kind, 0 for others.
uint32_t SymbolKindOf(uint8_t kind) {
  switch (kind) {
    case 43:
      return kLaneSymbolArrowA;
    case 44:
      return kLaneSymbolArrowB;
    case 54:
      return kLaneSymbolArrowC;
    case 55:
      return kLaneSymbolArrowD;
    case 45:
      // A point symbol gets an anchor but no direction, so SubmitSurface accepts it with fewer
      // than three vertices.
      return kLaneSymbolPoint;
    default:
      return 0;
  }
}

// Takes the edges from a to b and from a to c. For a = (0, 0, 0), b = (1, 0, 0) and c = (0, 1, 0)
// the result is (0, 0, 1), so triangles that run counter-clockwise seen from above face up. The
// length is not 1 but twice the area.
LaneFloat3 Cross(const LaneFloat3& a, const LaneFloat3& b, const LaneFloat3& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  return LaneFloat3{static_cast<float>(uy * vz - uz * vy), static_cast<float>(uz * vx - ux * vz),
                    static_cast<float>(ux * vy - uy * vx)};
}

void Normalise(LaneFloat3& n) {
  const double length =
      sqrt(static_cast<double>(n.x) * n.x + static_cast<double>(n.y) * n.y + static_cast<double>(n.z) * n.z);
  // A zero vector stays zero instead of being divided by its length. This is the case of a vertex
  // that no triangle uses.
  if (length <= 0.0) return;
  n.x = static_cast<float>(n.x / length);
  n.y = static_cast<float>(n.y / length);
  n.z = static_cast<float>(n.z / length);
}

}  // namespace

// m_area is the builder's own copy, which BuildFull relies on when it rewrites the keys of a kerb
// area.
LRHDAreaElementBuilder::LRHDAreaElementBuilder(LRHDCreator& creator, const LaneRoadArea& area)
    : m_area(area), m_creator(creator) {}

LRHDAreaElementBuilder::~LRHDAreaElementBuilder() = default;

// The defaults of the base: no key is remapped, no pair is special and texture pairs are mapped
// over the whole region. The surface and marking builders replace what they need.
bool LRHDAreaElementBuilder::NeedsKeyRemap(uint32_t, uint32_t) const { return false; }
void LRHDAreaElementBuilder::RemapKey(uint32_t&, uint32_t&) const {}
bool LRHDAreaElementBuilder::UseRegionCentre(int32_t, uint32_t) const { return false; }
bool LRHDAreaElementBuilder::IsSpecialPair(int32_t, int32_t) const { return false; }

float LRHDAreaElementBuilder::GetClassValue() const {
  // A planar surface has layer 0 whatever its key. Other elements get the distance of their folded
  // key from the base, taken in signed arithmetic so that a key 3 below the base gives -3 instead
  // of a huge unsigned number.
  if (m_mainKey == kLaneAreaMainSurface && m_subKey == kLaneAreaSubPlanar) return 0.0f;
  return static_cast<float>(static_cast<int64_t>(LaneTool::FoldMainKey(m_mainKey)) -
                            static_cast<int64_t>(kLaneKeyMainBase));
}

bool LRHDAreaElementBuilder::UsesTextureScale(int32_t type) const { return type == kLaneAreaTypeFlow; }
bool LRHDAreaElementBuilder::UsesPlanarTexture(uint32_t) const { return false; }

float LRHDAreaElementBuilder::GetTextureScale(int32_t type) const {
  return type == kLaneAreaTypeFlow ? m_creator.Tunables().flowTextureSpacing() : 1.0f;
}

void LRHDAreaElementBuilder::FillPlanarTexture(const LaneRoadArea&, size_t, LaneFloat4*, float) const {}

// Finds the direction in plan along which the points spread most, as the main eigenvector of their
// 2x2 covariance; heights play no part. The result has length 1 and its x is not negative, so
// reversing the points does not flip it. Fewer than two points or a null pointer give (0, 0), and
// points that all coincide give (1, 0).
void LRHDAreaElementBuilder::PrincipalAxis(const LaneFloat3* points, size_t count, float* dx, float* dy) {
  *dx = 0.0f;
  *dy = 0.0f;
  if (points == nullptr || count < 2) return;
  double cx = 0.0, cy = 0.0;
  for (size_t i = 0; i < count; ++i) {
    cx += points[i].x;
    cy += points[i].y;
  }
  cx /= static_cast<double>(count);
  cy /= static_cast<double>(count);
  double sxx = 0.0, sxy = 0.0, syy = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double x = points[i].x - cx;
    const double y = points[i].y - cy;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
  }
  // At least 1, because fewer than two points have already returned. The divisor scales all three
  // sums alike and so does not change the direction.
  const double n1 = static_cast<double>(count - 1);
  sxx /= n1;
  sxy /= n1;
  syy /= n1;
  const double root = sqrt((syy - sxx) * (syy - sxx) + 4.0 * sxy * sxy);
  const double e1 = (sxx + syy + root) / 2.0;
  const double e2 = (sxx + syy - root) / 2.0;
  // Of the two eigenvalues, the one with the larger magnitude belongs to the direction of greatest
  // spread.
  const double e = fabs(e1) >= fabs(e2) ? e1 : e2;
  double x = 1.0;
  double y = 0.0;
  // With x fixed at 1, the eigenvector equation gives y = (e - sxx) / sxy. For (0, 0) and (1, 1)
  // all three sums are 0.5, e is 1 and y is 1, which normalises to about (0.71, 0.71). The
  // division needs sxy other than 0, so spreads along an axis are handled apart.
  if (fabs(sxy) > 0.0) {
    y = (e - sxx) / sxy;
  } else if (syy > sxx) {
    // An axis-parallel spread along y.
    x = 0.0;
    y = 1.0;
  }
  const double length = sqrt(x * x + y * y);
  *dx = static_cast<float>(x / length);
  *dy = static_cast<float>(y / length);
}

// Keeps a point only if it lies farther than the distance from the last kept one, and holds both
// ends of the line fixed. Points and fades stay parallel: x values 0, 1, 5, 6 with distance 2 keep
// 0 and 5, then 6 takes the place of 5. Lists of unequal length are left as they are.
void LRHDAreaElementBuilder::DropClosePoints(Points& points, Fades& fades, float distance) {
  const size_t n = points.size();
  if (n < 2 || fades.size() != n) return;
  Points keptPoints{points[0]};
  Fades keptFades{fades[0]};
  bool lastKept = false;
  for (size_t i = 1; i < n; ++i) {
    // This reference is valid only until the push_back below, which may move the vector's memory.
    const LaneFloat3& a = keptPoints.back();
    const LaneFloat3& b = points[i];
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    lastKept = sqrt(dx * dx + dy * dy + dz * dz) > distance;
    if (lastKept) {
      keptPoints.push_back(b);
      keptFades.push_back(fades[i]);
    }
  }
  // When all points lie close to the first, the last is added even so, which keeps the line at two
  // points.
  if (keptPoints.size() == 1) {
    keptPoints.push_back(points[n - 1]);
    keptFades.push_back(fades[n - 1]);
  } else if (!lastKept) {
    // The last point replaces the last kept one instead of being added, since the two would be
    // closer than the distance.
    keptPoints.back() = points[n - 1];
    keptFades.back() = fades[n - 1];
  }
  points.swap(keptPoints);
  fades.swap(keptFades);
}

// Decides whether a crossing may be drawn for its link. A link found neither by its id nor by its
// twin fails. Flags below 4 pass at once; higher ones pass only if the bit for the nearer end of
// the link is set, 16 for the first end and 8 for the second.
bool LRHDAreaElementBuilder::PassesCrossingCheck(uint64_t linkId) const {
  std::map<uint64_t, uint8_t>& widths = m_creator.LowLevelWidths();
  auto found = widths.find(linkId);
  if (found == widths.end()) found = widths.find(LaneLinkTwin(linkId));
  if (found == widths.end()) return false;
  const uint8_t flags = found->second;
  if (flags < 4) return true;
  const auto& ends = m_creator.Tables().endSegments;
  auto end = ends.find(linkId);
  if (end == ends.end()) end = ends.find(LaneLinkTwin(linkId));
  // Telling the ends apart needs exactly two end points and a first point of the area; without
  // them the crossing is refused.
  if (end == ends.end() || end->second.size() != 2 || m_area.geometry.pointsCnt == 0) return false;
  const veld::lnds::LaneVec3d& p = m_area.geometry.points[0];
  // Squared distances are enough, since they are only compared with each other.
  auto distance = [&p](const veld::lnds::LaneVec3d& q) {
    return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
  };
  // On equal distances the second end counts as the nearer one, so bit 8 decides.
  const bool firstNearer = distance(end->second[0]) < distance(end->second[1]);
  return (flags & (firstNearer ? 16 : 8)) != 0;
}

// Runs in a fixed order: keys and element type first, then the tests that can reject the area,
// then vertices, indexes and the surface, and last the walls and edges. A rejected area returns
// before anything is submitted.
void LRHDAreaElementBuilder::BuildFull() {
  LaneRoadArea& area = m_area;
  if (area.geometry.pointsCnt == 0 || area.geometry.points == nullptr || area.uvCount == 0 || area.uvs == nullptr ||
      area.indexCount == 0 || area.indexValues == nullptr) {
    return;
  }
  // On the main grid a kerb is built as a surface area with the kerb sub key. This must come
  // before GetElementType, which chooses by these keys. On the detail grid the keys stay as stored
  // and the kerb gets an outline at the end.
  if (IsLaneKerbArea(area) && m_creator.GridType() == kLaneGridTypeMain) {
    area.mainkey = kLaneAreaMainSurface;
    area.subkey = static_cast<uint8_t>(kLaneAreaSubKerb);
  }
  m_mainKey = LaneTool::FoldMainKey(area.mainkey);
  m_subKey = area.subkey;
  // The two keys are passed by reference and may be rewritten here. From this point m_mainKey and
  // m_subKey are the keys to build with, while area.mainkey and area.subkey still tell what the
  // area is; the later tests pick one or the other on purpose.
  m_elementType = GetElementType(m_mainKey, m_subKey, area.kind);
  if (m_elementType == kLaneAreaNotBuilt) return;

  const uint64_t linkId = m_creator.AreaGroupOf(area.id);
  const LaneBuildTables& tables = m_creator.Tables();
  // The sub key tested is the rewritten one. The marking builder turns crossings into sub key 1,
  // so they are not held back here and depend on PassesCrossingCheck instead.
  if (m_subKey != 1 && linkId != 0 &&
      (tables.suppressedLaneGroups.count(linkId) != 0 ||
       tables.suppressedLaneGroups.count(LaneLinkTwin(linkId)) != 0)) {
    return;
  }
  // Has to look at the area's own keys, since m_subKey no longer shows a crossing once the marking
  // builder has rewritten it.
  const bool crossing = area.mainkey == kLaneAreaMainMarking &&
                        (area.subkey == kLaneAreaSubCrossingA || area.subkey == kLaneAreaSubCrossingB);
  if (crossing && !PassesCrossingCheck(linkId)) return;

  // The link state store of the scene keeps no link elements yet, so no
  // build has one; builders that need one stop here.
  if (SkipWithoutRecord()) return;

  // This value is only a signal from GetElementType. It is replaced by the ordinary profiled type,
  // and m_special carries the difference on to the flags of the record.
  if (m_elementType == kLaneAreaSpecialProfiled) {
    m_elementType = kLaneAreaTypeProfiled;
    m_special = true;
  }
  size_t count = area.geometry.pointsCnt;
  // A mirrored area stores two halves of equal length, and only the first is drawn: 8 points give
  // 4 vertices. SubmitSurface reads the second half for the offsets.
  if (m_mainKey == kLaneAreaMainFaced && m_subKey == kLaneAreaSubMirrored) count >>= 1;
  // Comes after the element type has been chosen, so the type follows the keys before the remap
  // while the texture region and the submitted keys follow those after it.
  if (NeedsKeyRemap(m_mainKey, m_subKey)) RemapKey(m_mainKey, m_subKey);
  bool walls = m_elementType == kLaneAreaTypeRaised || m_elementType == kLaneAreaTypeIslandB;
  if (m_elementType != kLaneAreaTypeIslandA && !walls) {
    walls = m_mainKey == kLaneAreaMainMarking && (m_subKey == 30 || m_subKey == 31);
  }

  // The vertices come first because CopyIndexes reads the positions to turn the triangles, and
  // SubmitSurface needs both.
  FillVertices(count);
  CopyIndexes(count);
  if (m_creator.IsLit()) m_normals.assign(count, LaneFloat3{0.0f, 0.0f, 1.0f});
  SubmitSurface(linkId);

  if (walls) {
    const std::vector<std::vector<uint32_t>> rings = SplitRings();
    for (const std::vector<uint32_t>& ring : rings) {
      // A ring of a single vertex has no edge to raise a wall on. The last argument tells
      // BuildWall whether the area has just this one ring.
      if (ring.size() > 1) BuildWall(m_elementType, m_mainKey, m_subKey, ring, rings.size() == 1);
    }
  }
  if (crossing) EmitCrossingEdges(area, linkId);
  if (m_creator.GridType() == kLaneGridTypeDetail && IsLaneKerbArea(area)) BuildKerbOutline(linkId);
}

void LRHDAreaElementBuilder::FillVertices(size_t count) {
  const LaneRoadArea& area = m_area;
  const int32_t type = m_elementType;
  // Rails and models take layer 0 instead of the layer of their class.
  const float layer =
      (type == static_cast<int32_t>(kLaneElementTypeRail) || type == static_cast<int32_t>(kLaneElementTypeModel))
          ? 0.0f
          : GetClassValue();
  const LaneTextureRegion region = GetTextureRegion(m_mainKey, m_subKey, type);
  const float raise = LaneRaiseHeight(m_mainKey, m_subKey, m_creator.Switches().firstBuilderSwitch() != 0);
  const float scale = UsesTextureScale(type) ? GetTextureScale(type) : 1.0f;

  m_positions.resize(count);
  m_textures.resize(count);
  m_fades.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const veld::lnds::LaneVec3d& p = area.geometry.points[i];
    // The fade is taken from the same z value that RoundHeight turns into the height. The raise is
    // added after the rounding and is therefore not rounded itself.
    const LaneSplitHeight split = LaneTool::SplitHeight(p.z);
    m_fades[i] = split.fade;
    m_positions[i] = LaneFloat3{static_cast<float>(p.x), static_cast<float>(p.y),
                                static_cast<float>(LaneTool::RoundHeight(p.z) + raise)};
  }
  // Asks with the area's own sub key, because GetElementType may already have put another one into
  // m_subKey.
  const bool planar = UsesPlanarTexture(area.subkey);
  if (type == kLaneAreaTypeIslandA || type == kLaneAreaTypeIslandB) {
    m_textures.assign(count, LaneFloat4{kIslandTexture.u, kIslandTexture.v, kIslandTexture.w, layer});
  } else if (type == kLaneAreaTypeGround) {
    m_textures.assign(count, LaneFloat4{kGroundTexture.u, kGroundTexture.v, kGroundTexture.w, layer});
  } else if (planar) {
    FillPlanarTexture(area, count, m_textures.data(), layer);
  } else {
    const bool centre = UseRegionCentre(type, m_subKey);
    for (size_t i = 0; i < count; ++i) {
      LaneFloat4& t = m_textures[i];
      if (centre) {
        t.u = (region.ua + region.ub) / 2.0f;
        t.v = (region.va + region.vb) / 2.0f;
      } else {
        // The tile may hold fewer texture pairs than points. A vertex without a pair uses (0, 0),
        // which is the a corner of the region.
        const veld::lnds::LaneFloat2 pair = i < area.uvCount ? area.uvs[i] : veld::lnds::LaneFloat2{0.0f, 0.0f};
        // Maps a pair value of 0 to edge a and of 1 to edge b, then scales: edges 0.2 and 0.6 with
        // a pair value of 0.5 and scale 1 give 0.4. An edge b below edge a simply runs the texture
        // backwards.
        t.u = scale * (region.ua + pair.first * (region.ub - region.ua));
        t.v = scale * (region.va + pair.second * (region.vb - region.va));
      }
      t.w = m_fades[i];
      t.layer = layer;
    }
  }
  if (type == kLaneAreaTypeFlow || type == kLaneAreaTypeHalfU) {
    // Overwrites the u mapped above and leaves v, so these elements vary along v only.
    for (LaneFloat4& t : m_textures) t.u = kHalfU;
  }
  if (IsFaced(type)) {
    // The layer of the class is replaced by the fade, from which SubmitSurface later works out the
    // lift. It has to follow the texture branches, which all write the layer.
    for (size_t i = 0; i < count; ++i) m_textures[i].layer = m_fades[i];
  }
  if (m_creator.RenderMode() == static_cast<uint32_t>(kLaneRenderModeLowLevel) && m_subKey != kLaneAreaSubMirrored) {
    // Reads the layer after the faced overwrite above. A vertex on layer 2 goes down by 23.88,
    // whereas a faced vertex with fade 0.5 goes down by 5.97.
    for (size_t i = 0; i < count; ++i) m_positions[i].z -= kLowLevelDropPerLayer * m_textures[i].layer;
  }
  if (area.subkey == kLaneAreaSubKerb) {
    // The values wait in the creator's pending list until the element is submitted. The fade moves
    // there completely, which is why w is set to 1.
    std::vector<float>& pending = m_creator.Values().Pending();
    pending.resize(count);
    for (size_t i = 0; i < count; ++i) {
      pending[i] = kKerbValueBase + kKerbValueSpan * m_fades[i];
      m_textures[i].w = 1.0f;
    }
  }
  if (type == kLaneAreaTypeAxis) {
    float dx = 0.0f;
    float dy = 0.0f;
    // The axis takes the place of the texture coordinates: each vertex carries the same direction,
    // with y negated. Running this last keeps the mapping above from overwriting it.
    PrincipalAxis(m_positions.data(), count, &dx, &dy);
    for (LaneFloat4& t : m_textures) {
      t.u = dx;
      t.v = -dy;
    }
  }
}

void LRHDAreaElementBuilder::CopyIndexes(size_t vertexCount) {
  const LaneRoadArea& area = m_area;
  // The tile's triangulation is outside input: whole triangles only, each
  // inside the vertices (after the halving of mirrored areas).
  m_indexes.clear();
  // Leaves out an incomplete triangle at the end: of 11 indexes, 9 are used.
  const size_t whole = area.indexCount - area.indexCount % 3;
  for (size_t t = 0; t < whole; t += 3) {
    const uint32_t a = area.indexValues[t];
    const uint32_t b = area.indexValues[t + 1];
    const uint32_t c = area.indexValues[t + 2];
    // One index out of range drops the whole triangle, so the list stays a multiple of 3, as the
    // loops over it require.
    if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
    m_indexes.insert(m_indexes.end(), {a, b, c});
  }
  // Faced elements keep their winding because their normals are computed from it. A single
  // triangle or fewer than four vertices are left as stored too.
  if (IsFaced(m_elementType) || m_indexes.size() < 4 || vertexCount < 4) return;
  for (size_t t = 0; t < m_indexes.size(); t += 3) {
    uint32_t& i1 = m_indexes[t + 1];
    uint32_t& i2 = m_indexes[t + 2];
    const uint32_t i0 = m_indexes[t];
    if (i0 == i1 || i0 == i2 || i1 == i2) continue;
    const LaneFloat3& p0 = m_positions[i0];
    const LaneFloat3& p1 = m_positions[i1];
    const LaneFloat3& p2 = m_positions[i2];
    // The cross product in plan is negative for a clockwise triangle: (0, 0), (0, 1), (1, 0) gives
    // 0 * 0 - 1 * 1 = -1. Swapping the last two indexes makes it counter-clockwise, so it faces
    // up.
    const double cross = (static_cast<double>(p1.x) - p0.x) * (static_cast<double>(p2.y) - p0.y) -
                         (static_cast<double>(p1.y) - p0.y) * (static_cast<double>(p2.x) - p0.x);
    if (cross < 0.0) std::swap(i1, i2);
  }
}

// Submits the vertices and indexes as one element and completes its record. The creator's current
// element and pending values are shared with other builds, so the current element is put back on
// success and on failure alike.
void LRHDAreaElementBuilder::SubmitSurface(uint64_t linkId) {
  const LaneRoadArea& area = m_area;
  const int32_t type = m_elementType;
  const size_t n = m_positions.size();
  LaneCurrentElement& current = m_creator.CurrentElement();
  const LaneCurrentElement saved = current;

  // A placed symbol reads its direction from vertices 1 and 2.
  const uint32_t symbol = type == kLaneAreaTypeProfiled ? SymbolKindOf(area.kind) : 0;
  // Without vertices 1 and 2 an arrow has no direction, so the surface is not submitted. Nothing
  // shared has been changed at this point, so nothing has to be restored.
  if (symbol != 0 && symbol != kLaneSymbolPoint && n < 3) return;

  if (type != kLaneAreaTypeGround) {
    // Drops the fade that FillVertices put into w. Faced elements still have theirs in the layer.
    for (LaneFloat4& t : m_textures) t.w = 1.0f;
  }
  bool litOverride = false;
  const bool lit = m_creator.IsLit();
  if (IsFaced(type)) {
    litOverride = true;
    // Starts from zero because the normals of all triangles at a vertex are added up and
    // normalised at the end. Each face is brought to length 1 before it is added, so a large
    // triangle counts no more than a small one.
    m_normals.assign(n, LaneFloat3{0.0f, 0.0f, 0.0f});
    if (n > 0 && m_indexes.size() % 3 == 0) {
      for (size_t t = 0; t < m_indexes.size(); t += 3) {
        const uint32_t a = m_indexes[t], b = m_indexes[t + 1], c = m_indexes[t + 2];
        LaneFloat3 face = Cross(m_positions[a], m_positions[b], m_positions[c]);
        const double length = sqrt(static_cast<double>(face.x) * face.x + static_cast<double>(face.y) * face.y +
                                   static_cast<double>(face.z) * face.z);
        if (length <= kFlatNormalLength) {
          face = LaneFloat3{0.0f, 0.0f, 1.0f};
        } else {
          Normalise(face);
        }
        for (uint32_t v : {a, b, c}) {
          m_normals[v].x += face.x;
          m_normals[v].y += face.y;
          m_normals[v].z += face.z;
        }
      }
      for (LaneFloat3& normal : m_normals) Normalise(normal);
    }
  } else if (lit) {
    m_normals.assign(n, LaneFloat3{0.0f, 0.0f, 1.0f});
    litOverride = type == kLaneAreaTypeFlow || type == kLaneAreaTypeIslandB || type == kLaneAreaTypeIslandC;
  }

  std::vector<float>& pending = m_creator.Values().Pending();
  const bool kerb = area.mainkey == kLaneAreaMainSurface && area.subkey == kLaneAreaSubKerb;
  if (type == kLaneAreaTypeFlow || type == kLaneAreaTypeProfiled || type == kLaneAreaTypeIslandA ||
      type == kLaneAreaTypeIslandB || type == kLaneAreaTypeIslandC || kerb) {
    // The profile is looked up by the link of the current element, not by the linkId argument.
    const LaneBuildTables::HeightProfile* profile = m_creator.Tables().FindProfile(current.linkId);
    if (profile != nullptr) {
      // The work grows with vertices times profile points, so the product is capped. Beyond the
      // cap, or with a profile of fewer than two points, the pending values stay as they were, for
      // a kerb those made from its fades.
      if (profile->points.size() >= 2 && n * profile->points.size() <= kLaneMaxProfileCost) {
        pending.assign(n, 0.0f);
        LaneTool::ProfileValuesAt(n, m_positions.data(), profile->points, profile->lengths, pending.data());
      }
      m_pointValues = pending;
      current.hasValue = 0;
    }
  }

  // Extra vectors: the mirrored area's offsets between its halves, the
  // lift of the other faced elements. Taken before the append converts
  // the positions.
  std::vector<LaneFloat3> extra;
  if (m_mainKey == kLaneAreaMainFaced && area.subkey == kLaneAreaSubMirrored) {
    // Fails for an odd number of points: 9 points give n = 4, and 8 is not 9. The element then
    // goes out without offsets.
    if (2 * n == area.geometry.pointsCnt) {
      extra.resize(n);
      for (size_t i = 0; i < n; ++i) {
        const veld::lnds::LaneVec3d& a = area.geometry.points[i];
        // Point i of the first half belongs to point n + i of the second: with 8 points, vertex 1
        // pairs with point 5.
        const veld::lnds::LaneVec3d& b = area.geometry.points[n + i];
        extra[i] = LaneFloat3{static_cast<float>((a.x - b.x) * kMirrorPlanScale),
                              static_cast<float>((a.y - b.y) * kMirrorPlanScale),
                              static_cast<float>((a.z - b.z) * kMirrorHeightScale)};
      }
    }
  } else if (IsFaced(type)) {
    extra.resize(n);
    for (size_t i = 0; i < n; ++i) {
      // For faced elements the layer holds the fade, so a fade of 1 lifts by about 50.4 and a fade
      // of 0 not at all.
      extra[i] = LaneFloat3{0.0f, 0.0f, static_cast<float>(m_textures[i].layer * kFacedLift)};
    }
  }
  double anchor[2] = {0.0, 0.0};
  // Summed up before the submission, which converts the positions; the division by n follows once
  // there is a record to fill.
  for (const LaneFloat3& p : m_positions) {
    anchor[0] += p.x;
    anchor[1] += p.y;
  }
  double direction[2] = {0.0, 0.0};
  if (n >= 3) {
    // Arrows A and B point from vertex 2 to vertex 1, the other two the opposite way.
    const double sign = (symbol == kLaneSymbolArrowA || symbol == kLaneSymbolArrowB) ? 1.0 : -1.0;
    direction[0] = sign * (static_cast<double>(m_positions[1].x) - m_positions[2].x);
    direction[1] = sign * (static_cast<double>(m_positions[1].y) - m_positions[2].y);
  }

  // Local copies keep the submission from changing the members, which BuildFull hands to BuildWall
  // afterwards.
  uint32_t mainKey = m_mainKey;
  uint32_t subKey = m_subKey;
  LaneElementRecord* record = m_creator.SubmitElement(
      m_positions.data(), m_textures.data(), m_normals.empty() ? nullptr : m_normals.data(), static_cast<int32_t>(n),
      m_indexes.data(), static_cast<int32_t>(m_indexes.size()), mainKey, subKey, static_cast<uint32_t>(type), false,
      false, linkId, nullptr, extra.empty() ? nullptr : extra.data(), static_cast<int32_t>(extra.size()), litOverride);
  if (record == nullptr) {
    // The pending values were meant for this element. Left in place, they would still be there for
    // the next one.
    pending.clear();
    current = saved;
    return;
  }
  if (m_special) {
    record->flags |= kLaneElemSpecialArea;
  } else {
    record->flags &= ~kLaneElemSpecialArea;
  }
  if (symbol != 0 && n > 0) {
    const double* origin = m_creator.Resource()->GetTables().originMetres;
    // The mean of the vertices is relative to the origin of the tables, which is added back here.
    record->anchor[0] = anchor[0] / static_cast<double>(n) + origin[0];
    record->anchor[1] = anchor[1] / static_cast<double>(n) + origin[1];
    record->symbolKind = symbol;
    if (symbol != kLaneSymbolPoint) {
      record->direction[0] = direction[0];
      record->direction[1] = direction[1];
    }
  }
  // Must be tested before the types: the surface builder gives a kerb the ground type, which would
  // otherwise end up in the last branch.
  if (kerb) {
    record->drawKind = kLaneAreaDrawKindKerb;
  } else if (type >= kLaneAreaTypeIslandA && type <= kLaneAreaTypeIslandC) {
    record->drawKind = kLaneAreaDrawKindIsland;
  } else if (type == kLaneAreaTypeFlow || type == kLaneAreaTypeProfiled) {
    record->drawKind = kLaneAreaDrawKindKerb;
  } else {
    record->drawKind = kLaneAreaDrawKindOther;
  }
  // For kind 24 with a sub key other than 1, the data flag stays as the submission left it.
  if (!(m_subKey != 1 && area.kind == 24)) {
    const bool noData = type == kLaneAreaTypeFlow || type == kLaneAreaTypeProfiled || type == kLaneAreaTypeIslandB ||
                        type == kLaneAreaTypeIslandC;
    record->dataFlag = noData ? 0 : 1;
  }
  record->stateId = area.id;
  current = saved;
}

// ---------------------------------------------------------------------------
// Surface areas (71014 to 71016)

int32_t LRHDSurfaceAreaBuilder::GetElementType(uint32_t& mainKey, uint32_t& subKey, uint8_t kind) const {
  // These sub keys choose the type by themselves, whatever the kind: 24 gives entry 2 of the
  // table, which is 40, and 26 gives entry 4, which is 43.
  if (mainKey == kLaneAreaMainFaced && subKey >= 22 && subKey <= 26) {
    static constexpr int32_t kFaced[5] = {42, 40, 40, 40, 43};
    return kFaced[subKey - 22];
  }
  switch (subKey) {
    case 2:
      // For sub key 2 the kind decides. Kinds 24 and 2 move to the base key with a sub key of
      // their own, kind 1 keeps its keys, and other kinds are not built.
      if (kind == 24) {
        mainKey = kLaneKeyMainBase;
        subKey = 33;
        return kLaneAreaTypeIslandB;
      }
      if (kind == 2) {
        mainKey = kLaneKeyMainBase;
        subKey = 32;
        return kLaneAreaTypeIslandA;
      }
      return kind == 1 ? kLaneAreaTypeFlow : kLaneAreaNotBuilt;
    case 23:
      return kind == 4 ? 43 : kLaneAreaNotBuilt;
    case 28:
      // Kinds 4 to 7 are drawn like the others but marked as special in the record. The range from
      // 8 to 59 also holds the placed symbols that SymbolKindOf knows.
      if (kind >= 4 && kind <= 7) return kLaneAreaSpecialProfiled;
      return kind >= 8 && kind <= 59 ? kLaneAreaTypeProfiled : kLaneAreaNotBuilt;
    case 91:
      if (kind >= 7 && kind <= 9) return kLaneAreaTypeGround;
      if (kind == 4) {
        subKey = 3;
        return kLaneAreaTypeHalfU;
      }
      if (kind == 5) {
        subKey = 1002;
        return 15;
      }
      return kLaneAreaNotBuilt;
    case 92:
      return kind == 4 ? 17 : kLaneAreaNotBuilt;
    case 93:
      return kLaneAreaTypeRaised;
    case 149:
      return 16;
    case 150:
      return 8;
    case 151:
      return 9;
    case 152:
      return kind >= 6 && kind <= 8 ? kLaneAreaTypeAxis : kLaneAreaNotBuilt;
    case 153:
      return kind == 9 ? 22 : kLaneAreaNotBuilt;
    case 154:
      return kind == 10 ? 20 : kLaneAreaNotBuilt;
    case 155:
      return kind == 13 ? 10 : kLaneAreaNotBuilt;
    case 217:
      return kind == 0 ? 54 : kLaneAreaNotBuilt;
    case kLaneAreaSubKerb:
      // The kerb joins sub key 91 and shares its later remap. Code that must still recognise a
      // kerb has to ask the area's own sub key.
      subKey = 91;
      return kLaneAreaTypeGround;
    default:
      return kLaneAreaNotBuilt;
  }
}

uint32_t LRHDSurfaceAreaBuilder::MapDrawKey(uint32_t mainKey) const {
  if (mainKey == kLaneAreaMainSurface) return kLaneKeyMainBase;
  if (mainKey == kLaneAreaMainSurfaceAlias) return kLaneKeyMainAlias;
  return mainKey;
}

LaneTextureRegion LRHDSurfaceAreaBuilder::GetTextureRegion(uint32_t mainKey, uint32_t subKey, int32_t type) const {
  // The type is asked before the keys, so ground, island B and type 9 elements get their region
  // under any main key.
  if (type == kLaneAreaTypeGround) return kRegionGround;
  if (type == kLaneAreaTypeIslandB) return kRegionIsland;
  if (type == 9) return kRegionType9;
  if (!IsSurfaceMain(mainKey)) return LaneTextureRegion{};
  if (subKey == 93) return kRegionSub93;
  if (subKey == 2 && type != kLaneAreaTypeFlow) return kRegionSub2;
  return LaneTextureRegion{};
}

bool LRHDSurfaceAreaBuilder::NeedsKeyRemap(uint32_t mainKey, uint32_t subKey) const {
  return IsSurfaceMain(mainKey) && (subKey == 91 || subKey == 25);
}

void LRHDSurfaceAreaBuilder::RemapKey(uint32_t& mainKey, uint32_t& subKey) const {
  if (!IsSurfaceMain(mainKey)) return;
  // Sub key 91 moves to the base key as sub key 1, and 25 moves over to the marking key as sub key
  // 16. The element type was chosen earlier and does not change with them.
  if (subKey == 91) {
    mainKey = kLaneKeyMainBase;
    subKey = 1;
  } else if (subKey == 25) {
    mainKey = kLaneAreaMainMarking;
    subKey = 16;
  }
}

bool LRHDSurfaceAreaBuilder::UseRegionCentre(int32_t type, uint32_t subKey) const {
  return type == kLaneAreaTypeGround && subKey == 91;
}

float LRHDSurfaceAreaBuilder::GetWallDrop() const { return kWallDropSurface; }

// ---------------------------------------------------------------------------
// Marking areas (71017)

int32_t LRHDMarkingAreaBuilder::GetElementType(uint32_t&, uint32_t& subKey, uint8_t kind) const {
  switch (subKey) {
    case 1:
      return kLaneAreaTypeGround;
    case kLaneAreaSubCrossingA:
    case kLaneAreaSubCrossingB:
      // Crossings are built as ordinary ground with sub key 1. BuildFull recognises them by the
      // area's own sub key for the link check and the edges.
      subKey = 1;
      return kLaneAreaTypeGround;
    case 16:
      // Kind 2 makes this a flat ground area; other kinds become island B and so get walls.
      if (kind == 2) {
        subKey = 1;
        return kLaneAreaTypeGround;
      }
      return kLaneAreaTypeIslandB;
    case 7:
      return kLaneAreaTypeAxis;
    case 8:
      return kLaneAreaTypeHalfU;
    case 10:
      return kLaneAreaTypeFlow;
    case 21:
    case 32:
      return kLaneAreaTypeProfiled;
    case 26:
      subKey = 16;
      return kLaneAreaTypeIslandB;
    case kLaneAreaSubPlanar:
      subKey = 12;
      return kLaneAreaTypeMarking;
    case 30:
    case 31:
      // Sub keys 30 and 31 are merged, so later steps that read m_subKey no longer tell them
      // apart.
      subKey = 30;
      return kLaneAreaTypeIslandB;
    case 40:
      return 57;
    default:
      return kLaneAreaNotBuilt;
  }
}

LaneTextureRegion LRHDMarkingAreaBuilder::GetTextureRegion(uint32_t, uint32_t subKey, int32_t type) const {
  if (type == 9) return kRegionType9;
  if (subKey == 1) return kRegionGround;
  if (subKey == 7) return kRegionSub7;
  if (subKey == 16 || subKey == 26 || subKey == 30 || subKey == 31) return kRegionPoint;
  return LaneTextureRegion{};
}

bool LRHDMarkingAreaBuilder::NeedsKeyRemap(uint32_t, uint32_t subKey) const {
  return subKey == 1 || subKey == 7 || subKey == 21 || subKey == 25 || subKey == 32;
}

void LRHDMarkingAreaBuilder::RemapKey(uint32_t&, uint32_t& subKey) const {
  if (subKey == 26) {
    subKey = 16;
  } else if (subKey == 31) {
    subKey = 30;
  }
}

bool LRHDMarkingAreaBuilder::UseRegionCentre(int32_t type, uint32_t subKey) const {
  if (type == kLaneAreaTypeIslandA || type == kLaneAreaTypeIslandB) return true;
  if (type == kLaneAreaTypeGround && subKey == 1) return true;
  return subKey == 16 || subKey == 26 || subKey == 30 || subKey == 31;
}

bool LRHDMarkingAreaBuilder::IsSpecialPair(int32_t a, int32_t b) const { return a == 10 && b == 5; }

bool LRHDMarkingAreaBuilder::UsesPlanarTexture(uint32_t subKey) const { return subKey == kLaneAreaSubPlanar; }

// Lays the texture over the plan from the smallest x and y of the area, so coordinates start at 0:
// a point 25 m from the smallest x gets u = 2.5. The differences are taken in double before the
// cast, which keeps large coordinates from losing precision. The count must not exceed the stored
// points.
void LRHDMarkingAreaBuilder::FillPlanarTexture(const veld::lnds::LaneRoadArea& area, size_t count, LaneFloat4* textures,
                                               float layer) const {
  if (count == 0 || area.geometry.points == nullptr) return;
  double minX = area.geometry.points[0].x;
  double minY = area.geometry.points[0].y;
  for (size_t i = 1; i < count; ++i) {
    minX = std::min(minX, area.geometry.points[i].x);
    minY = std::min(minY, area.geometry.points[i].y);
  }
  for (size_t i = 0; i < count; ++i) {
    const veld::lnds::LaneVec3d& p = area.geometry.points[i];
    textures[i] = LaneFloat4{static_cast<float>((p.x - minX) / kPlanarTextureMetres),
                             static_cast<float>((p.y - minY) / kPlanarTextureMetres), 1.0f, layer};
  }
}

}  // namespace lane
