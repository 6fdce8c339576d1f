/*
 * Runs the lane scene's frame and answers the operations the view sends it. A frame passes three
 * steps in order: OnPrepareCulling takes the show decision and empties the visible list, OnCulling
 * lets the source refill it, and OnStage1 applies a pending style. Style tables come in through
 * ApplyLaneStyleRecords, are swapped under m_mutex and raise m_styleDirty; OnStage1 lowers that
 * flag, derives the entries and, once a reader exists, rebuilds the painter and restyles the
 * cached grids. Cloud style readiness takes its own path, from a framework state to the lane event
 * bus.
 */
#include "map_lane/render/scene/lane_render_scene.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "map_base/common/common_scene.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_lane/render/draw/lane_layout_node.h"
#include "map_lane/render/grid/lane_data_source.h"
#include "map_lane/render/grid/lane_source_attr.h"
#include "map_lane/render/scene/lane_builtin_styles.h"
#include "map_lane/render/scene/lane_render_log.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "map_lane/service/lane_event_bus.h"
#include "map_lane/service/lane_service_adapter.h"
#include "render/base/class_registry.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace lane {

// Both style sets start as empty sets instead of null, because the getters and OnStage1
// dereference them without a test. The painter gets a plain pointer back to this scene.
CZvLaneRenderScene::CZvLaneRenderScene()
    : m_styleEntries(std::make_shared<const std::vector<LaneStyleEntry>>()),
      m_styleTables(std::make_shared<const LaneStyleRecordTables>()),
      m_perf(vitrel::MakeSmart<LRHDPerformanceControler>()) {
  SetId(kLaneSceneIdMain);
  m_painter = vitrel::MakeSmart<CZvLRResourcePainter>(this);
}

// The observer is bound to this object's address, so it has to go before the object does. The
// owner id is removed here only when OnShut has not already done it, which m_started tells.
CZvLaneRenderScene::~CZvLaneRenderScene() {
  LANE_RENDER_LOG(kLaneSceneTag, "~CZvLaneRenderScene");
  vitrel::Framework* framework = GetFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states != nullptr && m_observingCloudStyle) {
    states->RemoveObserver(vitrel::kStateTableBool, vitrel::kBoolStateCloudStyleReady,
                           vitrel::StateObserver::Bind(this, &CZvLaneRenderScene::OnCloudStyleState), this);
  }
  if (m_started && m_ownerId != 0) LaneAttachedScenes::remove(m_ownerId);
}

// The scene state is made before the scene manager is tested, the controller after it. A failed
// call can therefore leave m_controler null, which is why the other methods test it before use.
bool CZvLaneRenderScene::Initialize(vitrel::Framework* framework) {
  if (IsInitialized()) return true;
  m_state = vitrel::MakeSmart<CZvLaneRenderSceneState>();
  vitrel::Scene::Initialize(framework);
  if (framework == nullptr || framework->GetSceneManager() == nullptr) {
    LANE_RENDER_LOG(kLaneSceneCreateTag, "laneRenderScene create: show:false");
    return false;
  }
  m_controler = std::make_unique<CZvLaneRenderControler>(framework, this);
  // Until the view's style hands the scene its lane render records (the
  // lane style consumer of its id), the tables are the built-in lane
  // style's.
  if (GetStyleRecordTableSet()->empty()) ShareStyleRecordTables(BuiltInLaneStyleTables());
  m_styleDirty = true;
  SetInitialized(true);

  vitrel::StateMachine* states = framework->GetStateMachine();
  if (states != nullptr) {
    // The mask is shared with other content, so the lane bit is OR-ed into the current value;
    // writing the bit alone would drop the others.
    states->SetInt(vitrel::kIntStateContentMask, states->GetInt(vitrel::kIntStateContentMask) | kContentMaskLane);
  }
  m_state->m_bShow = false;
  // The low-level scene starts with both signs at 0 and so is not allowed to render until its
  // controller's decisions say otherwise.
  if (GetId() == kLaneSceneIdLowLevel) {
    m_state->setStates(kLaneSignAllowed, 0);
    m_state->setStates(kLaneSign0, 0);
  }
  LANE_RENDER_LOG(kLaneStyleTag, "laneRenderScene create: show:false");
  if (vitrel::RenderSystem* system = framework->GetRenderSystem()) {
    system->SetGraphTraceInfo(kLaneTraceId, kLaneTraceName);
  }
  // Without a state machine the scene still counts as initialized, but it observes no cloud style
  // state and _cloudStyleReady keeps its value.
  if (states == nullptr) return true;

  // The result is kept so that the destructor removes the observer only if it was really added.
  m_observingCloudStyle =
      states->AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateCloudStyleReady,
                          vitrel::StateObserver::Bind(this, &CZvLaneRenderScene::OnCloudStyleState), this);
  // Reads the state once by hand to pick up a value set before the observer existed. If the scene
  // already holds true, updateCloudStyleResState would return early on the equal value and publish
  // nothing, so the main scene publishes the event directly.
  const bool ready = states->GetBool(vitrel::kBoolStateCloudStyleReady);
  if (ready && _cloudStyleReady && GetId() == kLaneSceneIdMain) {
    LANE_RENDER_LOG(kLaneCloudResTag, "replay current OnStyleResourcePathStatusEvent");
    LaneEventBus::instance().publish(kLaneEventCloudStyleReady, &_cloudStyleReady);
  } else {
    updateCloudStyleResState(ready);
  }
  return true;
}

void CZvLaneRenderScene::OnCloudStyleState(bool* value) {
  if (value != nullptr) updateCloudStyleResState(*value);
}

void CZvLaneRenderScene::updateCloudStyleResState(const bool& isStyleReady) {
  vitrel::Framework* framework = GetFramework();
  if (framework == nullptr || framework->GetStateMachine() == nullptr) return;
  // Only a change goes further. The flag starts false, so a first report of false is silent, while
  // false, true, true publishes once.
  if (isStyleReady == _cloudStyleReady) return;
  LANE_RENDER_LOG(kLaneCloudResTag, "_cloudStyleReady = %d, isStyleReady = %d", _cloudStyleReady ? 1 : 0,
                  isStyleReady ? 1 : 0);
  _cloudStyleReady = isStyleReady;
  // Every lane scene keeps the flag, but only the main one publishes, so that one change does not
  // reach the bus once per scene.
  if (GetId() != kLaneSceneIdMain) return;
  LANE_RENDER_LOG(kLaneCloudResTag, "send OnStyleResourcePathStatusEvent");
  LaneEventBus::instance().publish(kLaneEventCloudStyleReady, &_cloudStyleReady);
}

// Gives the low-level scene true at once. For other scenes it publishes the view's style flag on
// every call, then answers true unless this is the main scene with the allowed sign set. That
// scene gets false until SetLaneStyleAnswer has been called, and afterwards the stored answer.
bool CZvLaneRenderScene::requireStyle() {
  if (GetId() == kLaneSceneIdLowLevel) return true;
  // The view's lane style flag, from its map-core user parameters.
  CoreUserParameter* user = maco::GetCoreUserParameter(GetFramework());
  const bool styleFlag = user != nullptr && user->GetViewTables().GetLaneStyleFlag();
  LaneEventBus::instance().publish(kLaneEventStyleAvailable, &styleFlag);
  if (!(IsStateSignSet(kLaneSignAllowed) && GetId() == kLaneSceneIdMain)) return true;
  if (!m_styleAnswered) return false;
  // m_styleRequested limits the count to one per answer: with an answer in place, three frames in
  // a row raise m_styleRequests by 1, and the next SetLaneStyleAnswer lets it rise again.
  if (!m_styleRequested) {
    LaneStyleRequest request;
    request.category = kLaneStyleCategory;
    request.styleFlag = styleFlag ? 1 : 0;
    LANE_RENDER_LOG(kLaneStyleTag, "requireStyle:%d", request.styleFlag);
    m_styleRequested = true;
    ++m_styleRequests;
  }
  return m_styleAnswer;
}

void CZvLaneRenderScene::SetLaneStyleAnswer(bool holdsLaneRecords) {
  m_styleAnswer = holdsLaneRecords;
  m_styleAnswered = true;
  m_styleRequested = false;
}

// Null is an ordinary result, both without a source and when the source has no table for the type,
// so callers test it.
maco::GridTable* CZvLaneRenderScene::GridCache(uint32_t dataType) const {
  maco::TileSource* source = GetSource();
  return source != nullptr ? source->GetGridTable(dataType) : nullptr;
}

void CZvLaneRenderScene::ClearVisibleGrids() {
  maco::TileSource* source = GetSource();
  maco::TileGroup* visible = source != nullptr ? source->GetVisibleGrids() : nullptr;
  if (visible != nullptr) visible->Clear();
}

void CZvLaneRenderScene::ClearGpuCache() {
  if (maco::GridTable* cache = GridCache(kLaneDataTypeMain)) {
    cache->Touch();
    cache->Clear();
  }
}

// The argument is untyped and the operation alone fixes its type: bool for the show and network
// states, int32_t for the status and the capacity, uint64_t for the grid key. A sender passing
// another type would have the wrong bytes read. Operations that need an argument ignore null.
void CZvLaneRenderScene::UpdateState(int32_t op, void* argument) {
  switch (op) {
    case kLaneOpShowState: {
      if (argument == nullptr || !m_state) return;
      m_state->m_bShow = *static_cast<const bool*>(argument);
      LANE_RENDER_LOG(kLaneShowStateTag, "m_bShow %d", m_state->m_bShow ? 1 : 0);
      // Hiding also clears the controller's memory of the last frame, so that a later show is
      // judged as starting from hidden.
      if (!m_state->m_bShow && m_controler) m_controler->m_bShowLaneRenderLast = false;
      // The hide hand-off needs the lane engine service's lane view object,
      // which no service of this library attaches to the scene yet.
      return;
    }
    case kLaneOpClearGpuCache:
      LANE_RENDER_LOG(kLaneGpuCacheTag, "SOP_OPERATE_CLEAR_GPU_CACHE");
      ClearGpuCache();
      return;
    case kLaneOpClearGpuCacheByStatus: {
      if (argument == nullptr) return;
      LANE_RENDER_LOG(kLaneGpuCacheTag, "SOP_OPERATE_CLEAR_GPU_CACHE_BY_STATUS");
      const int32_t status = *static_cast<const int32_t*>(argument);
      if (maco::GridTable* cache = GridCache(kLaneDataTypeMain)) {
        cache->RemoveIf([status](vitrel::ResourceNode* grid) {
          // A node that is not a CZvCommonGrid has no state to compare, so it stays in the cache.
          auto* common = dynamic_cast<CZvCommonGrid*>(grid);
          return common != nullptr && CommonFunc::IsStateAbove(common, status);
        });
      }
      return;
    }
    case kLaneOpDataUpdate: {
      if (argument == nullptr) return;
      const uint64_t key = *static_cast<const uint64_t*>(argument);
      // The key carries its own data type, which selects the table to search; the other operations
      // on the cache here work on the main type's table.
      maco::GridTable* cache = GridCache(static_cast<uint32_t>(maco::GridKeyDataType(key)));
      if (cache == nullptr) return;
      cache->RemoveIf([key](vitrel::ResourceNode* grid) {
        auto* common = dynamic_cast<CZvCommonGrid*>(grid);
        return common != nullptr && CommonFunc::IsEqualNoStyleKey(common, key);
      });
      return;
    }
    case kLaneOpResetVisibleGrid: {
      // isRetain starts true, and while it holds the operation only logs and the visible list is
      // kept. The full reset below clears the list whatever isRetain says.
      const bool retain = isRetain.load();
      LANE_RENDER_LOG(kLaneTilesTag, "SOP_OPERATE_RESET_VISIBLE_GRID guid %d, isRetain %d", GetId(), retain ? 1 : 0);
      if (!retain) {
        ClearVisibleGrids();
      }
      return;
    }
    case kLaneOpResetAll:
      LANE_RENDER_LOG(kLaneGpuCacheTag, "SOP_OPERATE_RESET_ALL");
      ClearVisibleGrids();
      ClearGpuCache();
      return;
    case kLaneOpStyleChanged:
      LANE_RENDER_LOG(kLaneStyleTag, "SOP_OPERATE_STYLE_CHANGED");
      // Called for its effects, the published flag and the request count; the answer is not needed
      // here.
      requireStyle();
      return;
    case kLaneOpSetCacheCountFactor: {
      if (argument == nullptr) return;
      LANE_RENDER_LOG(kLaneGpuCacheTag, "SOP_OPERATE_SET_CACHECOUNT_FACTOR");
      const int32_t factor = *static_cast<const int32_t*>(argument);
      maco::GridTable* cache = GridCache(kLaneDataTypeMain);
      // A negative factor is dropped because the cast to uint32_t would turn it into a huge
      // capacity: -1 would become 4294967295. Zero is passed on.
      if (cache != nullptr && factor >= 0) cache->SetCapacity(static_cast<uint32_t>(factor));
      return;
    }
    case kLaneOpNetworkState:
      if (argument != nullptr && m_controler) m_controler->UpdateNetWorkState(*static_cast<const bool*>(argument));
      return;
    case kLaneOpMemoryWarning:
      LANE_RENDER_LOG(kLaneMemoryTag, "SOP_OPERATE_PERFORMANCE_WARNING_MEMORY:true");
      if (m_state) m_state->SetMemoryWarning(true);
      return;
    default:
      return;
  }
}

// The m_started test makes repeated starts harmless: the owner id is added once and OnShut removes
// it once. The id must not change between the two, or the removal would name a different one.
void CZvLaneRenderScene::OnStart() {
  LANE_RENDER_LOG(kLaneSceneTag, "OnStart");
  if (m_started) return;
  m_started = true;
  if (m_ownerId != 0) LaneAttachedScenes::add(m_ownerId);
}

void CZvLaneRenderScene::OnShut() {
  LANE_RENDER_LOG(kLaneSceneTag, "OnShut");
  if (!m_started) return;
  m_started = false;
  if (m_ownerId != 0) LaneAttachedScenes::remove(m_ownerId);
}

// The decision is taken before the map-core step, and m_bShowNow then holds for the rest of the
// frame, until OnStage1 copies it to m_bShowLast.
void CZvLaneRenderScene::OnPrepareCulling(vitrel::VisitorParameter* param) {
  if (m_controler) m_bShowNow = m_controler->CheckFunc();
  // The source fills the list again while it culls.
  ClearVisibleGrids();
  // The painter's per-frame call waits for the lane style painter.
  maco::MapCoreScene::OnPrepareCulling(param);
}

void CZvLaneRenderScene::OnCulling(vitrel::VisitorParameter* param) {
  // The id must be set before the base class culls, since the source looks up its scene by it
  // during that step.
  if (maco::TileSource* source = GetSource()) source->SetId(GetId());
  maco::MapCoreScene::OnCulling(param);
}

void CZvLaneRenderScene::OnStage1(vitrel::VisitorParameter* param) {
  // The flag is taken before the tables are read, while ShareStyleRecordTables stores the tables
  // before raising it. A change that lands in between raises the flag again and is handled next
  // frame at the latest, so none is lost.
  const bool styleChanged = m_styleDirty.exchange(false);
  if (styleChanged) {
    // The builder's style test reads the same records; without records the
    // entries the scene has stay.
    const std::shared_ptr<const LaneStyleRecordTables> tables = GetStyleRecordTableSet();
    // Compares the pointers, not the contents: a scene on the shared built-in set can take the
    // ready-made shared entries, and any other set has its entries worked out anew.
    if (tables == BuiltInLaneStyleTables()) {
      ShareStyleEntries(BuiltInLaneStyleEntries());
    } else {
      std::vector<LaneStyleEntry> entries = LaneStyleEntriesOf(*tables);
      if (!entries.empty()) SetStyleEntries(std::move(entries));
    }
    m_painterDirty = true;
  }
  // The painter's tables are built once something reads them: the lane
  // layers, as soon as the source shows a lane grid (culling has just
  // filled the list, so the grid's first layout already has them, whether
  // the grid was made now or came from a cache), or the bus overlay. From
  // then on they follow every style change.
  const std::shared_ptr<ILaneOverlay> bus = m_overlays ? m_overlays->FindOverlay(kLanePathBusOverlayCode) : nullptr;
  // Once true, m_painterRead is not reset here, so a view whose lane grids leave the screen keeps
  // its painter up to date.
  if (!m_painterRead) {
    maco::TileSource* source = GetSource();
    const maco::TileGroup* visible = source != nullptr ? source->GetVisibleGrids() : nullptr;
    m_painterRead = bus || (visible != nullptr && visible->Count() > 0);
  }
  // Example: a style changes in frame 1 with no reader, so m_painterDirty stays true and nothing
  // is built. In frame 5 a grid shows and rebuilt becomes true while styleChanged is false, so the
  // overlay is not told of a new style.
  const bool rebuilt = m_painterDirty && m_painterRead;
  if (rebuilt) {
    m_painterDirty = false;
    float level = kLaneDefaultMinMarkingLevel;
    // The painter has to be rebuilt first, because both the layer's block and the restyled grids
    // take their style from it. The level is preset to the default, which stands if the painter
    // leaves it alone.
    m_painter->InitStyleColorAndFlag(maco::GetCoreUserParameter(GetFramework()), level);
    m_minMarkingLevel = level;
    CopyStyleBlockToLayer();
    RestyleCachedGrids(param);
  }
  // A build that only catches up with an earlier change (its first reader
  // came) hands the bus overlay nothing new: the overlay has its style
  // unless it still wants one, as with tables built at that change.
  ApplyOverlayStyle(bus, rebuilt && styleChanged);
  if (IsStateSignSet(kLaneSignAllowed) && GetId() == kLaneSceneIdMain) requireStyle();
  m_bShowLast = m_bShowNow;
}

void CZvLaneRenderScene::CopyStyleBlockToLayer() {
  if (!m_painter) return;
  vitrel::SmartPtr<maco::MapCoreLayer> layer = FindLayer(kLaneLayerFirstPass);
  auto* lanes = dynamic_cast<CZvLaneLayer*>(layer.Get());
  if (lanes != nullptr) lanes->SetStyleBlock(m_painter->StyleSnapshot());
}

// Works in two passes: it collects the grids of each distinct table, then applies the style to
// them. Returns how many grids were restyled; nodes of other classes are skipped and not counted.
size_t CZvLaneRenderScene::RestyleCachedGrids(vitrel::VisitorParameter* param) {
  vitrel::Framework* framework = GetFramework();
  if (framework == nullptr) return 0;
  // The lane data types may share one table; each table, and so each grid,
  // is restyled once, in the order of the types.
  std::vector<maco::GridTable*> tables;
  std::vector<vitrel::SmartPtr<vitrel::ResourceNode>> grids;
  for (const uint32_t type : kLaneDataTypes) {
    maco::GridTable* table = GridCache(type);
    if (table == nullptr || std::find(tables.begin(), tables.end(), table) != tables.end()) continue;
    tables.push_back(table);
    // The grids are styled outside the table's lock: a style application
    // may take locks of its own.
    table->FindIf([&grids](vitrel::ResourceNode* grid) {
      // Returning false for every grid makes the search run through the whole table. The smart
      // pointers keep a grid alive if the table drops it before the second pass.
      grids.emplace_back(grid);
      return false;
    });
  }
  const float zoom = maco::GetVisibleArea(param).styleZoom;
  size_t restyled = 0;
  for (const vitrel::SmartPtr<vitrel::ResourceNode>& node : grids) {
    auto* grid = dynamic_cast<CZvCommonGrid*>(node.Get());
    if (grid == nullptr) continue;
    maco::MapStyleParameter style;
    style.framework = framework;
    style.camera = framework->GetCamera();
    style.style_changed = true;
    style.zoom = zoom;
    CommonFunc::ApplyStyleData(grid, style);
    ++restyled;
  }
  return restyled;
}

// Does nothing on most quiet frames: it goes on only if the overlay wants a style or an earlier
// handing lacked a texture that the style names.
void CZvLaneRenderScene::ApplyOverlayStyle(const std::shared_ptr<ILaneOverlay>& bus, bool rebuilt) {
  if (!bus || !m_painter) return;
  const bool wanted = rebuilt || !bus->laneStyleApplied();
  if (!wanted && !m_busTexturePending) return;
  vitrel::Framework* framework = GetFramework();
  const CoreUserParameter* user = maco::GetCoreUserParameter(framework);
  const int32_t slot = user != nullptr ? CZvLRResourceBasePainter::LevelSlot(user) : -1;
  if (rebuilt || slot != m_busTextureSlot) {
    // Textures found for the old style or another level slot may no longer be the right ones, so
    // both are looked up again.
    for (auto& found : m_busTextures) found = nullptr;
    m_busTextureSlot = slot;
  }
  const uint32_t keys[2][2] = {{kLaneBusStyleMainKey, kLaneBusStyleSubKey},
                               {kLaneBusSecondMainKey, kLaneBusSecondSubKey}};
  vitrel::SmartPtr<vitrel::Texture> textures[2];
  bool pending = false;
  bool changed = false;
  for (size_t i = 0; i < 2; ++i) {
    const bool named = m_painter->GetStyleTextureKey(keys[i][0], keys[i][1], user) != nullptr;
    if (named && !m_busTextures[i]) m_busTextures[i] = m_painter->GetStyleTexture(keys[i][0], keys[i][1], framework);
    if (named && m_busTextures[i]) textures[i] = vitrel::LoadedTexture(m_busTextures[i]);
    // Example: the first texture is still loading, so the overlay gets null for it plus the
    // colour, and pending stays true. On later frames nothing is handed until the texture loads;
    // then it differs from m_busHanded, and the style is handed once more.
    if (named && !textures[i]) pending = true;
    if (static_cast<bool>(textures[i]) != m_busHanded[i]) changed = true;
  }
  m_busTexturePending = pending;
  if (!wanted && !changed) return;
  for (size_t i = 0; i < 2; ++i) m_busHanded[i] = static_cast<bool>(textures[i]);
  const LRColor4 colour = m_painter->GetStyleColor(kLaneBusStyleMainKey, kLaneBusStyleSubKey, user);
  bus->applyLaneStyle(textures[0].Get(), textures[1].Get(), LaneOverlayColor{colour.r, colour.g, colour.b, colour.a});
}

bool CZvLaneRenderScene::IsStateSignSet(int32_t sign) const { return m_state && m_state->IsSign(sign); }

bool CZvLaneRenderScene::IsMemoryWarning() const { return m_state && m_state->IsMemoryWarning(); }

void CZvLaneRenderScene::CopyTunables(LaneRenderTunables* out) const {
  if (out == nullptr) return;
  qtk::AutoLock lock(m_mutex);
  *out = m_tunables;
}

// Returns the switches by value, so a task thread works on its own copy after the lock is
// released.
LanePerfSwitches CZvLaneRenderScene::GetPerfSwitches() const {
  qtk::AutoLock lock(m_mutex);
  return m_perf->switches();
}

uint8_t CZvLaneRenderScene::GetPerfGrade() const {
  qtk::AutoLock lock(m_mutex);
  return m_perf->switches().grade();
}

void CZvLaneRenderScene::SetStyleRecordTables(std::vector<LaneStyleRecordTableRef> tables) {
  ShareStyleRecordTables(std::make_shared<const LaneStyleRecordTables>(std::move(tables)));
}

// Null becomes an empty set to keep the member non-null. The dirty flag is raised after the swap;
// raised earlier, OnStage1 could take it, read the old tables and miss the new ones.
void CZvLaneRenderScene::ShareStyleRecordTables(std::shared_ptr<const LaneStyleRecordTables> tables) {
  if (!tables) tables = std::make_shared<const LaneStyleRecordTables>();
  {
    qtk::AutoLock lock(m_mutex);
    m_styleTables = std::move(tables);
  }
  m_styleDirty = true;
}

// Copies the whole vector under the lock; GetStyleRecordTableSet copies just the pointer and suits
// callers that only read.
std::vector<LaneStyleRecordTableRef> CZvLaneRenderScene::GetStyleRecordTables() const {
  qtk::AutoLock lock(m_mutex);
  return *m_styleTables;
}

std::shared_ptr<const LaneStyleRecordTables> CZvLaneRenderScene::GetStyleRecordTableSet() const {
  qtk::AutoLock lock(m_mutex);
  return m_styleTables;
}

bool CZvLaneRenderScene::IsLowWalls() const {
  qtk::AutoLock lock(m_mutex);
  return m_lowWalls;
}

void CZvLaneRenderScene::SetStyleEntries(std::vector<LaneStyleEntry> entries) {
  ShareStyleEntries(std::make_shared<const std::vector<LaneStyleEntry>>(std::move(entries)));
}

// Unlike the table setter this raises no dirty flag, so the painter is not rebuilt. Entries set
// here last until a style change yields new ones in OnStage1.
void CZvLaneRenderScene::ShareStyleEntries(std::shared_ptr<const std::vector<LaneStyleEntry>> entries) {
  if (!entries) entries = std::make_shared<const std::vector<LaneStyleEntry>>();
  qtk::AutoLock lock(m_mutex);
  m_styleEntries = std::move(entries);
}

void CZvLaneRenderScene::CopyStyleEntries(std::vector<LaneStyleEntry>* out) const {
  if (out == nullptr) return;
  qtk::AutoLock lock(m_mutex);
  *out = *m_styleEntries;
}

// The caller's pointer keeps this set alive and unchanged even if a new one is swapped in while it
// reads.
std::shared_ptr<const std::vector<LaneStyleEntry>> CZvLaneRenderScene::GetStyleEntrySet() const {
  qtk::AutoLock lock(m_mutex);
  return m_styleEntries;
}

// Can be called from several places and threads: call_once lets one call register and makes the
// others wait for it. The creators run later, when the registry is asked for a class by name.
void RegisterLaneRenderClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    vitrel::ClassRegistry* registry = vitrel::ClassRegistry::Get();
    registry->RegisterLayoutNodeCreator(kLaneSceneClassName,
                                        []() -> vitrel::RefCounted* { return new CZvLaneRenderScene(); });
    registry->RegisterLayoutNodeCreator(kLaneSourceAttrClassName,
                                        []() -> vitrel::RefCounted* { return new CZvLaneRenderSourceAttr(); });
    registry->RegisterLayoutNodeCreator(kLaneSourceClassName,
                                        []() -> vitrel::RefCounted* { return new CZvLaneRenderDataSource(); });
  });
}

bool ApplyLaneStyleRecords(CZvLaneRenderScene* scene, const std::vector<vitrel::SmartPtr<maco::StyleRecord>>& records) {
  if (scene == nullptr) return false;
  LaneStyleRecordTables tables = LaneStyleRecordTablesOf(records);
  // The style's answer to the lane style request.
  scene->SetLaneStyleAnswer(!tables.empty());
  if (tables.empty()) {
    // Sharing the built-in set itself, not a copy, is what lets OnStage1 recognise it by pointer.
    scene->ShareStyleRecordTables(BuiltInLaneStyleTables());
    return true;
  }
  // The keys the style leaves out keep their built-in records, so that a
  // style naming only some lane keys still draws (and names) the rest.
  std::set<std::pair<int32_t, int32_t>> styled;
  for (const LaneStyleRecordTableRef& ref : tables) styled.emplace(ref.mainKey, ref.subKey);
  // Example: a style that names only (71014, 28) keeps its own table for that pair, the built-in
  // table of the same pair is skipped, and every other built-in table is appended. The style's
  // tables stay in front in their own order.
  for (const LaneStyleRecordTableRef& ref : *BuiltInLaneStyleTables()) {
    if (styled.count({ref.mainKey, ref.subKey}) == 0) tables.push_back(ref);
  }
  scene->SetStyleRecordTables(std::move(tables));
  return true;
}

}  // namespace lane
