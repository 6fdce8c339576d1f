// mapdemo as its user runs it, as a child process over a scratch folder:
// the stores a run leaves are opened and checked with the data layer's own
// readers (SQLite's integrity check through the store's database class,
// every tile the network service fetched read back through a fresh data
// engine's tile service, which unpacks and validates it); a run killed
// mid-way is started again over the same folder; an offline run asks for no
// tile that is stored.
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "map_data/data_engine_factory.h"
#include "map_data/data_init_param.h"
#include "map_data/bmd/fixture_city_lonlat.h"
#include "map_data/data_provider.h"
#include "map_data/online_data/map_data_records.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/sqlite/sqlite_database.h"
#include "map_data/vfs/store_header.h"
#include "qtk/tests/temp_dir.h"

namespace {

constexpr char kRunDemoBinary[] = DEMO_MAPDEMO_PATH;
// A small surface and one map keep a run short under the sanitizers; the
// bounds are generous for a loaded machine.
constexpr char kRunSize[] = "256";
constexpr char kRunTimeoutS[] = "240";
constexpr auto kRunBound = std::chrono::seconds(300);
constexpr auto kRunPoll = std::chrono::milliseconds(20);
// The demo's exit status when the tiles did not all reach the GPU in time.
constexpr int kRunTimedOutStatus = 3;
// A run is killed once this many tiles were answered.
constexpr size_t kRunKillAfterTiles = 2;
constexpr char kSqliteMagic[] = "SQLite format 3";

struct RunDemoChild {
  pid_t pid = -1;
};

// Starts mapdemo with `args` over `out`, its output going to out/run.txt.
RunDemoChild RunDemoStart(const std::string& out, std::vector<std::string> args) {
  mkdir(out.c_str(), 0755);
  args.insert(args.begin(), {kRunDemoBinary, "--out", out, "--maps", "1", "--width", kRunSize, "--height", kRunSize,
                             "--timeout", kRunTimeoutS});
  const std::string log = out + "/run.txt";
  RunDemoChild child;
  child.pid = fork();
  if (child.pid == 0) {
    FILE* f = freopen(log.c_str(), "w", stdout);
    if (f == nullptr || dup2(fileno(stdout), 2) < 0) _exit(127);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(kRunDemoBinary, argv.data());
    _exit(127);
  }
  return child;
}

// Waits for the child's end within the run bound (killed past it); its
// exit status, or -1 when it did not exit by itself.
int RunDemoWait(RunDemoChild child) {
  const auto deadline = std::chrono::steady_clock::now() + kRunBound;
  int status = 0;
  while (waitpid(child.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(kRunPoll);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunDemo(const std::string& out, const std::vector<std::string>& args) {
  return RunDemoWait(RunDemoStart(out, args));
}

std::string RunDemoOutput(const std::string& out) {
  std::ifstream in(out + "/run.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A tile of the request log: the request's tile type and the tile id.
using RunDemoTile = std::pair<int32_t, uint64_t>;

// The kinds of tiles the engine keeps in its on-device store: the tile type
// of their requests, the levels the city serves them at, and the
// data-service type each is read back under. Buildings are served one level
// finer than the base map, under the base map's tile type.
struct RunDemoKind {
  int32_t tileType;
  int32_t minLevel;
  int32_t maxLevel;
  int32_t serviceType;
};
constexpr int32_t kRunBuildingLevel = bmd::kLonLatFinestLevel + 1;
constexpr RunDemoKind kRunStoredKinds[] = {
    {1, bmd::kLonLatAnchorLevel, bmd::kLonLatFinestLevel, veld::mapdata::kSDTypeBaseMap},
    {2, bmd::kLonLatAnchorLevel, bmd::kLonLatFinestLevel, veld::mapdata::kSDTypeRoad},
    {1, kRunBuildingLevel, kRunBuildingLevel, veld::mapdata::kSDTypeBuilding},
};

// Tile ids carry their level above this bit.
constexpr int kRunTileLevelShift = 48;

// The stored kind of a tile of the request log, or null: the first frame's
// world view asks for coarse tiles the server does not hold.
const RunDemoKind* RunDemoStoredKind(const RunDemoTile& tile) {
  const int level = static_cast<int>(tile.second >> kRunTileLevelShift);
  for (const RunDemoKind& stored : kRunStoredKinds) {
    if (tile.first == stored.tileType && level >= stored.minLevel && level <= stored.maxLevel) return &stored;
  }
  return nullptr;
}

// The tiles of the run's request log ("ok|failed bmd_tile:<id>:<type>
// <ms>") that the engine stores.
struct RunDemoRequests {
  std::set<RunDemoTile> ok;
  std::set<RunDemoTile> failed;
  size_t lines = 0;
};

RunDemoRequests RunDemoReadRequests(const std::string& out) {
  RunDemoRequests requests;
  std::ifstream in(out + "/requests.log");
  std::string result;
  std::string info;
  int64_t ms = 0;
  while (in >> result >> info >> ms) {
    ++requests.lines;
    const size_t first = info.find(':');
    const size_t last = info.rfind(':');
    if (first == std::string::npos || last == first) continue;
    const RunDemoTile tile(static_cast<int32_t>(strtol(info.c_str() + last + 1, nullptr, 10)),
                           strtoull(info.c_str() + first + 1, nullptr, 10));
    if (RunDemoStoredKind(tile) == nullptr) continue;
    (result == "ok" ? requests.ok : requests.failed).insert(tile);
  }
  return requests;
}

// Every store file below `dir`.
void RunDemoFindStores(const std::string& dir, std::vector<std::string>* stores) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (d == nullptr) return;
  while (struct dirent* e = readdir(d.get())) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      RunDemoFindStores(path, stores);
      continue;
    }
    // The engine's stores carry the store header's magic; a plain SQLite
    // file its own.
    char magic[sizeof kSqliteMagic] = {};
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) continue;
    const size_t n = fread(magic, 1, sizeof magic - 1, f);
    fclose(f);
    const bool sqlite = n == sizeof magic - 1 && memcmp(magic, kSqliteMagic, n) == 0;
    const bool store = n >= fsdata::kStoreMagicSize && memcmp(magic, fsdata::kStoreMagic, fsdata::kStoreMagicSize) == 0;
    if (sqlite || store) stores->push_back(path);
  }
}

// SQLite's integrity check of every store file of the data folder; the
// files that fail it, with the answer.
std::vector<std::string> RunDemoCorruptStores(const std::string& dataFolder, size_t* checked) {
  std::vector<std::string> stores;
  RunDemoFindStores(dataFolder, &stores);
  *checked = stores.size();
  std::vector<std::string> corrupt;
  for (const std::string& path : stores) {
    SqliteDatabase db;
    // Opened for writing, as the engine opens its stores: a journal left by
    // a killed run is rolled back on open.
    if (!db.openPath(path.c_str(), false)) {
      corrupt.push_back(path + ": does not open");
      continue;
    }
    int rc = 0;
    std::unique_ptr<SqliteResultSet> rows = db.execQuery("PRAGMA integrity_check");
    const std::string answer = rows != nullptr && rows->next(&rc) ? rows->getString(0) : std::string("no answer");
    if (answer != "ok") corrupt.push_back(path + ": " + answer);
    rows.reset();
    db.close();
  }
  return corrupt;
}

// The data folder's tile store as the engine opens it: a data engine over
// the folder with the demo's paths. Stored tiles read back as current
// (unpacked and validated by the tile service); the service has no network,
// so a read asks for nothing.
class RunDemoStore {
 public:
  explicit RunDemoStore(const std::string& dataFolder) {
    data_engine::DataEngineSettings::get().setDataFolder(dataFolder);
    data_engine::DataInitParam param;
    param.root_path = dataFolder;
    param.config_data = "<data>./map/</data>";
    param.online_data_path = dataFolder + "/cache/";
    engine_.setParam(param);
    engine_.init();
  }
  ~RunDemoStore() { engine_.stop(); }

  bool Ready() { return Service() != nullptr; }
  // The tiles of `tiles` the store holds as valid tiles of their type.
  std::set<RunDemoTile> Stored(const std::set<RunDemoTile>& tiles) {
    std::set<RunDemoTile> stored;
    veld::sd::SDTileServiceImpl* service = Service();
    if (service == nullptr) return stored;
    for (const RunDemoKind& kind : kRunStoredKinds) {
      const int32_t type = kind.tileType;
      veld::mapdata::MapDataReadParam param;
      param.dataType = kind.serviceType;
      for (const RunDemoTile& tile : tiles) {
        if (RunDemoStoredKind(tile) == &kind) param.keys.push_back(tile.second);
      }
      if (param.keys.empty()) continue;
      std::vector<veld::mapdata::MapDataBlob> blobs;
      service->readTiles(param, &blobs);
      for (const veld::mapdata::MapDataBlob& blob : blobs) {
        if (blob.status == veld::mapdata::kBlobStatusCurrent) stored.insert(RunDemoTile(type, blob.key));
      }
    }
    return stored;
  }

 private:
  veld::sd::SDTileServiceImpl* Service() {
    veld::IDataProvider* provider = engine_.getSDDataProvider();
    return provider != nullptr ? provider->getSDTileService() : nullptr;
  }
  data_engine::OrvoDataEngineFactoryImp engine_;
};

std::string RunDemoJoin(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// An online run draws every visible tile; its stores pass the integrity
// check and hold every tile it fetched. The offline run over them draws
// the same view again, asks the network for no stored tile, and leaves the
// stores valid.
TEST(DemoRunTest, OnlineRunLeavesValidStoresAndOfflineRunAsksForNothingStored) {
  qtk_test::TempDir dir("demo-run");
  const std::string out = dir / "out";
  ASSERT_EQ(RunDemo(out, {}), 0) << RunDemoOutput(out);
  const RunDemoRequests online = RunDemoReadRequests(out);
  ASSERT_FALSE(online.ok.empty()) << RunDemoOutput(out);
  {
    size_t checked = 0;
    const std::vector<std::string> corrupt = RunDemoCorruptStores(out + "/data", &checked);
    EXPECT_GT(checked, 0u);
    EXPECT_TRUE(corrupt.empty()) << RunDemoJoin(corrupt);
    RunDemoStore store(out + "/data");
    ASSERT_TRUE(store.Ready());
    EXPECT_EQ(store.Stored(online.ok), online.ok);
  }

  // Every visible tile is stored, or known to have no data: the offline run
  // brings them all to the GPU.
  ASSERT_EQ(RunDemo(out, {"--offline"}), 0) << RunDemoOutput(out);
  const RunDemoRequests offline = RunDemoReadRequests(out);
  RunDemoStore store(out + "/data");
  ASSERT_TRUE(store.Ready());
  std::set<RunDemoTile> asked = offline.ok;
  asked.insert(offline.failed.begin(), offline.failed.end());
  EXPECT_TRUE(store.Stored(asked).empty()) << RunDemoOutput(out);
  // Nothing answered offline: the server is stopped.
  EXPECT_TRUE(offline.ok.empty());
  size_t checked = 0;
  EXPECT_TRUE(RunDemoCorruptStores(out + "/data", &checked).empty());
}

// A run killed once tiles were answered leaves stores that pass the
// integrity check; started again over the same folder it asks only for the
// tiles that were not stored, draws every visible tile and ends with every
// fetched tile stored.
TEST(DemoRunTest, RunKilledMidwayRecoversWhenStartedAgain) {
  qtk_test::TempDir dir("demo-kill");
  const std::string out = dir / "out";
  RunDemoChild child = RunDemoStart(out, {});
  ASSERT_GT(child.pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + kRunBound;
  int status = 0;
  bool exited = false;
  while (RunDemoReadRequests(out).ok.size() < kRunKillAfterTiles && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child.pid, &status, WNOHANG) != 0) {
      exited = true;
      break;
    }
    std::this_thread::sleep_for(kRunPoll);
  }
  if (!exited) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
  }
  ASSERT_FALSE(exited) << "the run ended before it was killed:\n" << RunDemoOutput(out);
  ASSERT_TRUE(WIFSIGNALED(status));
  const RunDemoRequests before = RunDemoReadRequests(out);
  ASSERT_GE(before.ok.size(), kRunKillAfterTiles);

  size_t checked = 0;
  std::vector<std::string> corrupt = RunDemoCorruptStores(out + "/data", &checked);
  EXPECT_TRUE(corrupt.empty()) << RunDemoJoin(corrupt);
  std::set<RunDemoTile> storedAtKill;
  {
    RunDemoStore store(out + "/data");
    ASSERT_TRUE(store.Ready());
    storedAtKill = store.Stored(before.ok);
  }

  const int again = RunDemo(out, {"--keep-data"});
  ASSERT_NE(again, kRunTimedOutStatus) << RunDemoOutput(out);
  ASSERT_EQ(again, 0) << RunDemoOutput(out);
  const RunDemoRequests after = RunDemoReadRequests(out);
  for (const RunDemoTile& tile : after.ok) {
    EXPECT_EQ(storedAtKill.count(tile), 0u) << "stored tile " << tile.second << " of type " << tile.first << " asked again";
  }
  EXPECT_TRUE(after.failed.empty());
  corrupt = RunDemoCorruptStores(out + "/data", &checked);
  EXPECT_TRUE(corrupt.empty()) << RunDemoJoin(corrupt);
  RunDemoStore store(out + "/data");
  ASSERT_TRUE(store.Ready());
  std::set<RunDemoTile> fetched = storedAtKill;
  fetched.insert(after.ok.begin(), after.ok.end());
  EXPECT_EQ(store.Stored(fetched), fetched);
}

}  // namespace
