// LRHDCreator: the lane tile geometry builder. One builder turns one decoded
// lane tile into the render elements of one lane grid resource: it prepares
// the tile (coordinate conversion, look-up tables, bounds), runs the element
// creators in the order of the grid type and render mode, gives every
// element its texture layer, and hands its vertex, index, value and element
// buffers to the resource, which cuts them into mesh batches.
//
// Element creators submit their meshes through the submission operations
// (SubmitElement and its forms), which repair the input, append it to the
// builder's blocks and fill the element's records.
//
// Threads: one builder lives for one Create on the worker thread of an
// expand task; the scene's settings are copied under the scene's lock at
// the start.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/config/lane_render_tunables.h"
#include "map_lane/render/lane_element_block.h"
#include "map_lane/render/lane_element_records.h"
#include "map_lane/render/lane_geometry_helpers.h"
#include "map_lane/render/lane_profile.h"
#include "map_lane/render/lane_render_math.h"
#include "map_lane/render/scene/lane_perf_controler.h"
#include "map_lane/render/scene/lane_style_entries.h"

namespace vitrel {
class Framework;
}

namespace lane {

class CZvLRBaseResource;
class LRHDCreateElementMemory;

// The values of a height profile at the first and the last of some points.
inline constexpr int32_t kLaneProfileRangeKind = 3;
struct LaneProfileRange {
  int32_t kind = kLaneProfileRangeKind;
  float first = 0.0f;
  float last = 1.0f;
};

// An integer world rectangle (level-20 units).
struct LaneRecti {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The element creators the builder runs, in no particular order.
enum class LaneCreatorKind : uint8_t {
  kLaneSurface,
  kLaneLine,
  kSpecialLane,
  kRaisedBand,
  kLaneGroupKerb,
  kMarkingLine,
  kLowLevelNaviRoad,
  kRoadAreaPass0,
  kRoadAreaPass1,
  kExtraArea,
  kLowLevelRoadLine,
  kLaneText,
  kCurbLine,
  kRenderPoint,
  kMarkingArrow,
  kMarkingText,
  kCount,
};
inline constexpr size_t kLaneCreatorKindCount = static_cast<size_t>(LaneCreatorKind::kCount);

class LRHDCreator;
// Runs one creator over the tile: constructs it on its stack, runs it and
// destroys it. An empty entry runs nothing.
using LaneCreatorRun = std::function<void(LRHDCreator& builder, veld::lnds::LndsTile& tile)>;
using LaneCreatorTable = std::array<LaneCreatorRun, kLaneCreatorKindCount>;

// The creators of the engine (defined with the parser that hands them to its
// builders, grid/lane_render_parser.cpp).
const LaneCreatorTable& BuiltInLaneCreators();

// Grid types the builder serves.
inline constexpr int32_t kLaneGridTypeMain = 12;
inline constexpr int32_t kLaneGridTypeDetail = 13;
inline constexpr int32_t kLaneGridTypeKerb = 14;
inline constexpr int32_t kLaneGridTypeExtra = 56;

// Style keys the preparation looks for.
inline constexpr uint32_t kLaneKeyMainBase = 71012;
inline constexpr uint32_t kLaneKeyMainAlias = 71013;
inline constexpr uint32_t kLaneKeyArrowMain = 71014;
inline constexpr uint32_t kLaneKeyArrowAlias = 71015;
inline constexpr uint32_t kLaneKeyObjects = 71017;
inline constexpr uint32_t kLaneSubKeySpecialFirst = 150;
inline constexpr uint32_t kLaneSubKeySpecialLast = 152;
inline constexpr uint32_t kLaneSubKeyWideLane = 12;
inline constexpr uint32_t kLaneSubKeyExcludedArea = 28;
inline constexpr uint32_t kLaneSubKeyArrowArea = 2;
inline constexpr uint8_t kLaneArrowAreaKindA = 24;
inline constexpr uint8_t kLaneArrowAreaKindB = 2;
inline constexpr uint8_t kLaneMarkedCode = 164;
inline constexpr uint8_t kLaneForcedLinkCode = 234;
inline constexpr uint8_t kLaneCode236 = 236;
inline constexpr uint8_t kLaneLevelCodeFirst = 201;
inline constexpr uint8_t kLaneLevelCodeLast = 215;
inline constexpr uint8_t kLaneLevelCodeBase = 200;
inline constexpr uint8_t kLaneCurbFlatCode = 39;
inline constexpr uint32_t kLaneArrowSubKeyOld = 94;
inline constexpr uint32_t kLaneArrowSubKeyNew = 32;
inline constexpr uint32_t kLaneMarkingMain = 71016;
inline constexpr uint32_t kLaneMirroredAreaSubKey = 25;

// Conversion constants of the builder.
inline constexpr double kLaneMercatorOffset = 20037508.342789285;
inline constexpr double kLaneMetresPerQuarterUnit = 0.037322767717371294;
inline constexpr double kLaneWorldQuarterUnits = 1073741824.0;  // 2^30
inline constexpr uint32_t kLaneWorldSizeWord = 0x40000000u;
// The level of world units.
inline constexpr int32_t kLaneWorldLevel = 20;
inline constexpr double kLaneQuarter = 0.25;
// Texture coordinates of ground elements: one repeat per 40 m.
inline constexpr double kLaneGroundTexturePerMetre = 0.025;
inline constexpr float kLaneRepairedTexture = 0.5f;
// Heights of point lists read without the height coding.
inline constexpr double kLanePlainHeightScale = 0.0001;
// Lane width of a road without a width entry.
inline constexpr float kLaneDefaultLaneWidth = 4.5f;
// Element type of ground surfaces and of profiled surfaces.
inline constexpr uint32_t kLaneElementTypeGround = 2;
inline constexpr uint32_t kLaneElementTypeProfiled = 7;

// Buffer growth of the appends.
inline constexpr size_t kLanePlainVertexStep = 0x80000;
inline constexpr size_t kLanePlainIndexStep = 0x40000;
inline constexpr size_t kLanePlainRecordStep = 2048;
inline constexpr size_t kLaneLitVertexSlack = 0xFFFF;
inline constexpr size_t kLaneLitIndexSlack = 0x2FFFD;
inline constexpr size_t kLaneLitRecordSlack = 5000;
inline constexpr size_t kLaneTrimSlack = 16;
// The distance the nearest-point searches start from.
inline constexpr float kLaneFarDistance = 3.0e38f;
// An element's start or end takes a band's end or start into its link slot
// closer than this (sum of the absolute differences).
inline constexpr double kLaneLinkSlotReach = 0.2;
// The profile interpolation is skipped above this cost (points x vertices).
inline constexpr size_t kLaneMaxProfileCost = 999999;
// The built-in profiles.
inline constexpr size_t kLaneBuiltInProfileCount = 19;
inline constexpr int32_t kLaneWallProfileId = 23;
inline constexpr float kLaneWallTextureLength = 5.0f;

// The tables the preparation fills for the element creators.
struct LaneBuildTables {
  struct HeightProfile {
    double start[3] = {0.0, 0.0, 0.0};
    double end[3] = {0.0, 0.0, 0.0};
    float range[2] = {0.0f, 1.0f};
    std::vector<LaneFloat3> points;
    std::vector<float> lengths;
  };

  std::unordered_set<uint64_t> specialLaneGroups;
  std::unordered_set<uint64_t> suppressedLaneGroups;
  std::unordered_set<uint64_t> excludedAreas;
  std::unordered_set<uint64_t> secondExcludedAreas;
  std::unordered_set<uint64_t> arrowAreas;
  std::unordered_map<uint64_t, uint64_t> areaMap;
  std::unordered_map<uint64_t, std::vector<size_t>> lookupIndex;
  std::unordered_map<uint64_t, HeightProfile> heightProfiles;
  std::unordered_map<uint64_t, const veld::lnds::LaneLowLevelRoad*> lowLevelRoads;
  std::unordered_map<uint64_t, float> laneWidths;
  std::unordered_map<uint64_t, int32_t> levelMap;
  std::unordered_set<uint64_t> markedGroups;
  std::unordered_set<uint64_t> forcedLinks;
  // The ends and the starts of the tile's raised bands (creator-local
  // metres, with their element records), for the link slots of full mode.
  std::vector<LaneKdItem> bandEnds;
  std::vector<LaneKdItem> bandStarts;
  // The gap ranges (length fractions) of the rail sweep under way, where
  // the lit profile builder hides the rail.
  std::vector<std::pair<float, float>> gapRanges;
  // Whether value profile elements carry their length channel.
  bool lengthSwitch = false;
  // Link id (without the direction bit) to the end points of its low-level
  // roads' end segments: the first and the last point of each road of at
  // least two points, in creator-local metres.
  std::unordered_map<uint64_t, std::vector<veld::lnds::LaneVec3d>> endSegments;

  // The profile of a link id or of its direction twin; null when neither
  // has one.
  const HeightProfile* FindProfile(uint64_t linkId) const;
  // The lane width of a link (by its id without the direction bit): its
  // low-level road's width, else the default.
  float LaneWidth(uint64_t linkId) const;
};

// The sizes an element submission starts from.
struct LaneSubmitMark {
  size_t vertexBytes = 0;
  size_t indexBytes = 0;
  size_t elements = 0;
};

class LRHDCreator {
 public:
  // `lit`: the framework's lit switch (boolean state 66); `memory`: the
  // element statistics that every submission adds to and that Create
  // prints (none: off).
  LRHDCreator(vitrel::Framework* framework, bool lit, LRHDCreateElementMemory* memory = nullptr);
  virtual ~LRHDCreator();
  LRHDCreator(const LRHDCreator&) = delete;
  LRHDCreator& operator=(const LRHDCreator&) = delete;

  // Builds `tile` into `resource`; false when either is null. The grid
  // bounds are the integer world rectangle of the grid key, the render mode
  // the grid's (15 or 31).
  virtual bool Create(veld::lnds::LndsTile* tile, CZvLRBaseResource* resource, const LaneRecti& bounds,
                      uint32_t renderMode);
  // The two appends through which every element is stored: positions are
  // converted to tile-relative world units in place; null for fewer than 3
  // vertices, a non-finite position, or a block that cannot grow (nothing
  // is changed then). `flag2` multiplies u and v by the converted x and y.
  virtual LaneElementRecord* PlainAppend(LaneFloat3* positions, LaneFloat4* textures, int32_t vertexCount,
                                         const uint32_t* indexes, int32_t indexCount, bool flag2);
  virtual LaneElementRecord* LitAppend(LaneFloat3* positions, LaneFloat4* textures, LaneFloat3* normals,
                                       int32_t vertexCount, const uint32_t* indexes, int32_t indexCount, bool flag2,
                                       const LaneFloat3* extra, int32_t extraCount);

  // Element submission (see the file comment).
  LaneElementRecord* SubmitElement(LaneFloat3* positions, LaneFloat4* textures, LaneFloat3* normals,
                                   int32_t vertexCount, const uint32_t* indexes, int32_t indexCount, uint32_t& mainKey,
                                   uint32_t& subKey, uint32_t elementType, bool flag1, bool flag2, uint64_t id,
                                   const LaneElementStateEntry* state, const LaneFloat3* extra, int32_t extraCount,
                                   bool litOverride);
  LaneElementRecord* SubmitPlainElement(LaneFloat3* positions, LaneFloat4* textures, int32_t vertexCount,
                                        const uint32_t* indexes, int32_t indexCount, uint32_t& mainKey,
                                        uint32_t& subKey, uint32_t elementType, bool flag1, bool flag2, uint64_t id,
                                        const LaneElementStateEntry* state);
  LaneElementRecord* SubmitProfiledElement(LaneFloat3* positions, LaneFloat4* textures, int32_t vertexCount,
                                           const uint32_t* indexes, int32_t indexCount, uint32_t& mainKey,
                                           uint32_t& subKey, uint32_t elementType, bool flag1, bool flag2, uint64_t id,
                                           const LaneElementStateEntry* state);
  LaneElementRecord* SubmitLitElement(LaneFloat3* positions, LaneFloat4* textures, LaneFloat3* normals,
                                      int32_t vertexCount, const uint32_t* indexes, int32_t indexCount,
                                      uint32_t& mainKey, uint32_t& subKey, uint32_t elementType, bool flag1, bool flag2,
                                      uint64_t id, const LaneElementStateEntry* state, const LaneFloat3* extra,
                                      int32_t extraCount);

  // The per-vertex values: the next submission of an element of as many
  // vertices as there are pending values takes them.
  LaneVertexValues& Values() { return m_values; }
  void ApplyElementState(LaneElementRecord* record) const;

  // A block of `size` bytes holding the `used` bytes of `block` (freed);
  // `block` itself when `size` is not above `used`.
  static void* GrowBlock(void* block, size_t used, size_t size, bool zeroed);
  // Negates the y of every normal; false (nothing changed) below 3.
  static bool FlipNormalY(LaneFloat3* normals, int32_t count);
  // Longitude, latitude and height to builder metres in place; `decoded`
  // reads the height coding. False for null points.
  bool GeoToLocal(veld::lnds::LaneVec3d* points, size_t count, bool decoded) const;
  // The memory-warning flag of the lane scene's state (false without one).
  bool IsMemoryWarning() const;
  // Whether the points come closer (by |dx| + |dy|) to the start of the
  // link's height profile than to its end: the area's link is its owning
  // id group, the arrow's its id; the area and arrow forms need 3 points.
  // False without a profile for the link or its direction twin.
  bool IsNearProfileStart(const veld::lnds::LaneRoadArea& area) const;
  bool IsNearProfileStart(const veld::lnds::LaneMarkingArrow& arrow) const;
  bool IsNearProfileStart(uint64_t linkId, double x, double y) const;
  // The profile values at the first and last point, from the profile of
  // `linkId` (else of the current element's link twin); {3, 0, 1} without
  // points or a profile.
  LaneProfileRange ProfileValueRange(const LaneFloat3* points, size_t count, uint64_t linkId) const;

  // The style test of a key; see StyleValues for the level-17 values.
  bool IsStyleDrawn(uint32_t mainKey, uint32_t subKey, bool force) const;
  bool StyleValues(uint32_t mainKey, uint32_t subKey, float* first, float* second) const;
  // The first style entry of the key when it has a level-20 record.
  const LaneStyleEntry* FindStyleEntry(uint32_t mainKey, uint32_t subKey) const;
  // Builder metres to world units (column, row, height), tile independent.
  void LocalToWorld(double x, double y, double z, double* outX, double* outY, double* outZ) const;
  // The id group owning `id` (without the direction bit); 0 for none.
  uint64_t AreaGroupOf(uint64_t id) const;
  float KeyLayer(uint32_t mainKey, float* first, float* second) const;
  const LaneProfile& ProfileAt(size_t number) const;
  static bool HasZeroCode(const uint8_t* codes, size_t count);
  // Whether a boundary of the group carries marking code 236 on main key
  // 71017 or 71012.
  static bool HasCode236(const veld::lnds::LaneGroup& group);

  // What the creators read and change.
  LaneBuildTables& Tables() { return m_tables; }
  LaneCurrentElement& CurrentElement() { return m_current; }
  CZvLRBaseResource* Resource() const { return m_resource; }
  vitrel::Framework* Framework() const { return m_framework; }
  const LaneRenderTunables& Tunables() const { return m_tunables; }
  const LanePerfSwitches& Switches() const { return m_switches; }
  // The framework's lit switch as given at construction.
  bool IsLit() const { return m_lit; }
  uint32_t RenderMode() const { return m_renderMode; }
  int32_t GridType() const { return m_gridType; }
  bool IsLaneGroupPass() const { return m_laneGroupPass; }
  uint8_t BandSwitch() const { return m_bandSwitch; }
  void SetMarked(bool marked) { m_marked = marked; }
  // Road id to width flag, filled by the low-level road creator.
  std::map<uint64_t, uint8_t>& LowLevelWidths() { return _lowLevelWidth; }
  // The tile bounds (world units) and height range of the build.
  const double* TileBounds() const { return m_tileBounds; }
  const float* HeightRange() const { return m_heightRange; }
  // The element table of the build under way.
  const std::vector<LaneElementRecord>& Records() const { return m_records; }
  void SetCreatorTable(const LaneCreatorTable* table) { m_creators = table; }

 private:
  bool NearProfileStart(uint64_t linkId, const veld::lnds::LaneVec3d* points, size_t count) const;
  bool ConvertPositions(LaneElementGeometry* box, LaneFloat3* points, int32_t count, bool twoPoints) const;
  LaneElementRecord* NewRecord(size_t growBy);
  // Submission steps 6 to 10 shared by the forms.
  void FinishSubmission(LaneElementRecord* record, uint32_t mainKey, uint32_t subKey, uint32_t elementType, uint64_t id,
                        const LaneElementStateEntry* state);
  // Registers the element with the resource and adds it to the element
  // statistics (sizes since `mark`).
  void RegisterSubmission(LaneElementRecord* record, uint32_t mainKey, uint32_t subKey, const LaneSubmitMark& mark);
  void ProfileValues(const LaneFloat3* positions, int32_t vertexCount);
  void Setup(veld::lnds::LndsTile& tile, const LaneRecti& bounds);
  void PrepareLaneGroups(veld::lnds::LndsTile& tile);
  void PrepareGeometry(veld::lnds::LndsTile& tile);
  void ConvertList(veld::lnds::LaneGeometry& geometry, bool decoded);
  void RunCreators(veld::lnds::LndsTile& tile);
  void Run(LaneCreatorKind kind, veld::lnds::LndsTile& tile);
  void ApplyTextureLayers();
  void RewriteKeysByType();
  void HandOver();
  void LinkPass(veld::lnds::LndsTile& tile);

  vitrel::Framework* m_framework;
  bool m_lit;
  LRHDCreateElementMemory* m_memory;
  const LaneCreatorTable* m_creators;
  CZvLRBaseResource* m_resource = nullptr;
  uint32_t m_renderMode = 0;
  int32_t m_gridType = kLaneGridTypeMain;
  int64_t m_origin[2] = {0, 0};
  double m_originMetres[2] = {0.0, 0.0};
  double m_tileBounds[4] = {0.0, 0.0, 0.0, 0.0};
  float m_heightRange[2] = {0.0f, 0.0f};
  bool m_hasSceneRecord = false;
  std::vector<LaneStyleEntry> m_styles;
  std::unordered_map<uint64_t, size_t> m_styleIndex;
  LanePerfSwitches m_switches;
  bool m_lowWalls = true;
  LaneRenderTunables m_tunables;
  std::vector<LaneProfile> m_profiles;
  LaneBuildTables m_tables;
  LaneCurrentElement m_current;
  // The sizes the submission under way started from.
  LaneSubmitMark m_mark;
  bool m_laneGroupPass = false;
  bool m_marked = false;
  uint8_t m_bandSwitch = 1;
  std::map<uint64_t, uint8_t> _lowLevelWidth;
  LaneBlock m_vertexBytes;
  LaneBlock m_indexBytes;
  LaneVertexValues m_values;
  std::vector<LaneElementRecord> m_records;
};

// Full mode: sorts the build's band ends and starts into the resource's
// two trees, and gives every element state whose start meets a band's end
// (or whose end meets a band's start) that band's element in its first (or
// second) link slot.
void LaneLinkSlots(CZvLRBaseResource& resource, LaneBuildTables& built);

// Builder metres of a build whose origin is `originMetres` (Web Mercator
// metres) to longitude, latitude (degrees) and height.
void LaneLocalToGeo(const double originMetres[2], double x, double y, double z, double* longitude, double* latitude,
                    double* height);

}  // namespace lane
