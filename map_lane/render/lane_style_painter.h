// The lane style painter: turns the lane render records of the current map
// style into the tables the lane element creators and the lane overlays
// read: per style key and level slot a fill colour, a second colour, a
// reflection parameter set, a flag and a grade flag; per level slot and
// element group a 69-slot colour and flag table; per key the textures of
// the four level slots; and the 15 traffic colours. The lane scene rebuilds
// it on each style change (InitStyleColorAndFlag) and copies its style
// block into the lane layer. A rebuild makes a new block and publishes it
// whole: the geometry builders on worker threads read a snapshot
// (StyleSnapshot) that no rebuild changes, while the logic thread keeps
// rebuilding.
// The body reads the lane scene that holds it: lane_render_scene_style_painter.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "map_base/core/style/style_record_builders.h"
#include "map_lane/render/scene/lane_style_entries.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/resources/texture_resource.h"

class CoreUserParameter;

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace lane {

class CZvLaneRenderScene;
// One style record table of the current style as the lane scene lists it:
// its record type (5 for lane render records), its lane style key and the
// table.
struct LaneStyleRecordTableRef {
  int32_t type = 0;
  int32_t mainKey = 0;
  int32_t subKey = 0;
  vitrel::SmartPtr<maco::StyleRecordTable> table;
};
using LaneStyleRecordTables = std::vector<LaneStyleRecordTableRef>;

// Map levels 17 to 20 are the level slots 0 to 3.
constexpr int32_t kLaneStyleLevelSlots = kLaneStyleLevelCount;
// Colour index of a key: sub key * 11 + main key - 71023, kept when in 0-2804
// and the main key in 71012-71022.
constexpr int32_t kLaneStyleMainKeyFirst = 71012;
constexpr int32_t kLaneStyleMainKeyLast = 71022;
constexpr int32_t kLaneStyleMainKeySpan = 11;
constexpr int32_t kLaneStyleColorIndexOffset = 71023;
constexpr int32_t kLaneStyleColorIndexMax = 2804;
constexpr int32_t kLaneStyleSubKeyMax = 255;
// Traffic colours: the first colours of (71019, 0-14).
constexpr int32_t kLaneStyleTmcMainKey = 71019;
constexpr int32_t kLaneTmcColorCount = 15;
// The marking key whose lowest level lowers the marking level.
constexpr int32_t kLaneStyleMarkingMainKey = 71017;
constexpr int32_t kLaneStyleMarkingSubKey = 40;
constexpr float kLaneDefaultMinMarkingLevel = 20.0f;
constexpr uint8_t kLaneDefaultPerfGrade = 2;
// Level tables: 69 colour slots, the limit value and the sub-key block of
// a main key in the car-not-to-cover tables.
constexpr int32_t kLaneColorSlotCount = 69;
constexpr float kLaneLevelTableLimit = 23.0f;
constexpr size_t kLaneSubPositionBlock = 23;
// The sub keys of 71017 that the car must not cover, in marking order.
constexpr uint16_t kLaneCarNotToCoverSubKeys[] = {5, 17, 25, 22, 23};

// (level slot, colour index), ordered by slot, then index.
struct LRStyleKey {
  int32_t slot;
  int32_t colorIndex;
  bool operator<(const LRStyleKey& o) const { return slot < o.slot || (slot == o.slot && colorIndex < o.colorIndex); }
};

struct LRColor4 {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};
constexpr LRColor4 kLaneWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The colour in use, the one before the last update and the one just read.
struct LRStyleColor {
  LRColor4 current;
  LRColor4 previous;
  LRColor4 target;
};

struct LRLightWeightReflectionParam {
  bool enabled = false;
  float param0 = 0.0f, param1 = 0.0f, param2 = 0.0f;
};

// One level slot's table of an element group.
struct LRLevelColorTable {
  std::array<LRColor4, kLaneColorSlotCount> colors{};
  std::array<float, kLaneColorSlotCount> flags{};
  float limit = kLaneLevelTableLimit;
  // One per entry of subPositions: 1.0 where the car must not cover it.
  std::vector<float> overflags;
  std::vector<uint32_t> mainKeys;
  // kLaneSubPositionBlock sub keys per entry of mainKeys.
  std::vector<uint16_t> subPositions;
};

// The textures of a key per level slot (an empty name: none at that slot).
struct LRStyleLevels {
  uint32_t mainKey = 0;
  uint32_t subKey = 0;
  std::array<maco::StyleTextureKey, kLaneStyleLevelSlots> textures;
};

// What the scene copies into its lane layer after each update.
struct LRStyleBlock {
  uint32_t updateCounter = 0;
  std::map<LRStyleKey, LRStyleColor> fillColors;
  std::map<LRStyleKey, LRStyleColor> secondColors;
  std::map<LRStyleKey, bool> boolFlags;
  std::map<LRStyleKey, LRLightWeightReflectionParam> reflectionParams;
  std::map<LRStyleKey, float> gradeFlags;
  std::array<std::map<int8_t, LRLevelColorTable>, kLaneStyleLevelSlots> levelTables;
  std::map<uint32_t, LRStyleLevels> styleLevels;
  std::array<LRColor4, kLaneTmcColorCount> tmcColors{};
};

// The scene's two state blocks, of which the painter keeps copies.
struct LRSceneMarks {
  std::multimap<uint64_t, uint64_t> marks;
  uint64_t word = 0;
};
struct LRSceneRange {
  int32_t values[5] = {0, 0, 0, 0, 0};
};
struct LRSceneRanges {
  std::map<uint32_t, LRSceneRange> first;
  std::map<uint32_t, LRSceneRange> second;
  uint64_t word = 0;
};

// Element group key (its low byte is the group) -> (main key, sub key) ->
// colour slot 0-68.
using LRColorSlotLayout = std::map<int32_t, std::map<std::pair<uint32_t, uint32_t>, int32_t>>;

// The colour index of a key, or a value outside 0-2804.
inline int32_t LaneStyleColorIndex(int32_t mainKey, int32_t subKey) {
  return subKey * kLaneStyleMainKeySpan + mainKey - kLaneStyleColorIndexOffset;
}

// Adds one lane render record of (mainKey, subKey) to the key tables for
// each of its levels in 17-20: reflection, flag, both colours (target
// read, previous = old current, current = target) and the grade flag (0.0
// when the record's grade is below `grade`). A traffic key's first colour
// goes to tmcPacked[subKey] (sub keys of 15 or more are logged and
// ignored). Keys outside 71012-71022 or sub keys above 255: nothing.
void AddColorAndGenElementFlag(std::map<LRStyleKey, LRStyleColor>& fillColors,
                               std::map<LRStyleKey, LRStyleColor>& secondColors, std::map<LRStyleKey, bool>& boolFlags,
                               std::map<LRStyleKey, LRLightWeightReflectionParam>& reflectionParams,
                               uint32_t* tmcPacked, std::map<LRStyleKey, float>& gradeFlags, int32_t mainKey,
                               int32_t subKey, const maco::CMapLaneRenderStyle* style, uint8_t grade);

// The style entries the geometry builder tests styles with, from the lane
// render records of `tables`: per key (first seen first) each record's
// levels within 17-20 are present with the record's grade. The lane render
// record of the style file carries no field for the two values of a level,
// so they are 0 by the schema.
std::vector<LaneStyleEntry> LaneStyleEntriesOf(const std::vector<LaneStyleRecordTableRef>& tables);

class CZvLRResourceBasePainter : public vitrel::RefCounted {
 public:
  CZvLRResourceBasePainter() = default;
  ~CZvLRResourceBasePainter() override;
  CZvLRResourceBasePainter(const CZvLRResourceBasePainter&) = delete;
  CZvLRResourceBasePainter& operator=(const CZvLRResourceBasePainter&) = delete;

  // Rebuilds every table from the style tables of the scene that
  // GetStyleScene answers; `minMarkingLevel` becomes 20 or the lowest level
  // above 0 of a (71017, 40) record. Without a scene nothing changes; the
  // flags of keys the style no longer has stay.
  void InitStyleColorAndFlag(CoreUserParameter* userParameter, float& minMarkingLevel);
  // Sets the car-not-to-cover flag of the sub key in every level table
  // that lists it under the main key (and publishes the result).
  void setCarNotToCover(uint32_t mainKey, uint16_t subKey);

  // The look-ups below read the current block and belong to the logic
  // thread (the pointers they answer live until the next change).
  const LRStyleLevels* GetStyleLevels(uint32_t mainKey, uint32_t subKey) const;
  // The target fill colour of the key at the level of `userParameter`'s
  // camera; white without parameters, for keys outside the tables or
  // without an entry.
  LRColor4 GetStyleColor(uint32_t mainKey, uint32_t subKey, const CoreUserParameter* userParameter) const;
  // The texture key of the key at the camera's level (levels above 20 take
  // the level-20 texture); null without parameters, without an entry or
  // when that level has no texture.
  const maco::StyleTextureKey* GetStyleTextureKey(uint32_t mainKey, uint32_t subKey,
                                                  const CoreUserParameter* userParameter) const;
  // The texture of the key at the level of `framework`'s camera, looked up
  // afresh (no cache); null without framework, without a texture key or
  // while the view has no texture for it.
  vitrel::SmartPtr<vitrel::TextureResource> GetStyleTexture(uint32_t mainKey, uint32_t subKey,
                                                            vitrel::Framework* framework);
  // The texture named by `key` from the framework's resource service. With
  // `useCache` a texture found earlier under the key's id is answered
  // without asking; a texture found (one that has its image or its GPU
  // texture) is kept under the id unless one is kept there already. Null
  // for an empty name, no framework, no service or no such texture, and
  // while the texture has neither image nor GPU texture yet.
  vitrel::SmartPtr<vitrel::TextureResource> LoadStyleTexture(const maco::StyleTextureKey& key,
                                                             vitrel::Framework* framework, bool useCache);
  size_t GetTextureCacheSize() const { return m_textureCache.size(); }

  void SetSceneMarks(const LRSceneMarks& marks) { m_sceneMarks = marks; }
  void SetSceneRanges(const LRSceneRanges& ranges) { m_sceneRanges = ranges; }
  const LRSceneMarks& GetSceneMarks() const { return m_sceneMarks; }
  const LRSceneRanges& GetSceneRanges() const { return m_sceneRanges; }
  // The scene's per-frame hook; nothing to do.
  void OnViewUpdate(int32_t value) { (void)value; }

  // Logic thread: the current block.
  const LRStyleBlock& GetStyleBlock() const { return *m_block; }
  // Any thread: the last published block, unchanged by later rebuilds.
  std::shared_ptr<const LRStyleBlock> StyleSnapshot() const;
  // Changes a copy of the current block (the car-not-to-cover key lists of
  // the level tables are filled by their users) and publishes it.
  void EditStyleBlock(const std::function<void(LRStyleBlock&)>& edit);
  bool HasTmcColors() const { return m_hasTmcColors; }

  // The level slot of the camera's level: level - 17, 0 at or below 17.
  static int32_t LevelSlot(const CoreUserParameter* userParameter);

 protected:
  // The lane scene of the user parameters' style, or null.
  virtual CZvLaneRenderScene* GetStyleScene(CoreUserParameter* userParameter) = 0;
  virtual const LRColorSlotLayout& GetColorSlotLayout() = 0;

 private:
  static void AddStyleLevels(LRStyleBlock& block, const maco::CMapLaneRenderStyle& style, uint32_t mainKey,
                             uint32_t subKey);
  void BuildLevelTables(LRStyleBlock& block);
  static void MarkCarNotToCover(LRStyleBlock& block, uint32_t mainKey, uint16_t subKey);
  void Publish(std::shared_ptr<const LRStyleBlock> block);

  // Never changed in place once published (painters may share one).
  std::shared_ptr<const LRStyleBlock> m_block = std::make_shared<const LRStyleBlock>();
  mutable qtk::Mutex m_publishLock;
  std::shared_ptr<const LRStyleBlock> m_published = m_block;
  LRSceneMarks m_sceneMarks;
  LRSceneRanges m_sceneRanges;
  bool m_hasTmcColors = false;
  // Textures found by LoadStyleTexture, by texture key id (held, so that a
  // texture the view drops meanwhile stays valid for its users).
  std::map<uint32_t, vitrel::SmartPtr<vitrel::TextureResource>> m_textureCache;
};

// The painter of a lane scene: element groups are the lane style groups,
// each group's keys in member order on slots 0-68.
class CZvLRResourcePainter final : public CZvLRResourceBasePainter {
 public:
  explicit CZvLRResourcePainter(CZvLaneRenderScene* scene);
  ~CZvLRResourcePainter() override;

 protected:
  CZvLaneRenderScene* GetStyleScene(CoreUserParameter* userParameter) override;
  // One layout a process, of the lane style groups.
  const LRColorSlotLayout& GetColorSlotLayout() override;

 private:
  CZvLaneRenderScene* m_scene;  // owns the painter's holder; outlives it
};

}  // namespace lane
