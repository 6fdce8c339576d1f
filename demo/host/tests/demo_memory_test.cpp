// What mapdemo --memory prints: for each map a table of what it holds, its
// surface buffers sized to the surface the host gave it, multisample storage
// only where the host's device asked for it, no render target of a stage
// that does not run, no frame buffer of its own for a view alone on its
// surface, a total that sums each byte once, and the process's peak RSS.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "demo/host/tests/demo_run_support.h"
#include "qtk/tests/temp_dir.h"

// Named: the module's test files are built as one unit.
namespace demo_memory_test {

constexpr int kMemWidth = 96;
constexpr int kMemHeight = 64;
constexpr uint64_t kMemPixels = static_cast<uint64_t>(kMemWidth) * kMemHeight;
// Bytes a pixel of one sample of a colour (8-8-8-8) or depth-stencil (24/8)
// attachment.
constexpr uint64_t kMemMultisampledTargetBytes = 4;
// Most bytes a pixel the surface and the render targets of one view hold
// together without the lighting stages: the single-sampled surface (colour
// and depth-stencil, 8), the view's 4x frame buffer (colour and
// depth-stencil, 32) and the depth of the pipeline's scene frame buffer (4;
// the pipeline's colours are textures, not render targets).
constexpr uint64_t kMemViewBytesPerPixelBound = 44;
// The same without multisampling: the surface and the pipeline's depth (each
// map's view is alone on its device's surface and draws straight onto it).
constexpr uint64_t kMemSingleSampledBytesPerPixelBound = 12;
constexpr char kMemMsaaSamples[] = "4";

struct MemRow {
  uint64_t value = 0;
  bool entries = false;
  bool detail = false;
};

// The rows of every map's table by map and name, and each map's total line.
struct MemTables {
  std::map<int, std::map<std::string, MemRow>> rows;
  std::map<int, uint64_t> totals;
  std::string summary;
};

MemTables MemParse(const std::string& text) {
  static const std::regex kRow("^mapdemo: memory map ([0-9]+): (  )?(.*\\S)\\s+([0-9]+) (bytes|entries)\\b.*$");
  MemTables tables;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("mapdemo: memory: ", 0) == 0) tables.summary = line;
    std::smatch m;
    if (!std::regex_match(line, m, kRow)) continue;
    const int map = std::stoi(m[1]);
    const uint64_t value = std::stoull(m[4]);
    if (m[3] == "total (detail rows not summed)") {
      tables.totals[map] = value;
      continue;
    }
    MemRow row;
    row.value = value;
    row.entries = m[5] == "entries";
    row.detail = m[2].matched;
    EXPECT_TRUE(tables.rows[map].emplace(m[3], row).second) << "twice: " << line;
  }
  return tables;
}

// Checks the two maps' tables of a run's output; `msaa`: the devices asked
// for 4x multisampling.
void MemCheckTables(const std::string& text, bool msaa) {
  const MemTables tables = MemParse(text);
  ASSERT_EQ(tables.rows.size(), 2u) << text;
  for (const auto& map : tables.rows) {
    SCOPED_TRACE("map " + std::to_string(map.first));
    const std::map<std::string, MemRow>& rows = map.second;
    auto value = [&rows](const std::string& name) {
      auto it = rows.find(name);
      return it != rows.end() ? it->second.value : UINT64_MAX;
    };
    // The host's surface: four bytes a pixel for its 8-8-8 colour and its
    // 24/8 depth-stencil, not multisampled: the view draws into its own
    // multisampled frame buffer (accounted under the view's trace name, not
    // under a map core part's) and copies it onto the surface.
    ASSERT_EQ(value("surface colour"), kMemPixels * 4) << text;
    EXPECT_EQ(value("surface depth-stencil"), kMemPixels * 4) << text;
    EXPECT_EQ(rows.count("surface multisample colour"), 0u) << text;
    EXPECT_EQ(rows.count("surface multisample depth-stencil"), 0u) << text;
    if (msaa) {
      const uint64_t view_targets = value("gpu render targets of mapview");
      ASSERT_NE(view_targets, UINT64_MAX) << text;
      EXPECT_GE(view_targets, kMemPixels * kMemMultisampledTargetBytes * 2) << "colour and depth-stencil, 2+ samples";
    } else {
      // A device that asked for none holds no multisample storage, and its
      // one view draws straight onto the surface: no buffer of the view's.
      EXPECT_EQ(rows.count("gpu render targets of mapview"), 0u) << text;
      EXPECT_EQ(rows.count("gpu textures of mapview"), 0u) << text;
    }
    EXPECT_EQ(rows.count("gpu render targets of mapcore.common"), 0u) << text;
    // Everything of the view's pixel size: the surface and every render
    // target.
    const uint64_t pixel_sized = value("surface colour") + value("surface depth-stencil") + value("gpu render targets");
    EXPECT_LE(pixel_sized, kMemPixels * (msaa ? kMemViewBytesPerPixelBound : kMemSingleSampledBytesPerPixelBound))
        << text;
    // A map without the lighting stages runs no pre-pass; its style's
    // anti-aliasing runs the post chain: the scene frame buffer and the
    // post frame buffer, the scene colour of the surface's size, and their
    // render targets.
    ASSERT_NE(rows.find("pipeline frame buffers"), rows.end()) << text;
    EXPECT_TRUE(rows.at("pipeline frame buffers").entries);
    EXPECT_EQ(value("pipeline frame buffers"), 2u);
    EXPECT_EQ(value("pipeline scene colour"), kMemPixels * 4) << text;
    EXPECT_EQ(rows.count("pipeline depth-normal"), 0u) << "no pre-pass";
    // The pipeline's textures are a breakdown of the GPU texture row, not
    // summed on top of it.
    EXPECT_TRUE(rows.at("pipeline scene colour").detail) << text;
    EXPECT_GE(value("gpu textures"), value("pipeline scene colour")) << text;
    EXPECT_GT(value("gpu render targets"), 0u);
    EXPECT_GT(value("gpu vertex buffers"), 0u);
    // Some tile table of the map holds tiles.
    uint64_t tiles = 0;
    for (const auto& row : rows) {
      if (row.first.rfind("tiles of data type ", 0) == 0) tiles += row.second.value;
    }
    EXPECT_GT(tiles, 0u);
    // The total counts the rows that are not details, each once.
    uint64_t sum = 0;
    for (const auto& row : rows) sum += row.second.detail || row.second.entries ? 0u : row.second.value;
    ASSERT_EQ(tables.totals.count(map.first), 1u);
    EXPECT_EQ(tables.totals.at(map.first), sum);
  }
  const std::string size = std::to_string(kMemWidth) + "x" + std::to_string(kMemHeight);
  EXPECT_EQ(tables.summary.rfind("mapdemo: memory: 2 map(s) at " + size + ", ", 0), 0u) << text;
  const size_t peak = tables.summary.find("peak RSS ");
  ASSERT_NE(peak, std::string::npos) << text;
  EXPECT_GT(strtol(tables.summary.c_str() + peak + 9, nullptr, 10), 0);
}

// Each map's table, run once with the devices asking for no multisampling
// (the demo's default) and once asking for 4x.
TEST(DemoMemoryTest, EachMapsTableHoldsItsSurfaceAndNoTargetOfAStageThatDoesNotRun) {
  for (const bool msaa : {false, true}) {
    SCOPED_TRACE(msaa ? "4x asked" : "no multisampling asked");
    qtk_test::TempDir dir("demo-memory");
    const std::string out = dir / "out";
    // The run goes on until every visible tile is on the GPU, so that the
    // tables hold the tiles of the view. Its maps draw from the built-in
    // configuration, without the day configuration's lighting stages.
    std::vector<std::string> args = {
        "--maps",    "2",   "--width",  std::to_string(kMemWidth), "--height", std::to_string(kMemHeight),
        "--timeout", "240", "--memory", "--no-day-config"};
    if (msaa) args.insert(args.end(), {"--msaa", kMemMsaaSamples});
    ASSERT_EQ(demo_run::RunDemo(out, args), 0) << demo_run::RunOutput(out);
    MemCheckTables(demo_run::RunOutput(out), msaa);
  }
}

// A map with the day configuration's lighting stages: the pre-pass and the
// scene pass share one depth-stencil texture, so no pipeline frame buffer
// holds depth storage of its own, and the scene colour takes turns with the
// pre-pass texture on one storage (one row for the two); the view, alone on
// its surface, holds no colour or depth-stencil of its own. The pipeline's
// texture rows break down the GPU texture row: the map's total counts them
// once.
TEST(DemoMemoryTest, LitMapsPrePassAndScenePassShareTheirDepthStencilAndColour) {
  qtk_test::TempDir dir("demo-memory-lit");
  const std::string out = dir / "out";
  const std::vector<std::string> args = {
      "--maps",    "1",   "--width", std::to_string(kMemWidth), "--height", std::to_string(kMemHeight),
      "--timeout", "240", "--memory"};
  ASSERT_EQ(demo_run::RunDemo(out, args), 0) << demo_run::RunOutput(out);
  const std::string text = demo_run::RunOutput(out);
  const MemTables tables = MemParse(text);
  ASSERT_EQ(tables.rows.count(0), 1u) << text;
  const std::map<std::string, MemRow>& rows = tables.rows.at(0);
  auto value = [&rows](const std::string& name) {
    auto it = rows.find(name);
    return it != rows.end() ? it->second.value : UINT64_MAX;
  };
  ASSERT_EQ(value("pipeline depth-normal"), kMemPixels * 4) << text;
  EXPECT_EQ(rows.count("pipeline scene colour"), 0u) << text;
  EXPECT_EQ(value("pipeline depth stencil"), kMemPixels * 4) << text;
  EXPECT_EQ(rows.count("gpu render targets of pipeline"), 0u) << text;
  EXPECT_EQ(rows.count("gpu textures of mapview"), 0u) << text;
  EXPECT_EQ(rows.count("gpu render targets of mapview"), 0u) << text;
  uint64_t pipeline_textures = 0;
  for (const char* name : {"pipeline depth-normal", "pipeline depth stencil"}) {
    EXPECT_TRUE(rows.at(name).detail) << name;
    pipeline_textures += value(name);
  }
  EXPECT_GE(value("gpu textures"), pipeline_textures) << text;
  // Each byte once: the total is the surface's and the render system's
  // rows alone, not those plus the pipeline's rows again.
  uint64_t without_pipeline = 0;
  for (const auto& row : rows) {
    if (row.second.detail || row.second.entries || row.first.rfind("pipeline ", 0) == 0) continue;
    without_pipeline += row.second.value;
  }
  ASSERT_EQ(tables.totals.count(0), 1u);
  EXPECT_EQ(tables.totals.at(0), without_pipeline) << text;
}

}  // namespace demo_memory_test
