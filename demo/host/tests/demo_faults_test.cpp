// The fault suite: the city's flat view through mapdemo (two maps, as users
// run them) with the network and the disk at fault, each picture compared
// with the view's reference (a clean run's), the stores read back after.
//   - A fault proxy between the engine and the tile server stalls a share
//     of the requests until the run ends: the maps complete while every
//     stalled request is still held (each is stopped at its deadline, a
//     setting the test shortens, and asked for again), so that a stalled
//     request holds up no other tile.
//   - It changes and cuts a share of the answers: no damaged tile is drawn
//     or stored (every stored tile is byte for byte the tile a clean run
//     stored); a clean online run over the same stores, and an offline run
//     after it, draw the reference too.
//   - The stores cannot write: the data folder's files fail as on a full
//     disk or a read-only file system (the host's disk faults, beneath the
//     engine's store VFS: no root needed), or the store folder is deleted
//     while the maps load. Each cause is said once with the system's text,
//     nothing else floods the log, and the maps are drawn.
// Stalls have no time of their own; the runs wait on their outcomes.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

using demo_run::Requests;
using demo_run::StoreReader;
using demo_run::Tile;
using e2e::Frame;

const e2e::View& kView = e2e::kFlatView;
// A request's deadlines in these runs: short, so that the stalled requests
// are asked for again soon (the stalls themselves last until the run ends).
constexpr char kDeadlineMs[] = "1500";
constexpr char kMaps[] = "2";

std::vector<std::string> Args(std::vector<std::string> extra) {
  std::vector<std::string> args = e2e::ViewArgs(kView);
  args.insert(args.end(), {"--maps", kMaps});
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Lines of the run's output that contain `text`.
size_t Count(const std::string& output, const std::string& text) {
  size_t n = 0;
  for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) ++n;
  return n;
}

// The store and data-layer lines of a run's log (the engine's warnings and
// errors from them).
std::vector<std::string> StoreLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    for (const char* tag : {"W/store:", "E/store:", "W/sdtile:", "E/sdtile:", "E/sqlite3:", "W/sqlite3:", "E/data.dir:",
                            "E/createdir:"}) {
      if (line.compare(0, strlen(tag), tag) == 0) lines.push_back(line);
    }
  }
  return lines;
}

// A run's picture of map 0 against the view's reference (`offline`: the
// offline reference, without the live traffic); empty when it matches.
std::string Picture(const std::string& out, const std::string& run, bool offline = false) {
  Frame frame;
  if (!frame.Read(out)) return "no picture of map 0 in " + out;
  Frame night;
  if (!night.Read(out, 1)) return "no picture of map 1 in " + out;
  return e2e::CompareWithReference(frame, kView, "faults_" + run, offline ? kView.offlineReference : kView.reference,
                                   false);
}

// The stored bytes of every tile of `tiles` the data folder's stores hold.
std::map<Tile, std::string> StoredTiles(const std::string& dataFolder, const std::set<Tile>& tiles) {
  StoreReader store(dataFolder);
  return store.StoredBytes(tiles);
}

// The most tiles stored that a progress line of a running demo reports
// ("mapdemo:   1.5 s: tiles requested N, stored M, ..."); 0 before the first
// such line. The closing headline ("mapdemo: tiles requested ...") is not
// read: it comes once the maps are done.
uint64_t StoredWhileRunning(const std::string& output) {
  static const char kProgress[] = " s: tiles requested ";
  static const char kStored[] = ", stored ";
  uint64_t most = 0;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 8, "mapdemo:") != 0) continue;
    const size_t progress = line.find(kProgress);
    if (progress == std::string::npos) continue;
    const size_t at = line.find(kStored, progress);
    if (at == std::string::npos) continue;
    const uint64_t stored = strtoull(line.c_str() + at + strlen(kStored), nullptr, 10);
    if (stored > most) most = stored;
  }
  return most;
}

std::set<Tile> Asked(const Requests& requests) {
  std::set<Tile> all = requests.ok;
  all.insert(requests.failed.begin(), requests.failed.end());
  return all;
}

class DemoFaultsTest : public ::testing::Test {
 protected:
  // A clean run's stores, made once for the suite: what a damaged run may
  // store.
  struct CleanRun {
    qtk_test::TempDir dir{"demo-faults-clean"};
    std::string out = dir / "out";
    int status = -1;
    std::string output;
    std::map<Tile, std::string> stored;
  };
  static const CleanRun& Clean() {
    if (clean_ == nullptr) {
      clean_ = std::make_unique<CleanRun>();
      clean_->status = e2e::RunDemo(clean_->out, Args({}));
      clean_->output = e2e::RunOutput(clean_->out);
      clean_->stored = StoredTiles(clean_->out + "/data", Asked(demo_run::ReadRequests(clean_->out)));
    }
    return *clean_;
  }
  static void TearDownTestSuite() { clean_.reset(); }

  qtk_test::TempDir dir_{"demo-faults"};
  std::string out_ = dir_ / "out";

 private:
  static std::unique_ptr<CleanRun> clean_;
};
std::unique_ptr<DemoFaultsTest::CleanRun> DemoFaultsTest::clean_;

// A sixth of the requests stalled (their first ask; the proxy holds them
// until the run ends): both maps complete with every stall still held, the
// stalled requests stopped at their deadline and asked for again.
TEST_F(DemoFaultsTest, StalledRequestsHoldUpNoOtherTile) {
  const int status = e2e::RunDemo(out_, Args({"--faults", "stall:16%:first=1", "--request-deadline", kDeadlineMs}));
  const std::string output = e2e::RunOutput(out_);
  ASSERT_EQ(status, 0) << output;
  EXPECT_EQ(Count(output, "every visible tile is ready"), 1u) << output;
  const std::string diff = Picture(out_, "stall");
  EXPECT_TRUE(diff.empty()) << diff;
  // "mapdemo: faults: N requests, stall K; K still stalled": every stall was
  // still held when the maps were complete.
  const size_t at = output.find("mapdemo: faults: ");
  ASSERT_NE(at, std::string::npos) << output;
  std::istringstream line(output.substr(at, output.find('\n', at) - at));
  std::string word;
  size_t requests = 0;
  size_t stalled = 0;
  size_t held = 0;
  line >> word >> word >> requests >> word >> word >> stalled;
  while (line >> word && word != "still") held = strtoul(word.c_str(), nullptr, 10);
  EXPECT_GT(stalled, 0u) << output;
  EXPECT_EQ(held, stalled) << "the maps did not wait for a stalled request";
  // Stopped at their deadline (those asked for after the maps were
  // complete may still wait for theirs when the run ends).
  EXPECT_GT(Count(output, "no first byte within 1500 ms; stopped"), 0u) << output;
}

// A share of the answers changed (bytes flipped) or cut (short with a length
// to match, or short of the declared length): nothing damaged is drawn or
// stored, and a clean online run over the same stores, then an offline run,
// draw the reference too.
TEST_F(DemoFaultsTest, DamagedAnswersAreNeitherDrawnNorStored) {
  const CleanRun& clean = Clean();
  ASSERT_EQ(clean.status, 0) << clean.output;
  ASSERT_FALSE(clean.stored.empty()) << clean.output;

  const int status =
      e2e::RunDemo(out_, Args({"--faults", "flip:30%:first=1:flips=2;cut-short:15%:first=1;truncate:15%:first=1",
                               "--fault-seed", "5", "--request-deadline", kDeadlineMs}));
  const std::string output = e2e::RunOutput(out_);
  ASSERT_EQ(status, 0) << output;
  std::string diff = Picture(out_, "damaged");
  EXPECT_TRUE(diff.empty()) << diff;
  EXPECT_GT(Count(output, "fails its check (damaged or cut short); not kept, asked for again"), 0u) << output;

  const std::set<Tile> asked = Asked(demo_run::ReadRequests(out_));
  const std::map<Tile, std::string> stored = StoredTiles(out_ + "/data", asked);
  EXPECT_FALSE(stored.empty());
  for (const auto& entry : stored) {
    auto same = clean.stored.find(entry.first);
    ASSERT_NE(same, clean.stored.end()) << "a tile a clean run did not store: " << entry.first.second;
    EXPECT_EQ(same->second, entry.second)
        << "tile " << entry.first.second << " of type " << entry.first.first << " is stored damaged";
  }

  ASSERT_EQ(e2e::RunDemo(out_, Args({"--keep-data"})), 0) << e2e::RunOutput(out_);
  diff = Picture(out_, "after_damage");
  EXPECT_TRUE(diff.empty()) << diff;
  ASSERT_EQ(e2e::RunDemo(out_, Args({"--offline"})), 0) << e2e::RunOutput(out_);
  diff = Picture(out_, "offline_after_damage", true);
  EXPECT_TRUE(diff.empty()) << diff;
}

// The data folder's files fail as on a full disk (with room for a few pages
// only) or a read-only file system: the cause is said once with the
// system's text, and the store says nothing else; the maps are drawn from
// the tiles kept in memory.
TEST_F(DemoFaultsTest, AStoreThatCannotWriteSaysWhyOnceAndTheMapsAreDrawn) {
  struct Case {
    const char* name;
    const char* fault;
    const char* said;
  } cases[] = {
      {"full", "full:20000", "cannot write: disk full (No space left on device, errno 28)"},
      {"read-only", "read-only", "read-only (Read-only file system, errno 30)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir_ / c.name;
    const int status = e2e::RunDemo(out, Args({"--store-fault", c.fault}));
    const std::string output = e2e::RunOutput(out);
    ASSERT_EQ(status, 0) << output;
    const std::string diff = Picture(out, c.name);
    EXPECT_TRUE(diff.empty()) << diff;
    EXPECT_EQ(Count(output, "database or disk is full"), 0u) << output;
    EXPECT_EQ(Count(output, "no transaction is active"), 0u) << output;
    // A store whose table could not be made is not read as if it had one.
    EXPECT_EQ(Count(output, "no such table"), 0u) << output;
    // The cause once for each store file that meets it (the tile store, and
    // the data profiler's statistics store when it writes during the run),
    // what it means for the tiles, and at most that a write went through
    // again.
    const std::vector<std::string> lines = StoreLines(output);
    size_t said = 0;
    for (const char* file : {"/gb_v6.kpz ", "/monitor_data.kpz "}) {
      size_t times = 0;
      for (const std::string& line : lines) {
        if (line.find(file) != std::string::npos && line.find(c.said) != std::string::npos) ++times;
      }
      EXPECT_LE(times, 1u) << file << "\n" << demo_run::Join(lines);
      said += times;
    }
    EXPECT_EQ(Count(output, c.said), said) << output;
    EXPECT_GE(said, 1u) << output;
    EXPECT_LE(lines.size(), 2u + said) << demo_run::Join(lines);
  }
}

// The store folder deleted while the maps load (some answers still to come:
// a stalled share of the requests is asked for again after its deadline):
// that the store is gone is said once, the maps are drawn, and the store is
// made again, holding the tiles filed after the deletion.
TEST_F(DemoFaultsTest, AStoreFolderDeletedDuringARunIsSaidOnceAndMadeAgain) {
  std::vector<std::string> args = {"--width",      e2e::kSideText, "--height",
                                   e2e::kSideText, "--timeout",    e2e::kRunTimeoutS};
  const std::vector<std::string> rest = Args({"--faults", "stall:40%:first=1", "--request-deadline", kDeadlineMs});
  args.insert(args.end(), rest.begin(), rest.end());
  const pid_t pid = demo_run::StartDemo(out_, args);
  ASSERT_GT(pid, 0);
  // The first tiles are stored: then the store folder goes. (How many a
  // progress line reports first depends on the machine's speed: any.)
  const auto end = std::chrono::steady_clock::now() + demo_run::kRunBound;
  bool stored = false;
  while (!stored && std::chrono::steady_clock::now() < end) {
    const std::string output = e2e::RunOutput(out_);
    stored = StoredWhileRunning(output) > 0;
    if (!stored) std::this_thread::sleep_for(demo_run::kRunPoll);
  }
  ASSERT_TRUE(stored) << e2e::RunOutput(out_);
  // The folder leaves its place at once (a rename), then goes: removed in
  // place, a file the run creates between the removal of the entries and of
  // the folder would leave the folder standing.
  const std::string gone = out_ + "/data/cache.gone";
  ASSERT_EQ(rename((out_ + "/data/cache").c_str(), gone.c_str()), 0) << strerror(errno);
  ASSERT_TRUE(demo_host::DemoRemoveTree(gone));
  ASSERT_EQ(demo_run::WaitDemo(pid), 0) << e2e::RunOutput(out_);
  const std::string output = e2e::RunOutput(out_);
  EXPECT_EQ(Count(output, "cannot write: gone (No such file or directory, errno 2)") +
                Count(output, "cannot open: gone (No such file or directory, errno 2)"),
            1u)
      << output;
  EXPECT_EQ(Count(output, "every visible tile is ready"), 1u) << output;
  // The store was made again and holds sound tiles (a stored tile reads back
  // only when it matches its check).
  const std::map<Tile, std::string> kept = StoredTiles(out_ + "/data", Asked(demo_run::ReadRequests(out_)));
  EXPECT_FALSE(kept.empty()) << output;
}

}  // namespace
