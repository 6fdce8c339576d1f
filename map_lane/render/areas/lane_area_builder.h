// LRHDAreaElementBuilder: turns one road area of a lane tile into render
// elements: its surface (a triangle mesh of the area's own triangulation,
// textured by element type), the walls of raised areas and the lines and
// profile strips along the edge runs of crossing areas.
//
// LRHDSurfaceAreaBuilder serves main keys 71014 to 71016,
// LRHDMarkingAreaBuilder main key 71017. A builder is made for one area by
// the road area creator (or the extra area creator), runs one build and is
// dropped; it owns no geometry and submits every mesh through the
// geometry builder's element submission.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_element_records.h"

namespace lane {

class LRHDCreator;

// A region (ua, va) to (ub, vb) inside an element's texture.
struct LaneTextureRegion {
  float ua = 0.0f;
  float va = 0.0f;
  float ub = 1.0f;
  float vb = 1.0f;
};

// Element types of the area builds.
inline constexpr int32_t kLaneAreaNotBuilt = -1;
inline constexpr int32_t kLaneAreaSpecialProfiled = -2;
inline constexpr int32_t kLaneAreaTypeGround = 2;
inline constexpr int32_t kLaneAreaTypeFlow = 5;
inline constexpr int32_t kLaneAreaTypeProfiled = 7;
inline constexpr int32_t kLaneAreaTypeMarking = 12;
inline constexpr int32_t kLaneAreaTypeHalfU = 14;
inline constexpr int32_t kLaneAreaTypeRaised = 19;
inline constexpr int32_t kLaneAreaTypeAxis = 21;
inline constexpr int32_t kLaneAreaTypeIslandA = 30;
inline constexpr int32_t kLaneAreaTypeIslandB = 31;
inline constexpr int32_t kLaneAreaTypeIslandC = 32;
inline constexpr int32_t kLaneAreaTypeFacedFirst = 40;
inline constexpr int32_t kLaneAreaTypeFacedLast = 43;

// Element record flag bit 18: the area was a special profiled one.
inline constexpr uint32_t kLaneElemSpecialArea = 1u << 18;

// Area keys the builds look at.
inline constexpr uint32_t kLaneAreaMainSurface = 71014;
inline constexpr uint32_t kLaneAreaMainSurfaceAlias = 71015;
inline constexpr uint32_t kLaneAreaMainFaced = 71016;
inline constexpr uint32_t kLaneAreaMainMarking = 71017;
inline constexpr uint32_t kLaneAreaSubKerb = 218;
inline constexpr uint32_t kLaneAreaSubMirrored = 25;
inline constexpr uint32_t kLaneAreaSubCrossingA = 142;
inline constexpr uint32_t kLaneAreaSubCrossingB = 144;
inline constexpr uint32_t kLaneAreaSubPlanar = 28;

// Draw kinds of area elements.
inline constexpr uint32_t kLaneAreaDrawKindKerb = 1;
inline constexpr uint32_t kLaneAreaDrawKindIsland = 5;
inline constexpr uint32_t kLaneAreaDrawKindOther = 8;

// Placed symbols: element type 7 areas of these kinds stand for a symbol.
inline constexpr uint32_t kLaneSymbolArrowA = 1;  // kind 43
inline constexpr uint32_t kLaneSymbolArrowB = 2;  // kind 44
inline constexpr uint32_t kLaneSymbolArrowC = 3;  // kind 54
inline constexpr uint32_t kLaneSymbolArrowD = 4;  // kind 55
inline constexpr uint32_t kLaneSymbolPoint = 5;   // kind 45

// The integer an index mark stands for (rounded half up); marks come from
// the tile, so negative, huge and NaN values give kLaneAreaNoIndex, which
// names no point and no break.
inline constexpr uint32_t kLaneAreaNoIndex = 0xFFFFFFFFu;
inline uint32_t LaneAreaIndexOf(float value) {
  const float rounded = value + 0.5f;
  if (!(rounded >= 0.0f) || rounded >= 4294967040.0f) return kLaneAreaNoIndex;
  return static_cast<uint32_t>(rounded);
}
// Calls `visit(first, second, mark)` for every index pair of `area` whose
// two marks both stand for an index; `mark` is the pair's first mark as
// stored.
template <typename Visit>
void ForEachAreaIndexPair(const veld::lnds::LaneRoadArea& area, Visit visit) {
  if (area.uvs == nullptr) return;
  for (uint32_t i = 0; i < area.uvCount; ++i) {
    const uint32_t k1 = LaneAreaIndexOf(area.uvs[i].first);
    const uint32_t k2 = LaneAreaIndexOf(area.uvs[i].second);
    if (k1 != kLaneAreaNoIndex && k2 != kLaneAreaNoIndex) visit(k1, k2, area.uvs[i].first);
  }
}
// Kerb areas: (71014, 2, kind 1) and (71017, 10).
inline bool IsLaneKerbArea(const veld::lnds::LaneRoadArea& area) {
  return (area.mainkey == kLaneAreaMainSurface && area.subkey == 2 && area.kind == 1) ||
         (area.mainkey == kLaneAreaMainMarking && area.subkey == 10);
}

class LRHDAreaElementBuilder {
 public:
  using Points = std::vector<LaneFloat3>;
  using Fades = std::vector<float>;

  LRHDAreaElementBuilder(LRHDCreator& creator, const veld::lnds::LaneRoadArea& area);
  virtual ~LRHDAreaElementBuilder();
  LRHDAreaElementBuilder(const LRHDAreaElementBuilder&) = delete;
  LRHDAreaElementBuilder& operator=(const LRHDAreaElementBuilder&) = delete;

  // The element type of (main key, sub key, kind), -1 for none; may change
  // the keys.
  virtual int32_t GetElementType(uint32_t& mainKey, uint32_t& subKey, uint8_t kind) const = 0;
  virtual uint32_t MapDrawKey(uint32_t mainKey) const { return mainKey; }
  virtual LaneTextureRegion GetTextureRegion(uint32_t mainKey, uint32_t subKey, int32_t type) const = 0;
  virtual bool NeedsKeyRemap(uint32_t mainKey, uint32_t subKey) const;
  virtual void RemapKey(uint32_t& mainKey, uint32_t& subKey) const;
  virtual bool UseRegionCentre(int32_t type, uint32_t subKey) const;
  virtual bool SkipWithoutRecord() const { return false; }
  virtual bool IsSpecialPair(int32_t a, int32_t b) const;
  virtual float GetClassValue() const;
  virtual void EmitCrossingEdges(const veld::lnds::LaneRoadArea& area, uint64_t linkId);
  virtual void EmitCrossingLine(const Points& points, const Fades& fades, uint64_t linkId, int32_t code);
  virtual void EmitProfileRun(const Points& points, const Fades& fades, uint64_t linkId, int32_t code);
  virtual float GetWallDrop() const { return 0.0f; }
  virtual void AfterBuild() {}
  virtual bool UsesTextureScale(int32_t type) const;
  virtual bool UsesPlanarTexture(uint32_t subKey) const;
  virtual float GetTextureScale(int32_t type) const;
  virtual void FillPlanarTexture(const veld::lnds::LaneRoadArea& area, size_t count, LaneFloat4* textures,
                                 float layer) const;

  // The full build: surface, walls, crossing edges (and the outline band
  // of kerb areas in grid type 13).
  void BuildFull();
  // The low-detail build of grid types 13 and 14: kerb profiles along the
  // kerb runs, no surface.
  void BuildOutline();
  virtual bool IsKerbKind(const veld::lnds::LaneRoadArea& area) const { return area.kind == 9; }
  virtual void EmitKerbRunLines(const veld::lnds::LaneRoadArea& area, uint64_t linkId);
  // The kerb edge lines of the edge runs (the painted edge lines come with
  // the lane line builder).
  virtual void EmitEdgeRunLines(const veld::lnds::LaneRoadArea& area, uint64_t linkId);
  // The painted bands along the edge runs of planar markings (marking
  // builder only).
  virtual void EmitMarkingLines(const veld::lnds::LaneRoadArea& area, uint32_t mainKey, uint32_t subKey, int32_t type,
                                uint64_t linkId);
  // The raised kerb band (71017, 3) along a run.
  void EmitKerbLine(const Points& points, const Fades& fades, uint64_t linkId);
  // The 0.4 m band along the collected outline of a kerb area.
  void EmitOutlineBand(const Points& positions, bool closed, uint64_t linkId);
  // The kerb outline bands of a kerb area, cut at its break marks.
  void BuildKerbOutline(uint64_t linkId);

  // The outline cut at its breaks into index lists (see the file of the
  // walls).
  std::vector<std::vector<uint32_t>> SplitRings() const;
  // The walls of one index list of the outline.
  void BuildWall(int32_t elementType, uint32_t mainKey, uint32_t subKey, const std::vector<uint32_t>& ring,
                 bool closed);
  static LaneTextureRegion WallTextureRegion(uint32_t mainKey, uint32_t subKey);
  // Points k1 .. k2 of the outline with their fades; true for two or more.
  bool ExtractRun(Points& points, Fades& fades, uint32_t k1, uint32_t k2, bool reverse, bool dropDuplicates) const;

  // Keeps point 0 and every point farther than `distance` (3-d) from the
  // last kept one; the last point always ends the list. Nothing changes
  // for fewer than two points or fades that do not match.
  static void DropClosePoints(Points& points, Fades& fades, float distance);
  // The principal axis of the points in plan view; (0, 0) for fewer than
  // two.
  static void PrincipalAxis(const LaneFloat3* points, size_t count, float* dx, float* dy);

  // What a build decided.
  const veld::lnds::LaneRoadArea& Area() const { return m_area; }
  int32_t ElementType() const { return m_elementType; }
  uint32_t MainKey() const { return m_mainKey; }
  uint32_t SubKey() const { return m_subKey; }
  const std::vector<float>& PointValues() const { return m_pointValues; }
  LRHDCreator& Creator() const { return m_creator; }

 protected:
  // Draws one crossing line of `elementType` through the lane line builder
  // (shape mode: the run's code); true when its style key is drawn.
  virtual bool DrawCrossingLine(const Points& points, const Fades& fades, uint64_t linkId, int32_t code,
                                uint32_t elementType);

 private:
  bool PassesCrossingCheck(uint64_t linkId) const;
  void FillVertices(size_t count);
  void CopyIndexes(size_t vertexCount);
  void SubmitSurface(uint64_t linkId);
  // Splits a run of code 4 into its three pieces and passes each on.
  template <typename Emit>
  void EmitInThree(const Points& points, Emit emit);

  veld::lnds::LaneRoadArea m_area;
  std::vector<float> m_pointValues;
  LRHDCreator& m_creator;
  uint32_t m_mainKey = 0;
  uint32_t m_subKey = 0;
  int32_t m_elementType = kLaneAreaNotBuilt;
  bool m_special = false;
  // Scratch of the build.
  Points m_positions;
  std::vector<LaneFloat4> m_textures;
  std::vector<LaneFloat3> m_normals;
  std::vector<uint32_t> m_indexes;
  Fades m_fades;
};

class LRHDSurfaceAreaBuilder : public LRHDAreaElementBuilder {
 public:
  using LRHDAreaElementBuilder::LRHDAreaElementBuilder;
  int32_t GetElementType(uint32_t& mainKey, uint32_t& subKey, uint8_t kind) const override;
  uint32_t MapDrawKey(uint32_t mainKey) const override;
  LaneTextureRegion GetTextureRegion(uint32_t mainKey, uint32_t subKey, int32_t type) const override;
  bool NeedsKeyRemap(uint32_t mainKey, uint32_t subKey) const override;
  void RemapKey(uint32_t& mainKey, uint32_t& subKey) const override;
  bool UseRegionCentre(int32_t type, uint32_t subKey) const override;
  float GetWallDrop() const override;
};

class LRHDMarkingAreaBuilder : public LRHDAreaElementBuilder {
 public:
  using LRHDAreaElementBuilder::LRHDAreaElementBuilder;
  int32_t GetElementType(uint32_t& mainKey, uint32_t& subKey, uint8_t kind) const override;
  LaneTextureRegion GetTextureRegion(uint32_t mainKey, uint32_t subKey, int32_t type) const override;
  bool NeedsKeyRemap(uint32_t mainKey, uint32_t subKey) const override;
  void RemapKey(uint32_t& mainKey, uint32_t& subKey) const override;
  bool UseRegionCentre(int32_t type, uint32_t subKey) const override;
  bool IsSpecialPair(int32_t a, int32_t b) const override;
  float GetClassValue() const override { return 0.0f; }
  bool UsesPlanarTexture(uint32_t subKey) const override;
  void EmitMarkingLines(const veld::lnds::LaneRoadArea& area, uint32_t mainKey, uint32_t subKey, int32_t type,
                        uint64_t linkId) override;
  void FillPlanarTexture(const veld::lnds::LaneRoadArea& area, size_t count, LaneFloat4* textures,
                         float layer) const override;
};

}  // namespace lane
