// Show-map statistics of a map view: after each reset, how long the map
// takes until the visible tiles of each base-map source (standard, roads,
// satellite) have a usable lower-detail substitute (LOD complete) and until
// all of them are ready (screen complete), and how long finished tiles
// spent in their loading states. Sent once as a show-map record.
//
// Threads: the view's logic thread; GetShowMapStr only reads.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/param/map_mode_state.h"

namespace veld {

class IMapViewOwner;

// Statistics times of the process (the fluency measurements' and the
// show-map upload interval), set from the main view's configuration
// (the defaults hold until then).
struct MapFluencyStatisticsTimes {
  int64_t gestureMinMicros = 500000;
  int64_t gestureMaxMicros = 300000000;
  int64_t animationMinMicros = 200000;
  int64_t naviLoseMicros = 5000000;
  int64_t naviDelayMicros = 30000000;
  int64_t naviMinMicros = 300000000;
  int64_t naviMaxMicros = 1800000000;
  int64_t showMapMillis = 1800000;
};
const MapFluencyStatisticsTimes& GetMapFluencyStatisticsTimes();

// Data source types and scene ids of the three sources.
inline constexpr int32_t kShowMapSourceStd = 1;
inline constexpr int32_t kShowMapSourceRoad = 2;
inline constexpr int32_t kShowMapSourceSat = 4;
inline constexpr int32_t kShowMapSceneStd = 1;
inline constexpr int32_t kShowMapSceneRoad = 2;
inline constexpr int32_t kShowMapSceneSat = 8;
// Resource states of the tile table, and the state a tile counts as
// neither ready nor missing in.
inline constexpr int32_t kShowMapStates[] = {1, 4, 5, 7, 9, 13};
inline constexpr int32_t kShowMapStateIgnored = 10;
// Statistics states.
inline constexpr int32_t kShowMapIdle = 0;
inline constexpr int32_t kShowMapMeasuring = 1;
inline constexpr int32_t kShowMapCompleted = 2;
// Integer states of the view: 9 reset request, 17 completion, 49 activity
// (3 inactive).
inline constexpr int32_t kShowMapIntReset = 9;
inline constexpr int32_t kShowMapIntDone = 17;
inline constexpr int32_t kShowMapIntActivity = 49;
inline constexpr int32_t kShowMapInactive = 3;
// Only modes 0, 1 and 3 are measured; satellite counts in mode 1.
inline constexpr int32_t kShowMapSatelliteMode = 1;

// One tile of a source at the current data level, as the map core reports
// it.
struct ShowMapTile {
  uint64_t gridKey = 0;
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  bool hasResource = false;
  int32_t resourceState = 0;
  bool ready = false;
  // A lower-detail substitute in its chain is ready.
  bool substituteReady = false;
  // Per-state times of the resource (ms); the statistics clear it once
  // counted.
  std::map<int32_t, uint64_t>* stateTimes = nullptr;
};

// The map core's tiles of a view.
class IShowMapTiles {
 public:
  virtual ~IShowMapTiles() {}
  // Whether the scene of `guid` exists.
  virtual bool hasScene(int32_t guid) = 0;
  // The tiles of the scene at the source's current data level. Their
  // `stateTimes` stay valid until the next call.
  virtual void tiles(int32_t guid, int32_t sourceType, std::vector<ShowMapTile>* out) = 0;
  // `tile` of the last `tiles` call was counted: its resource forgets its
  // state times, so that it is counted once.
  virtual void tileCounted(const ShowMapTile& /*tile*/) {}
};

// The map core's tiles of `view`: the visible grids of the view's map
// scenes whose grid key is at the data level of the camera's zoom, with
// their current resource's state, readiness and state times; a not-ready
// tile has a substitute when a grid it was filled from (its linked grids)
// holds a ready resource. Without a view no scene is reported.
std::unique_ptr<IShowMapTiles> ViewShowMapTiles(IMapViewOwner* view);

struct ShowMapEntry {
  uint64_t sum = 0;
  uint32_t count = 0;
  uint64_t max = 0;
  uint64_t average() const { return count != 0 ? sum / count : 0; }
  void add(uint64_t value) {
    sum += value;
    ++count;
    if (value > max) max = value;
  }
};

struct DataSourceConfig {
  std::string name;
  bool included = false;
  int32_t sourceType = 0;
  int32_t sceneGuid = 0;
  bool screenComplete = false;
  bool lodComplete = false;
  ShowMapEntry firstScreenLod;
  ShowMapEntry completeScreen;
  ShowMapEntry lod;
  void clear() {
    screenComplete = false;
    lodComplete = false;
    firstScreenLod = ShowMapEntry();
    completeScreen = ShowMapEntry();
    lod = ShowMapEntry();
  }
};

class ShowMapStatistics {
 public:
  using Clock = std::function<int64_t()>;
  // What the step reads of the view: integer state `id`, and the mode
  // state. Without a view both read 0.
  using IntState = std::function<int32_t(int32_t)>;
  using ModeState = std::function<MapModeState()>;
  using Sender = std::function<void(int32_t, const std::string&)>;

  ShowMapStatistics(int32_t engineId, Clock clock = Clock());
  ~ShowMapStatistics();
  ShowMapStatistics(const ShowMapStatistics&) = delete;
  ShowMapStatistics& operator=(const ShowMapStatistics&) = delete;

  // The view's sources of states, mode and tiles; the sender (default:
  // the behaviour log).
  void bind(IntState intState, ModeState modeState, IShowMapTiles* tiles);
  // As above; the statistics own `tiles`.
  void bind(IntState intState, ModeState modeState, std::unique_ptr<IShowMapTiles> tiles);
  void setSender(Sender sender) { m_sender = std::move(sender); }
  void setScreenSwitch(bool on) { m_screenSwitch = on; }
  void setTileSwitch(bool on) { m_tileSwitch = on; }
  bool screenSwitch() const { return m_screenSwitch; }
  bool tileSwitch() const { return m_tileSwitch; }

  void Process();
  void OnResumePauseStateChange(int32_t value);
  void GetShowMapStr(std::string* out) const;

  int32_t state() const { return m_state; }
  bool reportSent() const { return m_reportSent; }
  bool needRecordScreen() const { return m_needRecordScreen; }
  const DataSourceConfig& source(size_t i) const { return m_sources[i]; }
  const DataSourceConfig& summary() const { return m_summary; }
  const std::map<int32_t, ShowMapEntry>& lodMap() const { return m_lod; }

 private:
  int64_t now() const;
  void UploadShowMapReport();
  void Reset(int64_t time);
  void CheckIsNotRecordScreen();
  bool CheckAllScreenNoData();
  void CheckTileStatus(int64_t now);
  bool CheckTileStatusByGuid(int32_t guid, int32_t type, bool* lodComplete);
  void SummaryScreenStatistData();
  void CompletedTileStatist(ShowMapTile& tile, int32_t type);
  void recordLod(DataSourceConfig& c, int64_t elapsed);
  void recordScreen(DataSourceConfig& c, int64_t elapsed);
  void clearMaps();
  bool sourceHasData(const DataSourceConfig& c);

  int32_t m_engineId;
  Clock m_clock;
  IntState m_intState;
  ModeState m_modeState;
  IShowMapTiles* m_tiles = nullptr;
  std::unique_ptr<IShowMapTiles> m_ownedTiles;
  std::unique_ptr<IShowMapTiles> m_noTiles;
  Sender m_sender;
  MapModeState m_mode;
  DataSourceConfig m_sources[3];
  DataSourceConfig m_summary;
  int64_t m_resetTime = 0;
  int32_t m_state = kShowMapIdle;
  bool m_needRecordScreen = false;
  int32_t m_lastResetState = 0;
  int32_t m_lastActivity = 0;
  std::map<int32_t, ShowMapEntry> m_atr;   // first-screen LOD
  std::map<int32_t, ShowMapEntry> m_atrn;  // complete screen
  std::map<int32_t, ShowMapEntry> m_lod;
  std::map<int32_t, std::map<int32_t, ShowMapEntry>> m_tileStates;
  bool m_screenSwitch = false;
  bool m_tileSwitch = false;
  bool m_reportSent = false;
  int64_t m_lastUpload = 0;
};

}  // namespace veld
