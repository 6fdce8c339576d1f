// The body of the lane style painter (lane_style_painter.h): it reads the
// lane scene that holds it.
#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <memory>

#include "map_base/common/common_scene.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/framework_resources.h"
#include "map_base/core/style/style_kinds.h"
#include "map_lane/render/lane_style_keys.h"
#include "map_lane/render/lane_style_painter.h"
#include "map_lane/render/scene/lane_render_log.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/service/lane_service_log.h"
#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"
#include "render/math/color.h"
#include "render/resources/texture_resource.h"
#include "render/system/texture.h"

namespace lane {
namespace {

constexpr char kPainterStyleColorTag[] = "styleColorAndFlag";
constexpr char kPainterTmcColorTag[] = "TMCColor ERROR";
constexpr char kPainterCarNotToCoverTag[] = "CarNotToCover";
// The painter's error lines carry no group bits.
constexpr vitrel::LogChannel kPainterChannel = {0, kLaneServiceLogModule, 256};

// Blocks built from a table set that several painters are given (the
// built-in lane style's, shared by the lane scenes of every view) at one
// grade and colour slot layout, from a painter that carried nothing over:
// each such build gives the same block, so the painters share the first
// one while any of them holds it. Looked up on style rebuilds only.
struct SharedStyleBuild {
  // Weak, so the list keeps neither the tables nor the block alive; an entry counts only while
  // both still exist.
  std::weak_ptr<const LaneStyleRecordTables> tables;
  // Compared by address, so a layout object has to stay in place while a build refers to it.
  const LRColorSlotLayout* layout = nullptr;
  uint8_t grade = 0;
  std::weak_ptr<const LRStyleBlock> block;
  // These two results lie outside the block, so they are kept here for a painter that takes the
  // block without building it.
  bool hasTmcColors = false;
  float minMarkingLevel = kLaneDefaultMinMarkingLevel;
};

// Guards the list of SharedStyleBuilds; every read and change of the list happens under it.
qtk::Mutex& SharedStyleBuildLock() {
  static qtk::Mutex* lock = new qtk::Mutex();  // lives with the process
  return *lock;
}

std::vector<SharedStyleBuild>& SharedStyleBuilds() {
  static std::vector<SharedStyleBuild>* builds = new std::vector<SharedStyleBuild>();  // lives with the process
  return *builds;
}

// The shared build of (tables, layout, grade) that some painter still
// holds, else null; drops the builds nobody holds any more.
const SharedStyleBuild* FindSharedStyleBuild(const std::shared_ptr<const LaneStyleRecordTables>& tables,
                                             const LRColorSlotLayout* layout, uint8_t grade,
                                             std::shared_ptr<const LRStyleBlock>* block) {
  // The caller must hold SharedStyleBuildLock, and use the returned pointer only under it: it
  // points into the vector, which a later push_back or erase can move.
  std::vector<SharedStyleBuild>& builds = SharedStyleBuilds();
  builds.erase(std::remove_if(builds.begin(), builds.end(),
                              [](const SharedStyleBuild& b) { return b.block.expired() || b.tables.expired(); }),
               builds.end());
  for (const SharedStyleBuild& build : builds) {
    // Table sets match by identity, so another set with equal records counts as a different build.
    if (build.layout != layout || build.grade != grade || build.tables.lock() != tables) continue;
    *block = build.block.lock();
    // Painters let go of blocks without this lock, so a block can expire after the clean-up above.
    // Once locked, `block` keeps it alive for the caller.
    if (*block) return &build;
  }
  return nullptr;
}

LRColor4 PainterColor(uint32_t argb) {
  float c[4];
  veld::ColorARGBToVector4f(argb, c);
  return {c[0], c[1], c[2], c[3]};
}

// An error line to the engine log and the host's application log sink.
void PainterReport(const char* tag, const char* function, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;
void PainterReport(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVReport(kPainterChannel, tag, function, line, format, args);
  va_end(args);
}

// Updates one colour entry with a newly read colour.
void PainterTakeColor(LRStyleColor& color, uint32_t argb) {
  // `previous` has to take the old `current` before that is overwritten. Records A and then B on
  // one key leave previous = A, and current and target = B.
  color.target = PainterColor(argb);
  color.previous = color.current;
  color.current = color.target;
}

}  // namespace

// Spreads one style record over the level slots it covers. Entries are overwritten, so where
// records of one key overlap the last one added wins, and the order of the tables matters.
void AddColorAndGenElementFlag(std::map<LRStyleKey, LRStyleColor>& fillColors,
                               std::map<LRStyleKey, LRStyleColor>& secondColors, std::map<LRStyleKey, bool>& boolFlags,
                               std::map<LRStyleKey, LRLightWeightReflectionParam>& reflectionParams,
                               uint32_t* tmcPacked, std::map<LRStyleKey, float>& gradeFlags, int32_t mainKey,
                               int32_t subKey, const maco::CMapLaneRenderStyle* style, uint8_t grade) {
  if (style == nullptr) return;
  // Only the upper end of subKey is tested here; the traffic colour branch tests the lower end
  // itself before it indexes the array.
  if (mainKey < kLaneStyleMainKeyFirst || mainKey > kLaneStyleMainKeyLast || subKey > kLaneStyleSubKeyMax) return;
  const int32_t colorIndex = LaneStyleColorIndex(mainKey, subKey);
  if (colorIndex >= 0 && colorIndex <= kLaneStyleColorIndexMax) {
    for (int32_t level = style->GetMinLevel(); level <= style->GetMaxLevel(); ++level) {
      const int32_t slot = level - kLaneStyleFirstLevel;
      // Levels without a slot are passed over one by one, so a record that reaches beyond the
      // range still fills the slots inside it.
      if (slot < 0 || slot >= kLaneStyleLevelSlots) continue;
      const LRStyleKey key{slot, colorIndex};
      LRLightWeightReflectionParam& reflection = reflectionParams[key];
      // One switch at 0 is enough to turn the reflection off; the parameters are stored either
      // way.
      reflection.enabled =
          style->reflectionSwitches[0] != 0 && style->reflectionSwitches[1] != 0 && style->reflectionSwitches[2] != 0;
      reflection.param0 = style->reflection[0];
      reflection.param1 = style->reflection[1];
      reflection.param2 = style->reflection[2];
      boolFlags[key] = style->flag != 0;
      PainterTakeColor(fillColors[key], style->firstColor());
      PainterTakeColor(secondColors[key], style->secondColor());
      // With a scene grade of 2, a record of grade 1 gets 0 and one of grade 2 gets 1.
      gradeFlags[key] = style->grade < grade ? 0.0f : 1.0f;
    }
  }
  // Traffic colours have no level: each sub key has one packed colour, taken from its last record
  // whatever levels that covers.
  if (mainKey == kLaneStyleTmcMainKey) {
    if (subKey < 0 || subKey >= kLaneTmcColorCount) {
      LANE_RENDER_LOG(kPainterTmcColorTag, "%d %d", mainKey, subKey);
    } else if (tmcPacked != nullptr) {
      tmcPacked[subKey] = style->firstColor();
    }
  }
}

CZvLRResourceBasePainter::~CZvLRResourceBasePainter() = default;

// Cuts the zoom to a whole level, so 17.9 counts as 17. The result has no upper limit, so code
// that indexes an array with it must clamp it first. userParameter must not be null; the callers
// in this class test it before.
int32_t CZvLRResourceBasePainter::LevelSlot(const CoreUserParameter* userParameter) {
  const int32_t level = static_cast<int32_t>(userParameter->GetCameraZoom());
  return level <= kLaneStyleFirstLevel ? 0 : level - kLaneStyleFirstLevel;
}

std::vector<LaneStyleEntry> LaneStyleEntriesOf(const std::vector<LaneStyleRecordTableRef>& tables) {
  std::vector<LaneStyleEntry> entries;
  // Holds indices and not pointers, because push_back can move the entries.
  std::map<std::pair<int32_t, int32_t>, size_t> positions;
  for (const LaneStyleRecordTableRef& ref : tables) {
    // Negative keys are left out, as the entry stores them unsigned and they would turn into huge
    // numbers.
    if (ref.type != maco::kStyleKindLaneRender || !ref.table || ref.mainKey < 0 || ref.subKey < 0) continue;
    maco::StyleRecordTable* table = ref.table.Get();
    const int32_t count = table->GetRecordCount();
    for (int32_t j = 0; j < count; ++j) {
      const auto* style = dynamic_cast<const maco::CMapLaneRenderStyle*>(table->GetRecordList(j));
      if (style == nullptr) continue;
      // The entry is made at the first lane record of a key, so a table without such records adds
      // none, and several tables of one key share one entry.
      auto found = positions.find({ref.mainKey, ref.subKey});
      if (found == positions.end()) {
        LaneStyleEntry entry;
        entry.mainKey = static_cast<uint32_t>(ref.mainKey);
        entry.subKey = static_cast<uint32_t>(ref.subKey);
        entries.push_back(entry);
        found = positions.emplace(std::make_pair(ref.mainKey, ref.subKey), entries.size() - 1).first;
      }
      LaneStyleEntry& entry = entries[found->second];
      // If the record lies wholly outside the slot range, `from` exceeds `to` and the loop marks
      // nothing, but the entry stays. On levels covered twice the later grade wins.
      const int32_t from = std::max<int32_t>(style->GetMinLevel(), kLaneStyleFirstLevel);
      const int32_t to = std::min<int32_t>(style->GetMaxLevel(), kLaneStyleLastLevel);
      for (int32_t level = from; level <= to; ++level) {
        entry.level(level).present = true;
        entry.level(level).grade = style->grade;
      }
    }
  }
  return entries;
}

// Prepares the new block aside and publishes it as a whole, so that a snapshot shows either the
// old style or the new one. There are three ways through: carry the old tables over, take a block
// that another painter built, or build from the records.
void CZvLRResourceBasePainter::InitStyleColorAndFlag(CoreUserParameter* userParameter, float& minMarkingLevel) {
  // The colour tables start empty; the flags of earlier styles carry over.
  // Without a style the level tables, the texture levels and the traffic
  // colours stay as they were; with one they are rebuilt below (the
  // textures from this style alone, so that a key or level the style no
  // longer has keeps no texture of an earlier one).
  std::shared_ptr<LRStyleBlock> next = std::make_shared<LRStyleBlock>();
  next->updateCounter = m_block->updateCounter;
  next->boolFlags = m_block->boolFlags;
  CZvLaneRenderScene* scene = GetStyleScene(userParameter);
  // The shared pointer is held to the end of the method, so the record tables stay alive during
  // the build even if the scene changes to another set.
  const std::shared_ptr<const LaneStyleRecordTables> tableSet =
      scene != nullptr ? scene->GetStyleRecordTableSet() : nullptr;
  const LaneStyleRecordTables empty;
  const LaneStyleRecordTables& tables = tableSet ? *tableSet : empty;
  if (scene == nullptr || tables.empty()) {
    next->levelTables = m_block->levelTables;
    next->styleLevels = m_block->styleLevels;
    next->tmcColors = m_block->tmcColors;
    // A scene without tables resets the derived values; without a scene even minMarkingLevel keeps
    // what the caller passed in.
    if (scene != nullptr) {
      m_hasTmcColors = false;
      minMarkingLevel = kLaneDefaultMinMarkingLevel;
      next->updateCounter = 0;
    }
    Publish(std::move(next));
    return;
  }
  const uint8_t grade = scene->GetPerfGrade();
  const LRColorSlotLayout* layout = &GetColorSlotLayout();
  // A painter that carries no flags over builds what another painter built
  // from the same tables: it takes that block instead of a copy of its own.
  // So does a painter holding that block already (its flags are the ones
  // the build sets again).
  const bool fresh = m_block->boolFlags.empty() && m_block->updateCounter == 0;
  {
    qtk::AutoLock lock(SharedStyleBuildLock());
    std::shared_ptr<const LRStyleBlock> shared;
    const SharedStyleBuild* build = FindSharedStyleBuild(tableSet, layout, grade, &shared);
    // A painter with flags from another style has to build for itself, since its block also holds
    // those older flags and so differs from the shared one.
    if (build != nullptr && (fresh || shared == m_block)) {
      m_hasTmcColors = build->hasTmcColors;
      minMarkingLevel = build->minMarkingLevel;
      Publish(std::move(shared));
      return;
    }
  }
  // The lock is not held from here on, so two painters may build the same block at once. Both
  // builds are then listed, and later look-ups take the first one that is still held.
  m_hasTmcColors = false;
  minMarkingLevel = kLaneDefaultMinMarkingLevel;
  // Sub keys without a record stay at packed 0 and are converted like the others below.
  uint32_t tmcPacked[kLaneTmcColorCount] = {};
  LANE_RENDER_LOG(kPainterStyleColorTag, "update");
  for (const LaneStyleRecordTableRef& ref : tables) {
    if (ref.type != maco::kStyleKindLaneRender || !ref.table) continue;
    maco::StyleRecordTable* table = ref.table.Get();
    const int32_t count = table->GetRecordCount();
    for (int32_t j = 0; j < count; ++j) {
      const auto* style = dynamic_cast<const maco::CMapLaneRenderStyle*>(table->GetRecordList(j));
      if (style == nullptr) continue;
      AddColorAndGenElementFlag(next->fillColors, next->secondColors, next->boolFlags, next->reflectionParams,
                                tmcPacked, next->gradeFlags, ref.mainKey, ref.subKey, style, grade);
      if (ref.mainKey == kLaneStyleTmcMainKey) m_hasTmcColors = true;
      if (ref.mainKey >= 0 && ref.subKey >= 0) {
        AddStyleLevels(*next, *style, static_cast<uint32_t>(ref.mainKey), static_cast<uint32_t>(ref.subKey));
      }
      // Records can only lower the level from its default, and a minimum level of 0 or less is
      // ignored.
      if (ref.mainKey == kLaneStyleMarkingMainKey && ref.subKey == kLaneStyleMarkingSubKey &&
          style->GetMinLevel() > 0 && static_cast<float>(style->GetMinLevel()) < minMarkingLevel) {
        minMarkingLevel = static_cast<float>(style->GetMinLevel());
      }
    }
  }
  for (int32_t i = 0; i < kLaneTmcColorCount; ++i) next->tmcColors[i] = PainterColor(tmcPacked[i]);
  // Has to follow the loop over the records, because it copies the finished fill colours into the
  // tables.
  BuildLevelTables(*next);
  next->updateCounter = 0;
  // From here the block is const: other painters and snapshots may come to hold it, so later
  // changes go through a copy.
  std::shared_ptr<const LRStyleBlock> built = std::move(next);
  // Only a build without carried-over flags depends on nothing but tables, layout and grade, so
  // only that may be offered to others.
  if (fresh) {
    qtk::AutoLock lock(SharedStyleBuildLock());
    SharedStyleBuild build;
    build.tables = tableSet;
    build.layout = layout;
    build.grade = grade;
    build.block = built;
    build.hasTmcColors = m_hasTmcColors;
    build.minMarkingLevel = minMarkingLevel;
    SharedStyleBuilds().push_back(std::move(build));
  }
  Publish(std::move(built));
}

// m_block is used without a lock by the painter's other methods, so they must stay on the thread
// that publishes; m_published is the copy for everyone else. The block must not be null, as the
// readers dereference it untested.
void CZvLRResourceBasePainter::Publish(std::shared_ptr<const LRStyleBlock> block) {
  m_block = std::move(block);
  qtk::AutoLock lock(m_publishLock);
  m_published = m_block;
}

// The returned pointer keeps its block alive and unchanged, even after a newer one is published.
std::shared_ptr<const LRStyleBlock> CZvLRResourceBasePainter::StyleSnapshot() const {
  qtk::AutoLock lock(m_publishLock);
  return m_published;
}

// Changes a copy, since the current block may be shared with other painters and with snapshots.
// Afterwards the painter holds a block of its own, no longer the one in the shared list.
void CZvLRResourceBasePainter::EditStyleBlock(const std::function<void(LRStyleBlock&)>& edit) {
  std::shared_ptr<LRStyleBlock> next = std::make_shared<LRStyleBlock>(*m_block);
  if (edit) edit(*next);
  Publish(std::move(next));
}

// The key puts mainKey above the low 8 bits, so 3 and 7 give 775; it is unique only for sub keys
// below 256. GetStyleLevels must form it the same way.
void CZvLRResourceBasePainter::AddStyleLevels(LRStyleBlock& block, const maco::CMapLaneRenderStyle& style,
                                              uint32_t mainKey, uint32_t subKey) {
  const uint32_t key = (mainKey << 8) | subKey;
  auto found = block.styleLevels.find(key);
  if (found == block.styleLevels.end()) {
    LRStyleLevels levels;
    levels.mainKey = mainKey;
    levels.subKey = subKey;
    found = block.styleLevels.emplace(key, std::move(levels)).first;
  }
  for (int32_t level = style.GetMinLevel(); level <= style.GetMaxLevel(); ++level) {
    const int32_t slot = level - kLaneStyleFirstLevel;
    if (slot < 0 || slot >= kLaneStyleLevelSlots) continue;
    // A later record replaces the texture of an earlier one, also with an empty name, for which
    // GetStyleTextureKey then answers null.
    found->second.textures[static_cast<size_t>(slot)] = style.texture;
  }
}

// Turns the colours by key into one table per level slot and group, where each member's colour
// sits at the number the layout gives it.
void CZvLRResourceBasePainter::BuildLevelTables(LRStyleBlock& block) {
  for (auto& tables : block.levelTables) tables.clear();
  const LRColorSlotLayout& layout = GetColorSlotLayout();
  for (const auto& group : layout) {
    // Keeps the low byte as a signed number, so 200 becomes -56; groups with the same low byte
    // would share a table.
    const int8_t groupId = static_cast<int8_t>(group.first & 0xFF);
    for (int32_t slot = 0; slot < kLaneStyleLevelSlots; ++slot) {
      LRLevelColorTable& table = block.levelTables[static_cast<size_t>(slot)][groupId];
      for (const auto& member : group.second) {
        const int32_t n = member.second;
        // The number indexes fixed-size arrays, so members outside them are left out.
        if (n < 0 || n >= kLaneColorSlotCount) continue;
        const LRStyleKey key{slot, LaneStyleColorIndex(static_cast<int32_t>(member.first.first),
                                                       static_cast<int32_t>(member.first.second))};
        // A key without a record keeps a zero colour here; no empty entry
        // is made for it, so that colour look-ups still answer white.
        const auto color = block.fillColors.find(key);
        if (color != block.fillColors.end()) table.colors[static_cast<size_t>(n)] = color->second.target;
        // Set even for a key without a colour: the flag tells that the layout uses the slot, not
        // that a record exists. Slot 0 is flagged in every table.
        table.flags[static_cast<size_t>(n)] = 1.0f;
      }
      table.flags[0] = 1.0f;
    }
  }
  // Comes last because marking only touches tables that exist, and is repeated in each build
  // because the tables were just cleared.
  for (uint16_t sub : kLaneCarNotToCoverSubKeys) MarkCarNotToCover(block, kLaneStyleMarkingMainKey, sub);
}

// Copies the whole block on each call. The mark is lost at the next build from a style, which
// marks only kLaneCarNotToCoverSubKeys again.
void CZvLRResourceBasePainter::setCarNotToCover(uint32_t mainKey, uint16_t subKey) {
  EditStyleBlock([mainKey, subKey](LRStyleBlock& block) { MarkCarNotToCover(block, mainKey, subKey); });
}

void CZvLRResourceBasePainter::MarkCarNotToCover(LRStyleBlock& block, uint32_t mainKey, uint16_t subKey) {
  for (auto& tables : block.levelTables) {
    for (auto& entry : tables) {
      LRLevelColorTable& table = entry.second;
      const auto main = std::find(table.mainKeys.begin(), table.mainKeys.end(), mainKey);
      if (main == table.mainKeys.end()) continue;
      // The main key at index k owns the sub positions from k * kLaneSubPositionBlock up to the
      // next multiple, so index 2 owns the third block. The end is cut to the size of the array.
      const size_t k = static_cast<size_t>(main - table.mainKeys.begin());
      const size_t begin = k * kLaneSubPositionBlock;
      const size_t end = std::min(begin + kLaneSubPositionBlock, table.subPositions.size());
      for (size_t p = begin; p < end; ++p) {
        if (table.subPositions[p] != subKey) continue;
        // `overflags` runs parallel to `subPositions`; a position past its end is reported and not
        // written.
        if (p < table.overflags.size()) {
          table.overflags[p] = 1.0f;
        } else {
          PainterReport(kPainterCarNotToCoverTag, __func__, __LINE__, "error subPos=%d, overflagSz=%zu",
                        static_cast<int>(p), table.overflags.size());
        }
        // Only the first match in each table counts, whether it was marked or reported.
        break;
      }
    }
  }
}

// The pointer leads into the current block, so it must not be kept across a call that publishes
// another one.
const LRStyleLevels* CZvLRResourceBasePainter::GetStyleLevels(uint32_t mainKey, uint32_t subKey) const {
  const auto found = m_block->styleLevels.find((mainKey << 8) | subKey);
  return found != m_block->styleLevels.end() ? &found->second : nullptr;
}

LRColor4 CZvLRResourceBasePainter::GetStyleColor(uint32_t mainKey, uint32_t subKey,
                                                 const CoreUserParameter* userParameter) const {
  if (userParameter == nullptr) return kLaneWhite;
  if (mainKey < static_cast<uint32_t>(kLaneStyleMainKeyFirst) ||
      mainKey > static_cast<uint32_t>(kLaneStyleMainKeyLast) || subKey > static_cast<uint32_t>(kLaneStyleSubKeyMax)) {
    return kLaneWhite;
  }
  const LRStyleKey key{LevelSlot(userParameter),
                       LaneStyleColorIndex(static_cast<int32_t>(mainKey), static_cast<int32_t>(subKey))};
  // White answers a key without a colour and also a zoom beyond the last slot, since LevelSlot
  // sets no upper limit and no colours are stored there.
  const auto found = m_block->fillColors.find(key);
  return found != m_block->fillColors.end() ? found->second.target : kLaneWhite;
}

const maco::StyleTextureKey* CZvLRResourceBasePainter::GetStyleTextureKey(
    uint32_t mainKey, uint32_t subKey, const CoreUserParameter* userParameter) const {
  if (userParameter == nullptr) return nullptr;
  const LRStyleLevels* levels = GetStyleLevels(mainKey, subKey);
  if (levels == nullptr) return nullptr;
  // Clamped because it indexes an array: a zoom above the last level gets the texture of the last
  // slot.
  const int32_t slot = std::min(LevelSlot(userParameter), kLaneStyleLevelSlots - 1);
  const maco::StyleTextureKey& texture = levels->textures[static_cast<size_t>(slot)];
  return texture.name.empty() ? nullptr : &texture;
}

vitrel::SmartPtr<vitrel::TextureResource> CZvLRResourceBasePainter::GetStyleTexture(uint32_t mainKey, uint32_t subKey,
                                                                                    vitrel::Framework* framework) {
  if (framework == nullptr) return vitrel::SmartPtr<vitrel::TextureResource>();
  const maco::StyleTextureKey* key = GetStyleTextureKey(mainKey, subKey, maco::GetCoreUserParameter(framework));
  if (key == nullptr) return vitrel::SmartPtr<vitrel::TextureResource>();
  // Skips the cache on reading, so each call searches the framework's resources again.
  return LoadStyleTexture(*key, framework, false);
}

vitrel::SmartPtr<vitrel::TextureResource> CZvLRResourceBasePainter::LoadStyleTexture(const maco::StyleTextureKey& key,
                                                                                     vitrel::Framework* framework,
                                                                                     bool useCache) {
  if (useCache) {
    // The cache is asked before the other tests and by id alone, so a hit is returned even with a
    // null framework.
    const auto cached = m_textureCache.find(key.id);
    if (cached != m_textureCache.end()) return cached->second;
  }
  if (key.name.empty() || framework == nullptr) return vitrel::SmartPtr<vitrel::TextureResource>();
  vitrel::SmartPtr<vitrel::GraphicsResource> found =
      maco::FindResourceByType(framework, maco::kFrameworkResourceTexture, key);
  vitrel::SmartPtr<vitrel::TextureResource> texture(dynamic_cast<vitrel::TextureResource*>(found.Get()));
  // A resource with neither an image nor a texture counts as not found and is not cached, so a
  // later call tries again.
  if (!texture || (texture->GetImage() == nullptr && !texture->GetTexture())) {
    return vitrel::SmartPtr<vitrel::TextureResource>();
  }
  // emplace keeps an entry that exists, so after an uncached search the caller gets the new find
  // while the cache still holds the first one.
  m_textureCache.emplace(key.id, texture);
  return texture;
}

namespace {

// The colour slot layout of the lane style groups, made once a process:
// every lane scene's painter reads the same one.
const LRColorSlotLayout& LaneStyleGroupLayout() {
  // Made once, on first use, and never freed. The constant address is what lets painters of
  // different scenes match in the shared builds.
  static const LRColorSlotLayout* layout = [] {
    auto* made = new LRColorSlotLayout();  // lives with the process
    for (const auto& group : LRStyleGroupTable::Instance().GroupMembers()) {
      auto& slots = (*made)[group.first];
      for (const auto& member : group.second) {
        // The packed key has the main key in its upper 32 bits and the sub key in the lower 32:
        // 0x0000000300000007 becomes {3, 7}.
        slots[{static_cast<uint32_t>(member.first >> 32), static_cast<uint32_t>(member.first)}] = member.second;
      }
    }
    return made;
  }();
  return *layout;
}

}  // namespace

CZvLRResourcePainter::CZvLRResourcePainter(CZvLaneRenderScene* scene) : m_scene(scene) {}

const LRColorSlotLayout& CZvLRResourcePainter::GetColorSlotLayout() { return LaneStyleGroupLayout(); }

CZvLRResourcePainter::~CZvLRResourcePainter() = default;

// The scene is the one given at construction, whatever the parameter; if it is null,
// InitStyleColorAndFlag carries the old tables over.
CZvLaneRenderScene* CZvLRResourcePainter::GetStyleScene(CoreUserParameter* userParameter) {
  (void)userParameter;
  return m_scene;
}

}  // namespace lane
