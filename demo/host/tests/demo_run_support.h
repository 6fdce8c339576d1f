// What the demo host's run tests share: mapdemo started as a child process
// over a scratch folder (its output in DIR/run.txt), the tiles its network
// service asked for (DIR/requests.log), and the data folder's tile store
// read back as a new engine opens it.
#pragma once

#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "map_data/engine/data_engine_factory.h"
#include "map_data/engine/data_init_param.h"
#include "map_data/online_data/map_data_records.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/provider/data_provider.h"
#include "qtk/grid_key.h"

namespace demo_run {

constexpr char kDemoBinary[] = DEMO_MAPDEMO_PATH;
// The bound a test waits for a run (generous for a loaded machine; a run
// over the fixture city takes seconds).
constexpr auto kRunBound = std::chrono::seconds(300);
constexpr auto kRunPoll = std::chrono::milliseconds(20);

// The environment variables mapdemo reads: the engine log's level and the
// test hook that lets the time-out pass once every tile is ready. A run
// starts without them unless a test gives them, so that a developer's own
// setting does not change what a test sees.
constexpr char kLogLevelEnv[] = "MAPENGINE_LOG_LEVEL";
constexpr char kTimeoutAtReadyEnv[] = "MAPDEMO_TEST_TIMEOUT_AT_READY";
using Environment = std::vector<std::pair<std::string, std::string>>;

// The base map alone (mapdemo's --no-labels), or the maps with their
// labels.
enum class DemoLabels { kOff, kOn };

// Starts mapdemo with `args` (after "--out out", and "--no-labels" for the
// base map alone) and the variables of `env` over `out`, its output
// (stdout and stderr) going to out/run.txt; the child's pid, or -1.
inline pid_t StartDemo(const std::string& out, std::vector<std::string> args, const Environment& env = {},
                       DemoLabels labels = DemoLabels::kOff) {
  mkdir(out.c_str(), 0755);
  if (labels == DemoLabels::kOff) args.insert(args.begin(), "--no-labels");
  args.insert(args.begin(), {kDemoBinary, "--out", out});
  const std::string log = out + "/run.txt";
  // The child's environment is made before the fork.
  // A variable of `env` replaces the test's own of that name.
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string variable = *e;
    const std::string name = variable.substr(0, variable.find('='));
    bool given = false;
    for (const auto& v : env) given = given || v.first == name;
    if (name != kLogLevelEnv && name != kTimeoutAtReadyEnv && !given) variables.push_back(variable);
  }
  for (const auto& variable : env) variables.push_back(variable.first + "=" + variable.second);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(&v[0]);
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* f = freopen(log.c_str(), "w", stdout);
    if (f == nullptr || dup2(fileno(stdout), 2) < 0) _exit(127);
    execve(kDemoBinary, argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// Waits for the child's end within the run bound (killed past it); its
// exit status, or -1 when it did not exit by itself.
inline int WaitDemo(pid_t pid) {
  if (pid < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + kRunBound;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(kRunPoll);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int RunDemo(const std::string& out, const std::vector<std::string>& args, const Environment& env = {},
                   DemoLabels labels = DemoLabels::kOff) {
  return WaitDemo(StartDemo(out, args, env, labels));
}

inline std::string RunOutput(const std::string& out) {
  std::ifstream in(out + "/run.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A tile of a request log: the request's tile type and the tile id.
using Tile = std::pair<int32_t, uint64_t>;

// The tiles of a run's request log ("ok|failed <kind>:<id>:<type> <ms>").
struct Requests {
  std::set<Tile> ok;
  std::set<Tile> failed;
};

inline Requests ReadRequests(const std::string& out) {
  Requests requests;
  std::ifstream in(out + "/requests.log");
  std::string result;
  std::string info;
  int64_t ms = 0;
  while (in >> result >> info >> ms) {
    const size_t first = info.find(':');
    const size_t last = info.rfind(':');
    if (first == std::string::npos || last == first) continue;
    const Tile tile(static_cast<int32_t>(strtol(info.c_str() + last + 1, nullptr, 10)),
                    strtoull(info.c_str() + first + 1, nullptr, 10));
    (result == "ok" ? requests.ok : requests.failed).insert(tile);
  }
  return requests;
}

// The data-service type the store files a tile of a request under, or
// kNoServiceType for a kind the engine keeps in memory only (live traffic,
// the subway): road tiles under the road type; base-map tiles under the
// base map's, except the buildings, served under the base map's tile type
// one level finer than the finest base-map level.
constexpr int32_t kBaseMapTileType = 1;
constexpr int32_t kRoadTileType = 2;
constexpr int32_t kBuildingLevel = bmd::kLonLatFinestLevel + 1;
constexpr int32_t kNoServiceType = -1;
constexpr int32_t kStoredServiceTypes[] = {veld::mapdata::kSDTypeBaseMap, veld::mapdata::kSDTypeRoad,
                                           veld::mapdata::kSDTypeBuilding};

inline int32_t StoredServiceType(const Tile& tile) {
  const int32_t level = qtk::GridKeyLevel(tile.second);
  if (tile.first == kRoadTileType) return veld::mapdata::kSDTypeRoad;
  if (tile.first != kBaseMapTileType) return kNoServiceType;
  return level == kBuildingLevel ? veld::mapdata::kSDTypeBuilding : veld::mapdata::kSDTypeBaseMap;
}

// The data folder's tile store as the engine opens it: a data engine over
// the folder with the demo's paths. A stored tile reads back as current
// (unpacked and validated by the tile service); the service has no network,
// so a read asks for nothing.
class StoreReader {
 public:
  explicit StoreReader(const std::string& dataFolder) {
    data_engine::DataEngineSettings::get().setDataFolder(dataFolder);
    data_engine::DataInitParam param;
    param.root_path = dataFolder;
    param.config_data = "<data>./map/</data>";
    param.online_data_path = dataFolder + "/cache/";
    engine_.setParam(param);
    engine_.init();
  }
  ~StoreReader() { engine_.stop(); }
  StoreReader(const StoreReader&) = delete;
  StoreReader& operator=(const StoreReader&) = delete;

  bool Ready() { return Service() != nullptr; }
  // The tiles of `tiles` the store holds an answer of the server for: the
  // tile (current), or that the server has no tile for the key.
  std::set<Tile> Stored(const std::set<Tile>& tiles) {
    std::set<Tile> stored;
    ForEachStoredBlob(tiles, [&stored](const Tile& tile, const veld::mapdata::MapDataBlob& blob) {
      if (blob.status == veld::mapdata::kBlobStatusCurrent || blob.status == veld::mapdata::kBlobStatusNoTile) {
        stored.insert(tile);
      }
    });
    return stored;
  }
  // The bytes (main buffer, then the names buffer) of every tile of `tiles`
  // the store holds as current.
  std::map<Tile, std::string> StoredBytes(const std::set<Tile>& tiles) {
    std::map<Tile, std::string> stored;
    ForEachStoredBlob(tiles, [&stored](const Tile& tile, const veld::mapdata::MapDataBlob& blob) {
      if (blob.status != veld::mapdata::kBlobStatusCurrent) return;
      std::string bytes(reinterpret_cast<const char*>(blob.data), blob.data != nullptr ? blob.size : 0);
      if (blob.extraData != nullptr) bytes.append(reinterpret_cast<const char*>(blob.extraData), blob.extraSize);
      stored[tile] = bytes;
    });
    return stored;
  }

 private:
  veld::sd::SDTileServiceImpl* Service() {
    veld::IDataProvider* provider = engine_.getSDDataProvider();
    return provider != nullptr ? provider->getSDTileService() : nullptr;
  }  // Reads the store's answers for the tiles of `tiles` and hands each with
  // its tile to `use`.
  template <typename Use>
  void ForEachStoredBlob(const std::set<Tile>& tiles, Use use) {
    veld::sd::SDTileServiceImpl* service = Service();
    if (service == nullptr) return;
    for (const int32_t serviceType : kStoredServiceTypes) {
      veld::mapdata::MapDataReadParam param;
      param.dataType = serviceType;
      std::map<uint64_t, int32_t> tileTypes;
      for (const Tile& tile : tiles) {
        if (StoredServiceType(tile) != serviceType) continue;
        param.datakeys.push_back(tile.second);
        tileTypes[tile.second] = tile.first;
      }
      if (param.datakeys.empty()) continue;
      std::vector<veld::mapdata::MapDataBlob> blobs;
      service->readTiles(param, &blobs);
      for (const veld::mapdata::MapDataBlob& blob : blobs) {
        auto type = tileTypes.find(blob.key);
        if (type != tileTypes.end()) use(Tile(type->second, blob.key), blob);
      }
    }
  }

  data_engine::OrvoDataEngineFactoryImp engine_;
};

inline std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace demo_run
