// mapdemo as its user runs it, as a child process over a scratch folder:
// the stores a run leaves are opened and checked with the data layer's own
// readers (SQLite's integrity check through the store's database class,
// every tile the network service fetched read back through a fresh data
// engine's tile service, which unpacks and validates it); a run killed
// mid-way is started again over the same folder; an offline run asks for no
// tile that is stored.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/host/tests/demo_run_support.h"
#include "devkit/egl/tests/reference_image.h"
#include "map_data/sqlite/sqlite_database.h"
#include "map_data/vfs/store_header.h"
#include "qtk/tests/temp_dir.h"

namespace {

using demo_run::Join;
using demo_run::kNoServiceType;
using demo_run::StoredServiceType;
using demo_run::Tile;

// A small surface and one map keep a run short under the sanitizers; the
// time-out is generous for a loaded machine.
constexpr char kRunSize[] = "256";
constexpr char kRunTimeoutS[] = "240";
constexpr auto kRunPoll = std::chrono::milliseconds(20);
// The demo's exit status when the tiles did not all reach the GPU in time.
constexpr int kRunTimedOutStatus = 3;
// A run is killed once this many tiles were answered.
constexpr size_t kRunKillAfterTiles = 2;
constexpr char kSqliteMagic[] = "SQLite format 3";

std::vector<std::string> RunArgs(std::vector<std::string> args) {
  args.insert(args.begin(), {"--maps", "1", "--width", kRunSize, "--height", kRunSize, "--timeout", kRunTimeoutS});
  return args;
}

int RunDemo(const std::string& out, const std::vector<std::string>& args) {
  return demo_run::RunDemo(out, RunArgs(args));
}

// The tiles of the run's request log that the engine keeps in its store
// (the first frame's world view also asks for coarse tiles the server does
// not hold; they are stored as the server's answer that it has none).
demo_run::Requests RunStoredRequests(const std::string& out) {
  demo_run::Requests all = demo_run::ReadRequests(out);
  demo_run::Requests stored;
  for (const Tile& tile : all.ok) {
    if (StoredServiceType(tile) != kNoServiceType) stored.ok.insert(tile);
  }
  for (const Tile& tile : all.failed) {
    if (StoredServiceType(tile) != kNoServiceType) stored.failed.insert(tile);
  }
  return stored;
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

// An online run draws every visible tile; its stores pass the integrity
// check and hold every tile it fetched. The offline run over them draws
// the same view again, asks the network for no stored tile, and leaves the
// stores valid.
TEST(DemoRunTest, OnlineRunLeavesValidStoresAndOfflineRunAsksForNothingStored) {
  qtk_test::TempDir dir("demo-run");
  const std::string out = dir / "out";
  ASSERT_EQ(RunDemo(out, {}), 0) << demo_run::RunOutput(out);
  const demo_run::Requests online = RunStoredRequests(out);
  ASSERT_FALSE(online.ok.empty()) << demo_run::RunOutput(out);
  {
    size_t checked = 0;
    const std::vector<std::string> corrupt = RunDemoCorruptStores(out + "/data", &checked);
    EXPECT_GT(checked, 0u);
    EXPECT_TRUE(corrupt.empty()) << Join(corrupt);
    demo_run::StoreReader store(out + "/data");
    ASSERT_TRUE(store.Ready());
    EXPECT_EQ(store.Stored(online.ok), online.ok);
  }

  // Every visible tile is stored, or known to have no data: the offline run
  // brings them all to the GPU.
  ASSERT_EQ(RunDemo(out, {"--offline"}), 0) << demo_run::RunOutput(out);
  const demo_run::Requests offline = RunStoredRequests(out);
  demo_run::StoreReader store(out + "/data");
  ASSERT_TRUE(store.Ready());
  std::set<Tile> asked = offline.ok;
  asked.insert(offline.failed.begin(), offline.failed.end());
  EXPECT_TRUE(store.Stored(asked).empty()) << demo_run::RunOutput(out);
  // Nothing answered offline: the server is stopped.
  EXPECT_TRUE(offline.ok.empty());
  size_t checked = 0;
  EXPECT_TRUE(RunDemoCorruptStores(out + "/data", &checked).empty());
}

// A run killed once tiles were answered leaves stores that pass the
// integrity check; started again over the same folder it asks only for the
// tiles that were not stored, draws every visible tile and ends with every
// answer of the server stored.
TEST(DemoRunTest, RunKilledMidwayRecoversWhenStartedAgain) {
  qtk_test::TempDir dir("demo-kill");
  const std::string out = dir / "out";
  const pid_t child = demo_run::StartDemo(out, RunArgs({}));
  ASSERT_GT(child, 0);
  const auto deadline = std::chrono::steady_clock::now() + demo_run::kRunBound;
  int status = 0;
  bool exited = false;
  while (RunStoredRequests(out).ok.size() < kRunKillAfterTiles && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child, &status, WNOHANG) != 0) {
      exited = true;
      break;
    }
    std::this_thread::sleep_for(kRunPoll);
  }
  if (!exited) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_FALSE(exited) << "the run ended before it was killed:\n" << demo_run::RunOutput(out);
  ASSERT_TRUE(WIFSIGNALED(status));
  const demo_run::Requests before = RunStoredRequests(out);
  ASSERT_GE(before.ok.size(), kRunKillAfterTiles);

  size_t checked = 0;
  std::vector<std::string> corrupt = RunDemoCorruptStores(out + "/data", &checked);
  EXPECT_TRUE(corrupt.empty()) << Join(corrupt);
  std::set<Tile> storedAtKill;
  {
    demo_run::StoreReader store(out + "/data");
    ASSERT_TRUE(store.Ready());
    storedAtKill = store.Stored(before.ok);
  }

  const int again = RunDemo(out, {"--keep-data"});
  ASSERT_NE(again, kRunTimedOutStatus) << demo_run::RunOutput(out);
  ASSERT_EQ(again, 0) << demo_run::RunOutput(out);
  const demo_run::Requests after = RunStoredRequests(out);
  for (const std::set<Tile>* tiles : {&after.ok, &after.failed}) {
    for (const Tile& tile : *tiles) {
      EXPECT_EQ(storedAtKill.count(tile), 0u)
          << "stored tile " << tile.second << " of type " << tile.first << " asked again";
    }
  }
  corrupt = RunDemoCorruptStores(out + "/data", &checked);
  EXPECT_TRUE(corrupt.empty()) << Join(corrupt);
  // Every answer of the server is stored: the tiles, and for the requests
  // that failed (coarse tiles beyond the city), that it has no such tile.
  demo_run::StoreReader store(out + "/data");
  ASSERT_TRUE(store.Ready());
  std::set<Tile> fetched = storedAtKill;
  fetched.insert(after.ok.begin(), after.ok.end());
  fetched.insert(after.failed.begin(), after.failed.end());
  EXPECT_EQ(store.Stored(fetched), fetched);
}

}  // namespace

// A camera given outside the fixture city's data would draw an empty map:
// the demo says so in one line, with the data's extent, and exits 2 before
// the engine starts. A camera inside runs (the other cases).
TEST(DemoRunTest, CameraOutsideTheDataIsRefusedWithTheDataExtent) {
  qtk_test::TempDir dir("demo-run-outside");
  const std::string out = dir / "out";
  EXPECT_EQ(RunDemo(out, {"--lon", "116.41", "--lat", "39.91"}), 2) << demo_run::RunOutput(out);
  const std::string said = demo_run::RunOutput(out);
  EXPECT_NE(said.find("mapdemo: the camera (116.410000, 39.910000) lies outside the fixture city's data: "
                      "longitude 116.3672 to 116.4551, latitude 59.9854 to 60.0293"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("engine log"), std::string::npos) << "the engine started:\n" << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// The map holds the pitch to its limit at the zoom; the demo says when the
// drawn pitch is not the one asked.
TEST(DemoRunTest, APitchBeyondTheZoomsLimitIsSaid) {
  qtk_test::TempDir dir("demo-run-pitch");
  const std::string out = dir / "out";
  ASSERT_EQ(RunDemo(out, {"--width", "64", "--height", "64", "--frames", "2", "--zoom", "15", "--pitch", "50"}), 0)
      << demo_run::RunOutput(out);
  const std::string said = demo_run::RunOutput(out);
  EXPECT_NE(said.find("mapdemo: map 0: pitch 50.0 asked, drawn at 40.0, the map's pitch limit at zoom 15.00"),
            std::string::npos)
      << said;
}

namespace {

// The right edge strip of an upscaled frame with depth of field (a share of
// the width, in the rows the camera's target keeps in focus) and how far it
// may differ from the frame without the upscale (mean channel levels; a band
// of the clear colour there came to about 29 at 1080 x 1920, the upscale
// alone to 3).
constexpr double kEdgeShare = 0.02;
constexpr double kFocusRowsFrom = 0.4;
constexpr double kFocusRowsTo = 0.6;
constexpr double kMaxEdgeDifference = 10.0;

// One picture of mapdemo's map 0.
struct EffectsFrame {
  std::vector<uint8_t> rgba;
  uint32_t width = 0;
  uint32_t height = 0;
  // The mean of the colour channels over rows [from, to) of the height.
  double Mean(double from, double to) const {
    double sum = 0;
    size_t n = 0;
    for (uint32_t y = static_cast<uint32_t>(from * height); y < static_cast<uint32_t>(to * height); ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) sum += rgba[(y * width + x) * 4 + c];
        n += 3;
      }
    }
    return n > 0 ? sum / n : 0.0;
  }
  // The detail of rows [from, to): the mean channel step between neighbours.
  double Detail(double from, double to) const {
    double sum = 0;
    size_t n = 0;
    for (uint32_t y = static_cast<uint32_t>(from * height); y < static_cast<uint32_t>(to * height); ++y) {
      for (uint32_t x = 1; x < width; ++x) {
        for (int c = 0; c < 3; ++c) sum += abs(rgba[(y * width + x) * 4 + c] - rgba[(y * width + x - 1) * 4 + c]);
        n += 3;
      }
    }
    return n > 0 ? sum / n : 0.0;
  }
};

// The mean channel difference of two frames over rows [from, to).
double EffectsDifference(const EffectsFrame& a, const EffectsFrame& b, double from, double to) {
  double sum = 0;
  size_t n = 0;
  for (uint32_t y = static_cast<uint32_t>(from * a.height); y < static_cast<uint32_t>(to * a.height); ++y) {
    for (uint32_t x = 0; x < a.width; ++x) {
      for (int c = 0; c < 3; ++c) sum += abs(a.rgba[(y * a.width + x) * 4 + c] - b.rgba[(y * a.width + x) * 4 + c]);
      n += 3;
    }
  }
  return n > 0 ? sum / n : 0.0;
}

// The mean channel difference of two frames over their right edge strip
// (`share` of the width) in rows [from, to) of the height.
double EffectsRightEdgeDifference(const EffectsFrame& a, const EffectsFrame& b, double share, double from, double to) {
  double sum = 0;
  size_t n = 0;
  const uint32_t columns = static_cast<uint32_t>(share * a.width);
  for (uint32_t y = static_cast<uint32_t>(from * a.height); y < static_cast<uint32_t>(to * a.height); ++y) {
    for (uint32_t x = a.width - columns; x < a.width; ++x) {
      for (int c = 0; c < 3; ++c) sum += abs(a.rgba[(y * a.width + x) * 4 + c] - b.rgba[(y * a.width + x) * 4 + c]);
      n += 3;
    }
  }
  return n > 0 ? sum / n : 0.0;
}

bool RunEffects(const std::string& out, const std::string& effects, EffectsFrame* frame,
                std::vector<std::string> size = {}) {
  size.insert(size.end(), {"--effects", effects});
  const int rc = RunDemo(out, size);
  if (rc != 0) {
    ADD_FAILURE() << "--effects " << effects << " exited " << rc << "\n" << demo_run::RunOutput(out);
    return false;
  }
  return devkit::testing::ReadPngRgba(out + "/map-0.png", &frame->rgba, &frame->width, &frame->height) &&
         frame->width > 0 && frame->height > 0;
}

// The frame without effects, which two cases measure against: the same run
// (the same arguments, so the same picture) made once per process, by the
// first case that asks; later cases copy it. False when that run failed
// (each asking case then fails).
bool RunNoEffects(const std::string& out, EffectsFrame* frame) {
  static EffectsFrame none;
  static bool made = false;
  static bool ok = false;
  if (!made) {
    made = true;
    ok = RunEffects(out, "none", &none);
  } else if (!ok) {
    ADD_FAILURE() << "the run without effects failed in an earlier case";
  }
  if (ok) *frame = none;
  return ok;
}

}  // namespace

// The pixels of `b` that differ from `a` by more than 8 levels in a
// channel, and how many of them `b` draws darker.
struct ChangedPixels {
  size_t changed = 0;
  size_t darker = 0;
};
ChangedPixels CountChangedPixels(const EffectsFrame& a, const EffectsFrame& b) {
  ChangedPixels out;
  for (size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4) {
    int step = 0;
    int sum = 0;
    for (size_t c = 0; c < 3; ++c) {
      step = std::max(step, abs(a.rgba[i + c] - b.rgba[i + c]));
      sum += b.rgba[i + c] - a.rgba[i + c];
    }
    if (step <= 8) continue;
    ++out.changed;
    if (sum < 0) ++out.darker;
  }
  return out;
}

// Depth of field and the shock wave read the scene's depth: alone, each
// changes the picture; depth of field keeps the camera's target (the middle
// of the frame) sharp and blurs the far rows at the top; with every effect
// on, the frame is drawn. The planar reflection mirrors the buildings'
// walls in the ground and the areas at their feet (the day
// configuration's buildings produce it, the ground and area layers receive
// it at a quarter's strength): grey walls on pale ground, a few per cent of
// the pixels, darker.
TEST(DemoRunTest, DepthOfFieldAndTheShockWaveShowAloneAndDepthOfFieldFocusesOnTheTarget) {
  qtk_test::TempDir dir("demo-run-dof");
  EffectsFrame none, dof, shock, lit, litDof, litReflection, all;
  ASSERT_TRUE(RunNoEffects(dir / "none", &none));
  ASSERT_TRUE(RunEffects(dir / "dof", "dof", &dof));
  ASSERT_TRUE(RunEffects(dir / "shock", "shockwave", &shock));
  ASSERT_TRUE(RunEffects(dir / "lit", "shadows", &lit));
  ASSERT_TRUE(RunEffects(dir / "litdof", "shadows,dof", &litDof));
  ASSERT_TRUE(RunEffects(dir / "litreflection", "shadows,reflection", &litReflection));
  ASSERT_TRUE(RunEffects(dir / "all", "all", &all));
  ASSERT_EQ(lit.rgba.size(), litReflection.rgba.size());
  const size_t pixels = lit.rgba.size() / 4;
  const ChangedPixels reflected = CountChangedPixels(lit, litReflection);
  EXPECT_GT(reflected.changed, pixels / 50) << "the walls are mirrored in the ground";
  EXPECT_LT(reflected.changed, pixels / 5) << "more than the ground at the walls' feet changed";
  EXPECT_GT(reflected.darker, reflected.changed * 3 / 4) << "the mirrored walls are darker than the ground";
  EXPECT_GT(EffectsDifference(none, dof, 0.0, 1.0), 2.0) << "depth of field alone changes the picture";
  EXPECT_GT(EffectsDifference(none, shock, 0.0, 1.0), 2.0) << "the shock wave alone changes the picture";
  // The target's rows stay as sharp as without depth of field; the far rows
  // lose most of their detail.
  EXPECT_LT(EffectsDifference(lit, litDof, 0.45, 0.55), 6.0);
  EXPECT_GT(litDof.Detail(0.45, 0.55), lit.Detail(0.45, 0.55) * 0.8);
  EXPECT_LT(litDof.Detail(0.05, 0.2), lit.Detail(0.05, 0.2) * 0.6);
  EXPECT_GT(litDof.Mean(0.0, 1.0), lit.Mean(0.0, 1.0) * 0.8) << "not a dark frame";
  // Every effect at once: the stages after depth of field read what it drew.
  EXPECT_GT(all.Mean(0.0, 1.0), lit.Mean(0.0, 1.0) * 0.8) << "not a dark frame";
}

// A device asked for 4 samples a pixel (--msaa 4) smooths the map under the
// day post chain: the scene is drawn offscreen, so its target takes the
// samples too (a multisampled surface alone changed no pixel). Edges
// change, nothing else: many pixels differ a little, the picture as a whole
// hardly.
TEST(DemoRunTest, MultisamplingSmoothsTheSceneUnderThePostChain) {
  qtk_test::TempDir dir("demo-run-msaa");
  EffectsFrame single, multi;
  for (auto* run : {&single, &multi}) {
    const std::string out = dir / (run == &single ? "single" : "multi");
    std::vector<std::string> args;
    if (run == &multi) args = {"--msaa", "4"};
    ASSERT_EQ(RunDemo(out, args), 0) << demo_run::RunOutput(out);
    ASSERT_TRUE(devkit::testing::ReadPngRgba(out + "/map-0.png", &run->rgba, &run->width, &run->height));
  }
  ASSERT_EQ(single.rgba.size(), multi.rgba.size());
  size_t edges = 0;
  for (size_t i = 0; i < single.rgba.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      if (abs(single.rgba[i + c] - multi.rgba[i + c]) > 8) {
        ++edges;
        break;
      }
    }
  }
  const size_t pixels = single.rgba.size() / 4;
  EXPECT_GT(edges, pixels / 200) << "the edges kept their steps";
  EXPECT_LT(EffectsDifference(single, multi, 0.0, 1.0), 2.0) << "more than the edges changed";
}

// Upscaled (fsr1: the scene draws a share of the frame, the upscale widens
// it), depth of field keeps the frame's right edge as without the upscale
// in the rows it keeps in focus: no band of the clear colour there. A tall
// frame gives the edge strip enough pixels.
TEST(DemoRunTest, DepthOfFieldKeepsTheEdgesOfAnUpscaledFrame) {
  qtk_test::TempDir dir("demo-run-dof-fsr");
  const std::vector<std::string> tall = {"--width", "540", "--height", "960"};
  EffectsFrame dof, upscaled;
  ASSERT_TRUE(RunEffects(dir / "dof", "dof", &dof, tall));
  ASSERT_TRUE(RunEffects(dir / "dof-fsr", "dof,fsr1", &upscaled, tall));
  ASSERT_EQ(dof.width, upscaled.width);
  ASSERT_EQ(dof.height, upscaled.height);
  EXPECT_LT(EffectsRightEdgeDifference(dof, upscaled, kEdgeShare, kFocusRowsFrom, kFocusRowsTo), kMaxEdgeDifference);
}

// Fog and ambient occlusion each show their own: with fog asked, the fog
// pass veils the distance (the frame's top rows), which ambient occlusion
// leaves clear; near the camera the two agree. A tall frame shows enough of
// the distance.
TEST(DemoRunTest, FogVeilsTheDistanceWhereAmbientOcclusionDoesNot) {
  qtk_test::TempDir dir("demo-run-fog");
  const std::vector<std::string> tall = {"--width", "540", "--height", "960"};
  EffectsFrame fog, ao;
  ASSERT_TRUE(RunEffects(dir / "fog", "fog", &fog, tall));
  ASSERT_TRUE(RunEffects(dir / "ao", "ssao", &ao, tall));
  EXPECT_GT(EffectsDifference(fog, ao, 0.0, 0.15), 10.0);
  EXPECT_LT(EffectsDifference(fog, ao, 0.7, 1.0), 3.0);
}

namespace {

// The mean channel value of `frame` over the pixels `mask` marks.
double EffectsMaskedMean(const EffectsFrame& frame, const std::vector<bool>& mask) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (!mask[i]) continue;
    for (int c = 0; c < 3; ++c) sum += frame.rgba[i * 4 + c];
    n += 3;
  }
  return n > 0 ? sum / n : 0.0;
}

// The pixels of a day frame that draw roads and labels rather than the pale
// ground, roofs and walls: strongly coloured (the road fills, the subway
// line) or dark (label text and outlines).
constexpr int kRoadColourSpread = 60;
constexpr int kDarkChannelMean = 100;
std::vector<bool> EffectsRoadAndLabelPixels(const EffectsFrame& frame) {
  std::vector<bool> mask(static_cast<size_t>(frame.width) * frame.height);
  for (size_t i = 0; i < mask.size(); ++i) {
    const uint8_t* p = &frame.rgba[i * 4];
    const int high = std::max({p[0], p[1], p[2]});
    const int low = std::min({p[0], p[1], p[2]});
    mask[i] = high - low > kRoadColourSpread || (p[0] + p[1] + p[2]) / 3 < kDarkChannelMean;
  }
  return mask;
}

// The share of pixels whose channels differ by more than `levels`.
double EffectsChangedShare(const EffectsFrame& a, const EffectsFrame& b, int levels) {
  size_t changed = 0;
  const size_t n = static_cast<size_t>(a.width) * a.height;
  for (size_t i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) {
      if (abs(a.rgba[i * 4 + c] - b.rgba[i * 4 + c]) > levels) {
        ++changed;
        break;
      }
    }
  }
  return n > 0 ? static_cast<double>(changed) / static_cast<double>(n) : 0.0;
}

}  // namespace

// The day map's bloom and colour grading follow the fixture city's feature
// profile: bloom keeps the roads and labels within a tenth of their
// brightness without it, while the bright ground's highlights glow (the
// frame grows brighter); the grade changes the whole picture, not only the
// edges that a neutral grade's table rounds.
TEST(DemoRunTest, BloomKeepsTheDayMapLegibleAndGradingChangesThePicture) {
  qtk_test::TempDir dir("demo-run-profile");
  EffectsFrame none, bloom, grading;
  ASSERT_TRUE(RunNoEffects(dir / "none", &none));
  ASSERT_TRUE(RunEffects(dir / "bloom", "bloom", &bloom));
  ASSERT_TRUE(RunEffects(dir / "grading", "grading", &grading));
  const std::vector<bool> roads = EffectsRoadAndLabelPixels(none);
  ASSERT_GT(std::count(roads.begin(), roads.end(), true), static_cast<std::ptrdiff_t>(roads.size() / 10))
      << "the frame shows roads and labels";
  const double roadsNone = EffectsMaskedMean(none, roads);
  EXPECT_NEAR(EffectsMaskedMean(bloom, roads), roadsNone, roadsNone * 0.1) << "bloom keeps roads and labels";
  EXPECT_GT(bloom.Mean(0.0, 1.0), none.Mean(0.0, 1.0) + 1.0) << "the highlights glow";
  EXPECT_LT(bloom.Mean(0.0, 1.0), 250.0) << "not a white frame";
  EXPECT_GT(EffectsChangedShare(none, grading, 4), 0.2) << "the grade shows beyond the edges";
}

// The telemetry scene records typed streams (main type 3, sub types 7 and 9
// in one file) and operation records (main type 5, sub type 1) beside its
// log lines; the scene's server writes each stream upload decoded: the file
// header, then every frame with its types, checksum and unscrambled payload.
TEST(DemoRunTest, TelemetrySceneWritesItsStreamUploadsDecoded) {
  qtk_test::TempDir dir("demo-run-telemetry");
  const std::string out = dir / "out";
  ASSERT_EQ(demo_run::RunDemo(out, {"--width", "64", "--height", "32", "--maps", "1", "--frames", "2", "--scene",
                                    "telemetry", "--timeout", kRunTimeoutS}),
            0)
      << demo_run::RunOutput(out);
  // The log upload is still written beside the stream uploads.
  EXPECT_EQ(0, access((out + "/telemetry/upload_1.txt").c_str(), R_OK)) << demo_run::RunOutput(out);
  std::string streams;
  size_t files = 0;
  for (size_t index = 1;; ++index) {
    std::ifstream in(out + "/telemetry/stream_upload_" + std::to_string(index) + ".txt");
    if (!in) break;
    std::stringstream text;
    text << in.rdbuf();
    streams += text.str();
    ++files;
  }
  ASSERT_EQ(files, 2u) << demo_run::RunOutput(out);
  // Three records of each sub type in the group's file, three operation
  // records in the other; every header counts its frames and every frame
  // checksum holds.
  EXPECT_NE(streams.find("frames 6 content_length"), std::string::npos) << streams;
  EXPECT_NE(streams.find("frames read 6 (as the header says)"), std::string::npos) << streams;
  EXPECT_NE(streams.find("frames 3 content_length"), std::string::npos) << streams;
  EXPECT_NE(streams.find("frames read 3 (as the header says)"), std::string::npos) << streams;
  EXPECT_EQ(streams.find("crc bad"), std::string::npos) << streams;
  const struct {
    const char* part;
    int count;
  } kTable[] = {{"main 3 sub 7 length", 3},
                {"main 3 sub 9 length", 3},
                {"main 5 sub 1 length", 3},
                {"text \"mapdemo stream 3/9 #2\"", 1},
                {"target /ws/shield/orvostream/upload?is_bin=1", 2},
                // Posted, with the checksum header of the very body.
                {"request POST ", 2},
                {"crc32 header ok", 2}};
  for (const auto& row : kTable) {
    int n = 0;
    for (size_t at = streams.find(row.part); at != std::string::npos; at = streams.find(row.part, at + 1)) ++n;
    EXPECT_EQ(n, row.count) << row.part << "\n" << streams;
  }
  const std::string said = demo_run::RunOutput(out);
  EXPECT_NE(said.find("2 stream upload(s) received, 2 decoded with 9 frame(s)"), std::string::npos) << said;
  // The run ends once the recorder has taken both answers: the accepted
  // files are gone from its folder, none is left for a later run to send
  // again.
  const std::string records = out + "/data/log/rlq/record";
  constexpr char kFileTime[] = "file_time ";
  size_t uploaded = 0;
  for (size_t at = streams.find(kFileTime); at != std::string::npos; at = streams.find(kFileTime, at + 1)) {
    const size_t begin = at + sizeof(kFileTime) - 1;
    const std::string time = streams.substr(begin, streams.find(' ', begin) - begin);
    ++uploaded;
    for (const char* folder : {"/3/7/", "/5/1/"}) {
      const std::string file = records + folder + "orvostream_" + time + ".dat";
      EXPECT_NE(0, access(file.c_str(), F_OK)) << file << " is still there\n" << said;
    }
  }
  EXPECT_EQ(uploaded, 2u) << streams;
}
