/*
 * Measures, frame by frame, how long the visible map tiles take to become usable and then complete
 * after a reset, and turns the totals into one text record. Process drives it: a reset request
 * starts a round, CheckTileStatus polls the tile source and stamps each source's times, and a
 * finished round is folded into per-source totals. The source configs hold the current round,
 * while the maps keep totals across rounds, with key 0 for the summary. An upload sends the text,
 * empties the maps and sets m_reportSent, after which Process does no more measuring. Modes that
 * are not measured neither time tiles nor upload.
 */
#include "map_modules/framework/view/frame/show_map_statistics.h"

#include <stdio.h>

#include <algorithm>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/event_track_manager.h"
#include "qtk/clock.h"

namespace veld {

namespace {

constexpr char kShowMapTag[] = "maps";
// Key suffixes of the tile states 1, 4, 5, 7, 9, 13.
constexpr const char* kShowMapStateKeys[] = {"tdl", "tdn", "tl", "te", "td", "tsum"};
// The state 13 figure is not read from a tile's table; CompletedTileStatist computes it as the sum
// of the steps for states 5, 7 and 9.
constexpr int32_t kShowMapTailState = 13;
constexpr int32_t kShowMapLoadState = 5;
constexpr int32_t kShowMapStateA = 1;
constexpr int32_t kShowMapStateB = 4;
constexpr int32_t kShowMapStateC = 7;
constexpr int32_t kShowMapStateD = 9;
constexpr int32_t kShowMapMaxMeasuredMode = 3;
constexpr int32_t kShowMapUnmeasuredMode = 2;

// Mode 2 and modes above 3 are left out, so 0, 1 and 3 pass.
bool ShowMapUnmeasured(int32_t mode) { return mode > kShowMapMaxMeasuredMode || mode == kShowMapUnmeasuredMode; }

// Writes one "key:value&" item, so key "stdc" with 3 gives "stdc:3&". The trailing & stays on the
// last item as well.
void ShowMapAppend(std::string* out, const std::string& key, uint64_t value) {
  *out += key;
  *out += ':';
  *out += std::to_string(value);
  *out += '&';
}

}  // namespace

ShowMapStatistics::ShowMapStatistics(int32_t engineId, Clock clock) : m_engineId(engineId), m_clock(std::move(clock)) {
  const char* names[] = {"std", "road", "sat"};
  const int32_t types[] = {kShowMapSourceStd, kShowMapSourceRoad, kShowMapSourceSat};
  const int32_t scenes[] = {kShowMapSceneStd, kShowMapSceneRoad, kShowMapSceneSat};
  // The order is relied on elsewhere: CheckAllScreenNoData reads index 2 as the satellite source,
  // and GetShowMapStr lists the sources by index.
  for (int i = 0; i < 3; ++i) {
    m_sources[i].name = names[i];
    m_sources[i].included = true;
    m_sources[i].sourceType = types[i];
    m_sources[i].sceneGuid = scenes[i];
  }
  // The summary's sourceType stays 0, and that is its key in the total maps.
  m_summary.name = "src";
  clearMaps();
  // A tile source that reports no scene stands in until bind supplies one, so m_tiles can be used
  // without a null check.
  m_noTiles = ViewShowMapTiles(nullptr);
  m_tiles = m_noTiles.get();
  // The upload interval counts from construction, not from the first reset.
  m_lastUpload = now();
}

ShowMapStatistics::~ShowMapStatistics() = default;

void ShowMapStatistics::clearMaps() {
  m_atr.clear();
  m_atrn.clear();
  m_lod.clear();
  m_tileStates.clear();
  for (int32_t type : {0, kShowMapSourceStd, kShowMapSourceRoad, kShowMapSourceSat}) {
    // Indexing alone creates the zeroed entry. The report therefore finds a LOD entry for each
    // source and prints zeros even when no round has finished.
    m_atr[type];
    m_atrn[type];
    m_lod[type];
  }
  for (int32_t type : {kShowMapSourceStd, kShowMapSourceRoad, kShowMapSourceSat}) {
    for (int32_t state : kShowMapStates) m_tileStates[type][state];
  }
}

// Reads the mode and activity once as a baseline, so the first Process does not take the starting
// values for a change. Null tiles keep the current source. A raw pointer is not owned and must
// stay valid while it is bound.
void ShowMapStatistics::bind(IntState intState, ModeState modeState, IShowMapTiles* tiles) {
  m_intState = std::move(intState);
  m_modeState = std::move(modeState);
  if (tiles != nullptr) m_tiles = tiles;
  if (m_modeState) m_mode = m_modeState();
  if (m_intState) m_lastActivity = m_intState(kShowMapIntActivity);
}

void ShowMapStatistics::bind(IntState intState, ModeState modeState, std::unique_ptr<IShowMapTiles> tiles) {
  // Points m_tiles at the new object first; the move below may then destroy the previously owned
  // one without leaving m_tiles on it.
  bind(std::move(intState), std::move(modeState), tiles.get());
  if (tiles != nullptr) m_ownedTiles = std::move(tiles);
}

int64_t ShowMapStatistics::now() const { return m_clock ? m_clock() : qtk::WallClockMillis(); }

// One step per frame. The order of the checks matters: activity, switches, completion, upload
// interval, mode change, reset, then tile polling. Each early return leaves the later steps for
// another frame.
void ShowMapStatistics::Process() {
  // The activity state is watched once per frame.
  if (m_intState) {
    const int32_t activity = m_intState(kShowMapIntActivity);
    if (activity != m_lastActivity) {
      m_lastActivity = activity;
      OnResumePauseStateChange(activity);
    }
  }
  // Nothing clears m_reportSent again, so one successful upload ends the measuring for this
  // object.
  if ((!m_screenSwitch && !m_tileSwitch) || m_reportSent) return;
  const int32_t done = m_intState ? m_intState(kShowMapIntDone) : 0;
  if (done == 1) {
    // Drops the round in progress. The state is set afterwards because Reset itself sets it to
    // measuring.
    Reset(0);
    m_state = kShowMapCompleted;
    return;
  }
  const int64_t t = now();
  // Strictly greater: with the default interval 1800000 ms does not upload yet and 1800001 ms
  // does. The start time moves on even if the upload refuses the current mode, so the next try
  // comes a full interval later.
  if (t - m_lastUpload > GetMapFluencyStatisticsTimes().showMapMillis) {
    VELD_LOGI(kShowMapTag, "[this=%p]Over 30 minutes, UploadShowMapReport", static_cast<void*>(this));
    UploadShowMapReport();
    m_lastUpload = t;
    return;
  }
  const MapModeState mode = m_modeState ? m_modeState() : MapModeState();
  if (mode != m_mode) {
    if (ShowMapUnmeasured(mode.mapMode)) {
      VELD_LOGI(kShowMapTag, "[this=%p]MapMode Changed, UploadShowMapReport, oldMode=%d, newMode=%d",
                static_cast<void*>(this), m_mode.mapMode, mode.mapMode);
      // Must run before m_mode takes the new value: the upload tests and prints m_mode, and the
      // new mode would make it refuse. The idle state is set after it because the upload's Reset
      // leaves the state at measuring.
      UploadShowMapReport();
      m_state = kShowMapIdle;
      m_mode = mode;
      return;
    }
    m_mode = mode;
  }
  if (ShowMapUnmeasured(m_mode.mapMode)) return;
  const int32_t reset = m_intState ? m_intState(kShowMapIntReset) : 0;
  // Tests the level, not the edge, so each frame on which the request reads 1 restarts the round.
  if (reset == 1) {
    Reset(t);
    CheckIsNotRecordScreen();
  }
  // Stored after CheckIsNotRecordScreen, which needs the value of the previous frame.
  m_lastResetState = reset;
  // On the reset frame itself t equals m_resetTime, so a source that is already complete gets
  // elapsed 0: it is marked complete but adds no sample.
  if (m_state == kShowMapMeasuring) CheckTileStatus(t);
}

void ShowMapStatistics::OnResumePauseStateChange(int32_t value) {
  if (value == kShowMapInactive && !m_reportSent) {
    VELD_LOGI(kShowMapTag, "[this=%p]MAIS_INACTIVE, UploadShowMapReport", static_cast<void*>(this));
    UploadShowMapReport();
  }
}

// Starts a round at time, where 0 stands for now. Clears the round's figures only; the totals in
// the maps and m_needRecordScreen are kept.
void ShowMapStatistics::Reset(int64_t time) {
  if (time == 0) time = now();
  VELD_LOGI(kShowMapTag, "[this=%p]Reset Record", static_cast<void*>(this));
  m_state = kShowMapMeasuring;
  m_resetTime = time;
  for (DataSourceConfig& c : m_sources) c.clear();
  m_summary.clear();
}

// Decides whether the round counts as a first screen, that is, one that began with no tile data.
// Call it after Reset and before m_lastResetState is updated.
void ShowMapStatistics::CheckIsNotRecordScreen() {
  VELD_LOGI(kShowMapTag, "[this=%p]Start CheckIsNotRecordScreen", static_cast<void*>(this));
  if (!m_screenSwitch) {
    // With resets on consecutive frames a flag already set is kept. If frame 1 found the screen
    // blank and a tile arrives by frame 2, the round still counts as a first screen.
    m_needRecordScreen = false;
  } else if (m_lastResetState == 1 && m_state == kShowMapMeasuring && m_needRecordScreen) {
    VELD_LOGI(kShowMapTag, "[this=%p]Because of last Frame, Need Record Screen", static_cast<void*>(this));
  } else {
    m_needRecordScreen = CheckAllScreenNoData();
  }
  VELD_LOGI(kShowMapTag, "[this=%p]CheckIsNotRecordScreen m_isNeedRecordScreenShowMap=%d", static_cast<void*>(this),
            m_needRecordScreen ? 1 : 0);
}

bool ShowMapStatistics::sourceHasData(const DataSourceConfig& c) {
  // A source without a scene counts as having data, so a scene that does not exist yet keeps the
  // round from being taken as a blank screen.
  if (!m_tiles->hasScene(c.sceneGuid)) return true;
  std::vector<ShowMapTile> tiles;
  m_tiles->tiles(c.sceneGuid, c.sourceType, &tiles);
  for (const ShowMapTile& tile : tiles) {
    if (tile.hasResource && tile.resourceState != kShowMapStateIgnored && tile.ready) {
      VELD_LOGI(kShowMapTag, "[this=%p]exist tileData, dataType=%d, guid=%lu[%d-%d-%d]", static_cast<void*>(this),
                c.sourceType, static_cast<unsigned long>(tile.gridKey), tile.level, tile.x, tile.y);
      return true;
    }
  }
  return false;
}

bool ShowMapStatistics::CheckAllScreenNoData() {
  if (sourceHasData(m_sources[0]) || sourceHasData(m_sources[1])) return false;
  if (m_mode.mapMode == kShowMapSatelliteMode && sourceHasData(m_sources[2])) return false;
  return true;
}

// Returns whether the source's tiles are ready and reports through lodComplete whether each
// unready one has a substitute. A missing scene returns false and leaves lodComplete as the caller
// set it; an empty tile list gives false for both.
bool ShowMapStatistics::CheckTileStatusByGuid(int32_t guid, int32_t type, bool* lodComplete) {
  if (!m_tiles->hasScene(guid)) return false;
  std::vector<ShowMapTile> tiles;
  m_tiles->tiles(guid, type, &tiles);
  VELD_LOGI(kShowMapTag, "[this=%p]type=%d, size=%d", static_cast<void*>(this), type, static_cast<int>(tiles.size()));
  if (tiles.empty()) {
    *lodComplete = false;
    return false;
  }
  *lodComplete = true;
  bool result = true;
  for (ShowMapTile& tile : tiles) {
    // Skipped tiles do not hold the source back, so a list made up only of these counts as
    // complete.
    if (!tile.hasResource || tile.resourceState == kShowMapStateIgnored) continue;
    if (tile.ready) {
      if (m_tileSwitch) CompletedTileStatist(tile, type);
      continue;
    }
    result = false;
    if (*lodComplete) *lodComplete = tile.substituteReady;
    // Both answers are settled as false here. With the tile switch on the loop goes on, because
    // later ready tiles still have to be counted.
    if (!m_tileSwitch && !*lodComplete) return false;
  }
  VELD_LOGI(kShowMapTag, "[this=%p]dataType=%d, nGridSize=%d, lodCompleted=%d, allReady=%d", static_cast<void*>(this),
            type, static_cast<int>(tiles.size()), *lodComplete ? 1 : 0, result ? 1 : 0);
  return result;
}

// Adds one LOD sample to the round, and also a first-screen sample if the round began blank. Zero
// is dropped, but a negative time from a clock set back is clamped: -20 adds a sample of 0 and
// raises the count.
void ShowMapStatistics::recordLod(DataSourceConfig& c, int64_t elapsed) {
  if (elapsed == 0) {
    VELD_LOGI(kShowMapTag, "[this=%p]Error time=0!!!", static_cast<void*>(this));
    return;
  }
  const uint64_t e = static_cast<uint64_t>(std::max<int64_t>(elapsed, 0));
  if (m_needRecordScreen) {
    c.firstScreenLod.add(e);
    VELD_LOGI(kShowMapTag, "[this=%p]ScreenCompleted, NeedRecordScreenShowMap!", static_cast<void*>(this));
  }
  c.lod.add(e);
  VELD_LOGI(kShowMapTag, "[this=%p]ScreenLodCompleted, type=%d, time=%lu", static_cast<void*>(this), c.sourceType,
            static_cast<unsigned long>(e));
}

void ShowMapStatistics::recordScreen(DataSourceConfig& c, int64_t elapsed) {
  if (elapsed == 0) {
    VELD_LOGI(kShowMapTag, "[this=%p]Error time=0!!!", static_cast<void*>(this));
    return;
  }
  c.completeScreen.add(static_cast<uint64_t>(std::max<int64_t>(elapsed, 0)));
  VELD_LOGI(kShowMapTag, "[this=%p]ScreenCompleted, NeedRecordFinalScreenShowMap!", static_cast<void*>(this));
}

void ShowMapStatistics::CheckTileStatus(int64_t t) {
  const int64_t elapsed = t - m_resetTime;
  const bool withSatellite = m_mode.mapMode == kShowMapSatelliteMode;
  bool allLod = true;
  bool allScreen = true;
  for (DataSourceConfig& c : m_sources) {
    // Outside mode 1 the satellite source is passed over and cannot delay the summary.
    if (c.sourceType == kShowMapSourceSat && !withSatellite) continue;
    if (!c.screenComplete) {
      // Seeded with the stored flag because CheckTileStatusByGuid may leave it untouched.
      bool lod = c.lodComplete;
      c.screenComplete = CheckTileStatusByGuid(c.sceneGuid, c.sourceType, &lod);
      // The flag latches for the round, so the LOD time is recorded once even if new tiles without
      // a substitute appear later.
      if (lod && !c.lodComplete) {
        c.lodComplete = true;
        recordLod(c, elapsed);
      }
      if (c.screenComplete) recordScreen(c, elapsed);
    }
    allLod = allLod && c.lodComplete;
    allScreen = allScreen && c.screenComplete;
  }
  // The summary's time is the moment the slowest source got there: sources at 200, 350 and 500 ms
  // give 500.
  if (allLod && !m_summary.lodComplete) {
    m_summary.lodComplete = true;
    recordLod(m_summary, elapsed);
    VELD_LOGI(kShowMapTag, "[this=%p]ScreenLod Completed!", static_cast<void*>(this));
  }
  if (allScreen) {
    if (m_needRecordScreen) recordScreen(m_summary, elapsed);
    // Must come before the flag is cleared, since the fold reads m_needRecordScreen to decide on
    // the first-screen totals. The completed state then stops the polling until the next reset.
    SummaryScreenStatistData();
    m_needRecordScreen = false;
    m_state = kShowMapCompleted;
    VELD_LOGI(kShowMapTag, "[this=%p]ShowMap Completed!", static_cast<void*>(this));
  }
}

// Adds the finished round to the totals. First-screen rounds of 400 and 900 ms give sum 1300,
// count 2, maximum 900 and average 650.
void ShowMapStatistics::SummaryScreenStatistData() {
  auto fold = [this](const DataSourceConfig& c) {
    if (m_needRecordScreen) {
      ShowMapEntry& atr = m_atr[c.sourceType];
      atr.sum += c.firstScreenLod.sum;
      atr.count += c.firstScreenLod.count;
      // The round's sum can serve as its maximum, because a source records at most one such sample
      // between resets.
      atr.max = std::max(atr.max, c.firstScreenLod.sum);
      VELD_LOGI(kShowMapTag, "[this=%p]ScreenNeedAllTile type=%d, count=%d, averageTime=%lu", static_cast<void*>(this),
                c.sourceType, static_cast<int>(atr.count), static_cast<unsigned long>(atr.average()));
      ShowMapEntry& atrn = m_atrn[c.sourceType];
      atrn.sum += c.completeScreen.sum;
      atrn.count += c.completeScreen.count;
      atrn.max = std::max(atrn.max, c.completeScreen.sum);
      VELD_LOGI(kShowMapTag, "[this=%p]ScreenNeedAllTile type=%d, count=%d, averageTime=%lu", static_cast<void*>(this),
                c.sourceType, static_cast<int>(atrn.count), static_cast<unsigned long>(atrn.average()));
    }
    ShowMapEntry& lod = m_lod[c.sourceType];
    lod.sum += c.lod.sum;
    lod.count += c.lod.count;
    lod.max = std::max(lod.max, c.lod.max);
    VELD_LOGI(kShowMapTag, "[this=%p]ScreenLod, type=%d, time=%lu, count=%d, averageTime=%lu", static_cast<void*>(this),
              c.sourceType, static_cast<unsigned long>(lod.sum), static_cast<int>(lod.count),
              static_cast<unsigned long>(lod.average()));
  };
  for (const DataSourceConfig& c : m_sources) fold(c);
  fold(m_summary);
}

// Adds a ready tile's loading times to its source's totals. An empty table marks a tile already
// counted, which is the usual case for one that stays on screen.
void ShowMapStatistics::CompletedTileStatist(ShowMapTile& tile, int32_t type) {
  if (tile.stateTimes == nullptr || tile.stateTimes->empty()) {
    VELD_LOGI(kShowMapTag, "[this=%p]OldTileCompleted, type=%d, guid=%lu[%d-%d-%d]", static_cast<void*>(this), type,
              static_cast<unsigned long>(tile.gridKey), tile.level, tile.x, tile.y);
    return;
  }
  std::map<int32_t, uint64_t>& table = *tile.stateTimes;
  std::map<int32_t, ShowMapEntry>& stats = m_tileStates[type];
  // A state counts only if the tile has it and the totals hold an entry for it; otherwise its step
  // stays 0.
  auto has = [&](int32_t s) { return table.count(s) != 0 && stats.count(s) != 0; };
  // Later states hold cumulative times; a table that runs backwards counts 0.
  auto minus = [](uint64_t a, uint64_t b) { return a > b ? a - b : 0; };
  uint64_t d[5] = {0, 0, 0, 0, 0};
  if (has(kShowMapStateA)) stats[kShowMapStateA].add(d[0] = table[kShowMapStateA]);
  if (has(kShowMapStateB)) stats[kShowMapStateB].add(d[1] = table[kShowMapStateB]);
  if (has(kShowMapLoadState)) stats[kShowMapLoadState].add(d[2] = table[kShowMapLoadState]);
  // Turns cumulative times into steps. With 5:100, 7:160 and 9:200 the steps are 100, 60 and 40,
  // and the tail is 200. If 7 is absent, the step for 9 becomes 100 and the tail is still 200.
  if (has(kShowMapStateC)) stats[kShowMapStateC].add(d[3] = minus(table[kShowMapStateC], d[2]));
  if (has(kShowMapStateD)) stats[kShowMapStateD].add(d[4] = minus(table[kShowMapStateD], d[2] + d[3]));
  const uint64_t tail = d[2] + d[3] + d[4];
  if (tail != 0) stats[kShowMapTailState].add(tail);
  VELD_LOGI(kShowMapTag, "[this=%p]TileCompleted, type=%d, guid=%lu[%d-%d-%d] [%lu, %lu, %lu, %lu, %lu, %lu]",
            static_cast<void*>(this), type, static_cast<unsigned long>(tile.gridKey), tile.level, tile.x, tile.y,
            static_cast<unsigned long>(d[0]), static_cast<unsigned long>(d[1]), static_cast<unsigned long>(d[2]),
            static_cast<unsigned long>(d[3]), static_cast<unsigned long>(d[4]), static_cast<unsigned long>(tail));
  // Ready tiles are visited again on later frames while the round runs; emptying the table and
  // telling the tile source keep them from being counted twice.
  table.clear();
  m_tiles->tileCounted(tile);
}

void ShowMapStatistics::UploadShowMapReport() {
  // Returns without setting m_reportSent, so a later upload in a measured mode can still go out.
  if (ShowMapUnmeasured(m_mode.mapMode)) {
    VELD_LOGI(kShowMapTag, "[this=%p]MapMode Error, MapMode=%d", static_cast<void*>(this), m_mode.mapMode);
    return;
  }
  // The maps always hold their zeroed entries, so the "No Data" answer
  // below is kept for maps emptied by another owner only.
  const bool any = !m_atr.empty() || !m_atrn.empty() || !m_lod.empty() || !m_tileStates.empty();
  if (!any && !m_reportSent) {
    VELD_LOGI(kShowMapTag, "[this=%p]UploadShowMapReport Error, No Data", static_cast<void*>(this));
    return;
  }
  std::string text;
  // The text is built before the clearing below, which removes what it is made from.
  GetShowMapStr(&text);
  if (m_sender) {
    m_sender(m_engineId, text);
  } else {
    EventTrackManager::SendShowMapInfo(m_engineId, text);
  }
  m_reportSent = true;
  Reset(0);
  // The maps are left empty, not refilled with zeroed entries, so a later GetShowMapStr yields
  // just the leading mode item.
  m_atr.clear();
  m_atrn.clear();
  m_lod.clear();
  m_tileStates.clear();
}

// Builds the record: the mode triple, then the timings of the summary and the three sources, then
// the tile state averages. Changes no statistics.
void ShowMapStatistics::GetShowMapStr(std::string* out) const {
  std::string text = "mts:(" + std::to_string(m_mode.mapMode) + "," + std::to_string(m_mode.mapTime) + "," +
                     std::to_string(m_mode.mapState) + ")&";
  auto find = [](const std::map<int32_t, ShowMapEntry>& map, int32_t type) -> const ShowMapEntry* {
    auto it = map.find(type);
    return it != map.end() ? &it->second : nullptr;
  };
  const ShowMapEntry* atr0 = find(m_atr, 0);
  const ShowMapEntry* atrn0 = find(m_atrn, 0);
  // The summary entry decides for all four names. Requiring sum >= count means an average of at
  // least 1 ms: a sum of 1 over 2 rounds averages 0 and drops the group.
  const bool a = atr0 != nullptr && atr0->count != 0 && atr0->sum >= atr0->count;
  const bool b = atrn0 != nullptr && atrn0->count != 0 && atrn0->sum >= atrn0->count;
  const DataSourceConfig* configs[] = {&m_summary, &m_sources[0], &m_sources[1], &m_sources[2]};
  for (const DataSourceConfig* c : configs) {
    const std::string& n = c->name;
    if (const ShowMapEntry* e = a ? find(m_atr, c->sourceType) : nullptr) {
      ShowMapAppend(&text, n + "atr", e->average());
      ShowMapAppend(&text, n + "atrm", e->max);
      ShowMapAppend(&text, n + "atrc", e->count);
    }
    if (const ShowMapEntry* e = b ? find(m_atrn, c->sourceType) : nullptr) {
      ShowMapAppend(&text, n + "atrn", e->average());
      ShowMapAppend(&text, n + "atrnm", e->max);
      ShowMapAppend(&text, n + "atrnc", e->count);
    }
    // Not gated like the two groups above, so zeros are written too. Average 350, maximum 500 and
    // count 2 for std give "std:350&stdm:500&stdc:2&".
    if (const ShowMapEntry* e = find(m_lod, c->sourceType)) {
      ShowMapAppend(&text, n, e->average());
      ShowMapAppend(&text, n + "m", e->max);
      ShowMapAppend(&text, n + "c", e->count);
    }
  }
  for (const DataSourceConfig& c : m_sources) {
    auto it = m_tileStates.find(c.sourceType);
    if (it == m_tileStates.end()) continue;
    // The index pairs kShowMapStates with kShowMapStateKeys, so both lists must keep the same
    // length and order. State 1 of std gets the key "stdtdl".
    for (size_t i = 0; i < sizeof(kShowMapStates) / sizeof(kShowMapStates[0]); ++i) {
      auto entry = it->second.find(kShowMapStates[i]);
      uint64_t value = 0;
      // A missing state is written as 0, which keeps the set of keys per source fixed.
      if (entry == it->second.end()) {
        VELD_LOGI(kShowMapTag, "[this=%p]EResourceState=%d is No Data", static_cast<const void*>(this),
                  kShowMapStates[i]);
      } else {
        value = entry->second.average();
      }
      ShowMapAppend(&text, c.name + kShowMapStateKeys[i], value);
    }
  }
  VELD_LOGI(kShowMapTag, "[this=%p]GetShowMapStr=%s", static_cast<const void*>(this), text.c_str());
  *out = text;
}

}  // namespace veld
