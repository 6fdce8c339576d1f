// What a newcomer reads of a mapdemo run: the demo's own lines on stdout,
// the engine's log on stderr only from warnings up unless --log-level or
// MAPENGINE_LOG_LEVEL asks for more, bad levels refused before anything
// starts, and a run of N frames that goes on past the time-out once every
// visible tile is ready.
#include <ctype.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo/host/tests/demo_run_support.h"
#include "qtk/tests/temp_dir.h"

// Named: the module's test files are built as one unit.
namespace demo_output_test {

using demo_run::Environment;
using demo_run::kLogLevelEnv;
using demo_run::kTimeoutAtReadyEnv;

// A small surface and one map keep a run short under the sanitizers; the
// time-out is generous for a loaded machine.
constexpr char kRunSize[] = "256";
constexpr char kRunTimeoutS[] = "240";
constexpr int kBadUsageStatus = 2;
// At most this many distinct engine log lines (object addresses aside) in
// a run at the default level. The engine's logger reaches stderr, and a run
// over the fixture city has a few: gaps the engine warns of (no style icon
// list or map profile, indoor styles the style lacks, see
// ADefaultRunWarnsOncePerCause); a line repeated per theme or frame counts
// once.
constexpr size_t kHandfulOfDistinctLines = 24;
// The frames of the time-out run. The tiles of its view are ready after
// a few frames, under the sanitizers too: far fewer than this.
constexpr int kFramesPastReady = 180;

std::vector<std::string> RunArgs(std::vector<std::string> args) {
  args.insert(args.begin(), {"--maps", "1", "--width", kRunSize, "--height", kRunSize, "--timeout", kRunTimeoutS});
  return args;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Whether the line is an engine log line, "<letter>/<tag>: <message>", of
// one of the priority letters.
bool IsLogLine(const std::string& line, const char* letters) {
  return line.size() >= 2 && line[1] == '/' && strchr(letters, line[0]) != nullptr &&
         line.find(": ", 2) != std::string::npos;
}

size_t CountLogLines(const std::vector<std::string>& lines, const char* letters) {
  size_t n = 0;
  for (const std::string& line : lines) n += IsLogLine(line, letters) ? 1 : 0;
  return n;
}

// The distinct log lines of those letters, each with its hexadecimal
// object addresses taken out.
size_t CountDistinctLogLines(const std::vector<std::string>& lines, const char* letters) {
  std::set<std::string> distinct;
  for (const std::string& line : lines) {
    if (!IsLogLine(line, letters)) continue;
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 2, "0x") == 0) {
        i += 2;
        while (i < line.size() && isxdigit(static_cast<unsigned char>(line[i]))) ++i;
        --i;
        continue;
      }
      text.push_back(line[i]);
    }
    distinct.insert(text);
  }
  return distinct.size();
}

bool HasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines) {
    if (line.compare(0, start.size(), start) == 0) return true;
  }
  return false;
}

bool HasLineContaining(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Levels by option and by environment: the five names (in any case) are
// taken; anything else is refused with a line that says what is wrong and
// exit status 2, before the demo starts. "--help" after a level shows that
// the level was taken.
TEST(DemoOutputTest, LogLevelsAreTakenOrRefusedBeforeTheRunStarts) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Environment env;
    int status;
    const char* says;
  };
  const char* const kTakes = "mapdemo: --log-level takes verbose, debug, info, warn or error";
  const Case cases[] = {
      {"verbose", {"--log-level", "verbose", "--help"}, {}, 0, "usage: mapdemo"},
      {"debug", {"--log-level", "debug", "--help"}, {}, 0, "usage: mapdemo"},
      {"info", {"--log-level", "info", "--help"}, {}, 0, "usage: mapdemo"},
      {"warn", {"--log-level", "warn", "--help"}, {}, 0, "usage: mapdemo"},
      {"error", {"--log-level", "error", "--help"}, {}, 0, "usage: mapdemo"},
      {"upper case", {"--log-level", "WARN", "--help"}, {}, 0, "usage: mapdemo"},
      {"environment", {"--help"}, {{kLogLevelEnv, "debug"}}, 0, "usage: mapdemo"},
      {"empty environment", {"--help"}, {{kLogLevelEnv, ""}}, 0, "usage: mapdemo"},
      {"unknown name",
       {"--log-level", "loud"},
       {},
       kBadUsageStatus,
       "--log-level takes verbose, debug, info, "
       "warn or error (not \"loud\")"},
      {"not a demo level", {"--log-level", "silent"}, {}, kBadUsageStatus, kTakes},
      {"a number", {"--log-level", "4"}, {}, kBadUsageStatus, kTakes},
      {"empty", {"--log-level", ""}, {}, kBadUsageStatus, kTakes},
      {"missing", {"--log-level"}, {}, kBadUsageStatus, kTakes},
      {"bad environment",
       {},
       {{kLogLevelEnv, "chatty"}},
       kBadUsageStatus,
       "mapdemo: MAPENGINE_LOG_LEVEL=chatty is not a log level; use verbose, debug, info, warn or error"},
      {"bad environment and an option",
       {"--log-level", "info"},
       {{kLogLevelEnv, "warning"}},
       kBadUsageStatus,
       "MAPENGINE_LOG_LEVEL=warning is not a log level"},
  };
  qtk_test::TempDir dir("demo-levels");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / "out";
    EXPECT_EQ(demo_run::RunDemo(out, c.args, c.env), c.status) << demo_run::RunOutput(out);
    EXPECT_NE(demo_run::RunOutput(out).find(c.says), std::string::npos) << demo_run::RunOutput(out);
    struct stat st;
    EXPECT_NE(stat((out + "/map-0.png").c_str(), &st), 0) << "the run started";
  }
}

// Every scene the usage lists is taken ("--help" after it shows that it
// was); an unknown one is refused with the list of every name and exit
// status 2, before the demo starts.
TEST(DemoOutputTest, EveryListedSceneIsTakenAndAnUnknownOneIsRefused) {
  const char* const kScenes[] = {
      "telemetry", "models",           "lottie",         "sdk-overlays",    "sdk-shapes",  "sdk-tiles", "sdk-models",
      "smart-map", "open-layer",       "canvas",         "skeleton",        "lanes",       "lanes-low", "cards",
      "particles", "scene-components", "json-animation", "card-components", "scene-lines", "junction",  "terrain"};
  qtk_test::TempDir dir("demo-scenes");
  const std::string out = dir / "out";
  for (const char* scene : kScenes) {
    SCOPED_TRACE(scene);
    EXPECT_EQ(demo_run::RunDemo(out, {"--scene", scene, "--help"}, {}), 0) << demo_run::RunOutput(out);
    EXPECT_NE(demo_run::RunOutput(out).find(std::string("--scene ") + scene), std::string::npos)
        << "the usage lists it";
  }
  EXPECT_EQ(demo_run::RunDemo(out, {"--scene", "fireworks"}, {}), kBadUsageStatus) << demo_run::RunOutput(out);
  const std::string refused = demo_run::RunOutput(out);
  EXPECT_NE(refused.find("mapdemo: --scene takes one of: "), std::string::npos) << refused;
  for (const char* scene : kScenes) EXPECT_NE(refused.find(scene), std::string::npos) << scene;
}

// A bad value is refused in one line that names the option, what it was
// given and what it takes, then a pointer to the help instead of the whole
// usage (which would scroll the reason away); exit status 2, nothing run.
TEST(DemoOutputTest, ABadValueSaysItsRangeInOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--maps", "17"}, "mapdemo: bad or missing value for --maps (not \"17\"; it takes 1..16)"},
      {{"--zoom", "zoom"}, "mapdemo: bad or missing value for --zoom (not \"zoom\"; it takes "},
      {{"--frames"}, "mapdemo: bad or missing value for --frames (no value; it takes 1.."},
      {{"--probe", "200,10"}, "--probe (not \"200,10\"; it takes LON,LAT (longitude -180..180, latitude -90..90))"},
      {{"--route-form", "xml"}, "--route-form (not \"xml\"; it takes binary, json or record)"},
      // Fog type 1 (the light style's records) draws nothing: the demo's
      // maps load no light style.
      {{"--fog", "1"}, "--fog (not \"1\"; it takes 0 or 2)"},
      {{"--resize", "800"}, "--resize (not \"800\"; it takes WxH (each 1.."},
      {{"--resize", "0x480"}, "--resize (not \"0x480\"; it takes WxH (each 1.."},
      {{"--out", ""}, "mapdemo: bad or missing value for --out (not \"\")"},
  };
  qtk_test::TempDir dir("demo-bad-values");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string out = dir / "out";
    EXPECT_EQ(demo_run::RunDemo(out, c.args, {}), kBadUsageStatus) << demo_run::RunOutput(out);
    const std::string text = demo_run::RunOutput(out);
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_NE(text.find("mapdemo: see --help for the options"), std::string::npos) << text;
    EXPECT_EQ(text.find("usage: mapdemo"), std::string::npos) << "the whole usage was printed";
    EXPECT_LE(Lines(text).size(), 2u) << text;
  }
}

// An offline run into a folder that never ran online has no stored tiles:
// it says so at once and fails, instead of waiting for its timeout with
// blank pictures.
TEST(DemoOutputTest, AnOfflineRunWithoutStoredTilesSaysSoAtOnce) {
  qtk_test::TempDir dir("demo-offline-empty");
  const std::string out = dir / "out";
  EXPECT_EQ(demo_run::RunDemo(out, {"--offline", "--timeout", "600"}, {}), 1) << demo_run::RunOutput(out);
  const std::string text = demo_run::RunOutput(out);
  EXPECT_NE(text.find("mapdemo: --offline: " + out + "/data holds no stored tiles"), std::string::npos) << text;
  struct stat st;
  EXPECT_NE(stat((out + "/map-0.png").c_str(), &st), 0) << "a picture was taken";
  EXPECT_EQ(text.find("every visible tile"), std::string::npos) << "the run started: " << text;
}

// The default run: the demo's progress lines, its summary and hardly any
// distinct engine line (none below warnings), the engine logger's among
// them.
TEST(DemoOutputTest, ADefaultRunShowsItsProgressAndHardlyAnyEngineLine) {
  qtk_test::TempDir dir("demo-quiet");
  const std::string out = dir / "out";
  ASSERT_EQ(demo_run::RunDemo(out, RunArgs({})), 0) << demo_run::RunOutput(out);
  const std::vector<std::string> lines = Lines(demo_run::RunOutput(out));
  const std::string text = demo_run::RunOutput(out);
  EXPECT_LE(CountDistinctLogLines(lines, "VDIWEF?"), kHandfulOfDistinctLines) << text;
  EXPECT_EQ(CountLogLines(lines, "VDI"), 0u) << text;
  // An error line means something is wrong: a default run has none (a
  // resource or profile the host does not ship is a warning at most).
  EXPECT_EQ(CountLogLines(lines, "EF"), 0u) << text;
  // The engine's own logger: its warnings carry their module's tag.
  EXPECT_TRUE(HasLineStarting(lines, "W/config: ")) << text;
  EXPECT_TRUE(HasLineStarting(lines, "mapdemo: engine log on stderr from warn up")) << text;
  EXPECT_TRUE(HasLineContaining(lines, "; visible tiles ready: map 0 ")) << text;
  EXPECT_TRUE(HasLineContaining(lines, ": every visible tile is ready (frame ")) << text;
  EXPECT_TRUE(HasLineStarting(lines, "mapdemo: headline: ")) << text;
  EXPECT_TRUE(HasLineContaining(lines, " screen shots in ")) << text;
}

// Warnings of a default run (two maps, as the demo runs by default) say
// what is wrong, each once per cause in its scope. What is left is per view:
// - "W/style: ...requireMapResource failed, ... name = styleiconslist.data":
//   the host ships no style icon list (the icons are then looked up by name);
// - "W/config: ...load mapprofile fail mapprofile_1_25" and "...laneprofile_1_25":
//   the host ships neither profile table at that scale;
// - "W/maps: senior indoor wrong style type [mainKey:50005,subKey:3]" and
//   "...subKey:7": the fixture's indoor shops name styles the style does not
//   carry, said once per style.
// Normal operation (no blur material, the icon list's absence at every
// lookup, building-height parameters, tasks posted while the collision
// thread stops) logs below warnings.
TEST(DemoOutputTest, ADefaultRunWarnsOncePerCause) {
  constexpr size_t kWarningsPerView = 5;
  constexpr size_t kViews = 2;
  qtk_test::TempDir dir("demo-warnings");
  const std::string out = dir / "out";
  ASSERT_EQ(demo_run::RunDemo(out, {"--width", kRunSize, "--height", kRunSize, "--timeout", kRunTimeoutS}), 0)
      << demo_run::RunOutput(out);
  const std::vector<std::string> lines = Lines(demo_run::RunOutput(out));
  EXPECT_LE(CountLogLines(lines, "W"), kWarningsPerView * kViews) << demo_run::RunOutput(out);
  EXPECT_EQ(CountLogLines(lines, "EF"), 0u) << demo_run::RunOutput(out);
  EXPECT_TRUE(HasLineContaining(lines, "mapdemo: 2 map(s)")) << demo_run::RunOutput(out);
}

// Scenes that printed error lines although nothing was wrong: an unfilled
// card template asked for as an image URL ("${frame}"), a Lottie animation
// playing whole as asked, a custom resource directory the host never set
// (the icons fall back to the style's own), the junction view asked for its
// view state while the view went. Each runs on one small map at
// the default level with no more error lines than its help explains.
TEST(DemoOutputTest, ScenesPrintOnlyTheErrorLinesTheirHelpExplains) {
  struct Case {
    const char* scene;
    size_t errors;
  };
  const Case cases[] = {
      {"cards", 0},
      {"lottie", 0},
      {"scene-lines", 0},
      {"junction", 0},
  };
  qtk_test::TempDir dir("demo-scene-errors");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    const std::string out = dir / c.scene;
    ASSERT_EQ(demo_run::RunDemo(out, RunArgs({"--scene", c.scene})), 0) << demo_run::RunOutput(out);
    const std::vector<std::string> lines = Lines(demo_run::RunOutput(out));
    EXPECT_LE(CountLogLines(lines, "EF"), c.errors) << demo_run::RunOutput(out);
  }
}

// More engine lines by level, from the environment or the option (which
// wins); each line carries its priority letter and its tag (the data
// engine's start-up logs at debug and info). The runs go until every tile is
// ready, so that no request is still on its way when the process exits.
TEST(DemoOutputTest, TheLogLevelLetsTheEngineLinesOfItsPrioritiesThrough) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Environment env;
    const char* shown;     // a line that starts so is in the output
    const char* notShown;  // no engine line of these letters is
  };
  const Case cases[] = {
      {"environment info", {}, {{kLogLevelEnv, "info"}}, "I/init.xml: ", "VD"},
      {"option debug", {"--log-level", "debug"}, {}, "D/init.data: ", "V"},
      {"option over environment", {"--log-level", "warn"}, {{kLogLevelEnv, "verbose"}}, nullptr, "VDI"},
  };
  qtk_test::TempDir dir("demo-verbose");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / "out";
    const std::vector<std::string> args = RunArgs(c.args);
    ASSERT_EQ(demo_run::RunDemo(out, args, c.env), 0) << demo_run::RunOutput(out);
    const std::vector<std::string> lines = Lines(demo_run::RunOutput(out));
    if (c.shown != nullptr) {
      EXPECT_TRUE(HasLineStarting(lines, c.shown)) << demo_run::RunOutput(out);
    }
    EXPECT_EQ(CountLogLines(lines, c.notShown), 0u) << demo_run::RunOutput(out);
    EXPECT_TRUE(HasLineContaining(lines, ": every visible tile is ready (frame ")) << demo_run::RunOutput(out);
  }
}

// The time-out bounds the wait for the tiles only. The test hook lets the
// time-out pass in the frame the tiles are first all ready, so every later
// frame of the run comes after it: the run still draws all its frames and
// ends with status 0, without a time-out line.
TEST(DemoOutputTest, FramesGoOnPastTheTimeOutOnceEveryTileIsReady) {
  qtk_test::TempDir dir("demo-frames");
  const std::string out = dir / "out";
  const std::string frames = std::to_string(kFramesPastReady);
  const int status = demo_run::RunDemo(out, RunArgs({"--frames", frames}), {{kTimeoutAtReadyEnv, "1"}});
  const std::vector<std::string> lines = Lines(demo_run::RunOutput(out));
  int readyFrame = -1;
  for (const std::string& line : lines) {
    const size_t at = line.find(": every visible tile is ready (frame ");
    if (at != std::string::npos) readyFrame = atoi(line.c_str() + at + strlen(": every visible tile is ready (frame "));
  }
  ASSERT_GT(readyFrame, 0) << "the tiles were not ready within " << frames << " frames:\n" << demo_run::RunOutput(out);
  ASSERT_LT(readyFrame, kFramesPastReady - 1) << demo_run::RunOutput(out);
  EXPECT_EQ(status, 0) << demo_run::RunOutput(out);
  EXPECT_FALSE(HasLineContaining(lines, "TIME-OUT")) << demo_run::RunOutput(out);
  EXPECT_TRUE(HasLineStarting(lines, "mapdemo: 1 map(s) x " + frames + " frame(s)")) << demo_run::RunOutput(out);
  struct stat st;
  EXPECT_EQ(stat((out + "/map-0.png").c_str(), &st), 0);
}

}  // namespace demo_output_test
