// The six-script city (mapdemo --six-scripts) end to end: mapdemo serves
// the city whose roads and points carry their names in Latin, Chinese,
// Hebrew, Arabic, Thai and Devanagari script, one script each, and one
// 512 x 512 map looks straight down at the blocks south-east of the
// city's centre, where points in Thai and Arabic stand among roads in the
// other scripts. The run waits for
// the labels to settle and lists them (--list-labels):
// - every shown label is a road's or a point's name in the script it was
//   dealt, and the shown names together are written in all six scripts,
//   the points' names among them in Arabic and Thai, each label inside
//   the frame;
// - the frame matches its reference: Arabic joined, Hebrew and Arabic right
//   to left with their numbers on the left, Devanagari and Thai with their
//   marks on their letters.
// And the three-script city in the language a user asks (mapdemo
// --language zh|he|ar): one run each over the flat view (the park, the
// river and the main roads' crossing), whose shown names are all written
// in that language's script (the areas and the subway, which have no
// Arabic names, in English for Arabic), the Chinese frame held to its
// reference; a language the demo has no names for is refused.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

// Straight down at zoom 15.3 on the six-script city's square of points
// south-east of the city's centre, in a 768 x 768 frame centred on the
// square's east column (a little east of it): its Thai, Hindi and Arabic
// points with their cards whole inside the frame, the river, the main
// road 8 and the roads round the square, among them Latin, Chinese and
// Hebrew names. The square's west column lies so near the frame's left
// edge that its cards do not fit.
constexpr e2e::View kSixScriptsView = {"six_scripts",          10.3,    9.5,  "15.3", "0", "0",
                                       "demo_six_scripts.png", nullptr, false};
constexpr uint32_t kSixScriptsSide = 768;
constexpr char kSixScriptsSideText[] = "768";

// One of the six scripts: its language and the code points of its letters.
struct SixScriptRange {
  const char* language;
  uint32_t lo, hi;
};
constexpr SixScriptRange kSixScriptRanges[] = {
    {"en", 0x0041, 0x007A}, {"zh", 0x4E00, 0x9FFF}, {"he", 0x05D0, 0x05EA},
    {"ar", 0x0600, 0x06FF}, {"th", 0x0E00, 0x0E7F}, {"hi", 0x0900, 0x097F},
};

// The language whose script the letters of `text` are all written in
// (digits and spaces are every script's); empty when there is none or
// more than one.
std::string SixScriptOf(const std::string& text) {
  std::string found;
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1Fu) : extra == 2 ? (c & 0x0Fu) : (c & 0x07u);
    for (int i = 1; i <= extra && at + i < text.size(); ++i) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
    }
    at += static_cast<size_t>(extra) + 1;
    if (cp == ' ' || (cp >= '0' && cp <= '9')) continue;
    std::string language;
    for (const SixScriptRange& s : kSixScriptRanges) {
      if (cp >= s.lo && cp <= s.hi) language = s.language;
    }
    if (language.empty() || (!found.empty() && language != found)) return std::string();
    found = language;
  }
  return found;
}

// A label of the "mapdemo: label 0 point|road <key> <n> <l> <t> <r> <b>...
// <name>" lines.
struct ListedLabel {
  bool road = false;
  std::string name;
  std::vector<e2e::Rect> rects;
};

std::vector<ListedLabel> ReadListedLabels(const std::string& output) {
  std::vector<ListedLabel> labels;
  std::istringstream lines(output);
  std::string line;
  const std::string prefix = "mapdemo: label 0 ";
  while (std::getline(lines, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::istringstream in(line.substr(prefix.size()));
    ListedLabel label;
    std::string kind, key;
    size_t count = 0;
    in >> kind >> key >> count;
    label.road = kind == "road";
    for (size_t i = 0; i < count; ++i) {
      e2e::Rect r;
      in >> r.left >> r.top >> r.right >> r.bottom;
      label.rects.push_back(r);
    }
    std::getline(in >> std::ws, label.name);
    labels.push_back(label);
  }
  return labels;
}

class DemoSixScriptsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<qtk_test::TempDir>("demo-six-scripts");
    out_ = dir_->path() + "/run";
    city_ = std::make_unique<bmd::FixtureCity>(e2e::kCitySeed, bmd::FixtureNameScripts::kSix);
    std::vector<std::string> args = e2e::ViewArgs(kSixScriptsView);
    for (const char* a : {"--maps", "1", "--width", kSixScriptsSideText, "--height", kSixScriptsSideText, "--timeout",
                          e2e::kRunTimeoutS, "--list-labels", "--six-scripts"}) {
      args.push_back(a);
    }
    rc_ = demo_run::RunDemo(out_, args, {}, demo_run::DemoLabels::kOn);
    output_ = e2e::RunOutput(out_);
    labels_ = ReadListedLabels(output_);
    frameRead_ = frame_.Read(out_, 0, kSixScriptsSide);
  }

  static void TearDownTestSuite() {
    labels_.clear();
    city_.reset();
    dir_.reset();
  }

  void SetUp() override {
    ASSERT_EQ(rc_, 0) << output_;
    ASSERT_NE(output_.find("the labels have settled"), std::string::npos) << output_;
  }

  static std::unique_ptr<qtk_test::TempDir> dir_;
  static std::string out_;
  static std::unique_ptr<bmd::FixtureCity> city_;
  static int rc_;
  static std::string output_;
  static std::vector<ListedLabel> labels_;
  static bool frameRead_;
  static e2e::Frame frame_;
};

std::unique_ptr<qtk_test::TempDir> DemoSixScriptsTest::dir_;
std::string DemoSixScriptsTest::out_;
std::unique_ptr<bmd::FixtureCity> DemoSixScriptsTest::city_;
int DemoSixScriptsTest::rc_ = -1;
std::string DemoSixScriptsTest::output_;
std::vector<ListedLabel> DemoSixScriptsTest::labels_;
bool DemoSixScriptsTest::frameRead_ = false;
e2e::Frame DemoSixScriptsTest::frame_;

TEST_F(DemoSixScriptsTest, ShownNamesAreTheDealtNamesInAllSixScripts) {
  // Each road's and point's name in the language it was dealt; the
  // areas' and stations' names stay English.
  std::map<std::string, std::string> pointNames, roadNames;
  for (const auto& poi : city_->pois()) pointNames[bmd::FixtureCity::NameIn(poi, poi.own_language)] = poi.own_language;
  for (const auto& area : city_->areas()) pointNames[area.name] = "en";
  for (const auto& station : city_->subway().stations) pointNames[station.name] = "en";
  for (const auto& road : city_->roads())
    roadNames[bmd::FixtureCity::NameIn(road, road.own_language)] = road.own_language;

  std::set<std::string> scripts, pointScripts;
  for (const ListedLabel& label : labels_) {
    SCOPED_TRACE(label.name);
    const auto& names = label.road ? roadNames : pointNames;
    const auto named = names.find(label.name);
    ASSERT_NE(named, names.end()) << "a name of the six-script city";
    EXPECT_EQ(SixScriptOf(label.name), named->second) << "written in the script it was dealt";
    scripts.insert(named->second);
    if (!label.road) pointScripts.insert(named->second);
    // Counted only whole inside the frame.
    ASSERT_FALSE(label.rects.empty());
    for (const e2e::Rect& r : label.rects) {
      EXPECT_TRUE(r.InsideFrame(kSixScriptsSide))
          << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
    }
  }
  EXPECT_EQ(scripts.size(), std::size(kSixScriptRanges)) << output_;
  // Points' names are the labels laid out whole: Arabic and Thai among them.
  EXPECT_EQ(pointScripts.count("ar"), 1u) << output_;
  EXPECT_EQ(pointScripts.count("th"), 1u) << output_;
}

// The frame against its reference (at most 1 % of the pixels with a
// channel off by more than 8); a mismatch writes the frame and a diff image.
TEST_F(DemoSixScriptsTest, TheFrameMatchesItsReference) {
  ASSERT_TRUE(frameRead_);
  const std::string diff =
      e2e::CompareWithReference(frame_, kSixScriptsView, "online", kSixScriptsView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

// The languages asked, each with the reference of its flat view. The
// right-to-left road names have none yet: they are laid out in logical
// order and Arabic ones unjoined, which a reference would hold on to.
struct AskedLanguage {
  const char* language;
  const char* reference;
};
constexpr AskedLanguage kAskedLanguages[] = {{"zh", "demo_language_zh.png"}, {"he", nullptr}, {"ar", nullptr}};
constexpr size_t kAskedLanguageCount = std::size(kAskedLanguages);

class DemoLanguageTest : public ::testing::Test {
 protected:
  // The runs go side by side: each one map of the flat view.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<qtk_test::TempDir>("demo-language");
    pid_t pids[kAskedLanguageCount];
    for (size_t i = 0; i < kAskedLanguageCount; ++i) {
      std::vector<std::string> args = e2e::ViewArgs(e2e::kFlatView);
      for (const char* a : {"--maps", "1", "--width", e2e::kSideText, "--height", e2e::kSideText, "--timeout",
                            e2e::kRunTimeoutS, "--list-labels", "--language", kAskedLanguages[i].language}) {
        args.push_back(a);
      }
      pids[i] = demo_run::StartDemo(Out(i), args, {}, demo_run::DemoLabels::kOn);
    }
    for (size_t i = 0; i < kAskedLanguageCount; ++i) {
      rc_[i] = demo_run::WaitDemo(pids[i]);
      output_[i] = e2e::RunOutput(Out(i));
      labels_[i] = ReadListedLabels(output_[i]);
      frameRead_[i] = frame_[i].Read(Out(i));
    }
  }

  static void TearDownTestSuite() {
    for (size_t i = 0; i < kAskedLanguageCount; ++i) {
      labels_[i].clear();
      frame_[i] = e2e::Frame();
    }
    dir_.reset();
  }

  static std::string Out(size_t i) { return dir_->path() + "/" + kAskedLanguages[i].language; }

  static void ExpectSettled(size_t i) {
    EXPECT_EQ(rc_[i], 0) << output_[i];
    EXPECT_NE(output_[i].find("the labels have settled"), std::string::npos) << output_[i];
  }

  static std::unique_ptr<qtk_test::TempDir> dir_;
  static int rc_[kAskedLanguageCount];
  static std::string output_[kAskedLanguageCount];
  static std::vector<ListedLabel> labels_[kAskedLanguageCount];
  static bool frameRead_[kAskedLanguageCount];
  static e2e::Frame frame_[kAskedLanguageCount];
};

std::unique_ptr<qtk_test::TempDir> DemoLanguageTest::dir_;
int DemoLanguageTest::rc_[kAskedLanguageCount] = {-1, -1, -1};
std::string DemoLanguageTest::output_[kAskedLanguageCount];
std::vector<ListedLabel> DemoLanguageTest::labels_[kAskedLanguageCount];
bool DemoLanguageTest::frameRead_[kAskedLanguageCount] = {};
e2e::Frame DemoLanguageTest::frame_[kAskedLanguageCount];

TEST_F(DemoLanguageTest, ShownNamesAreInTheAskedLanguage) {
  const bmd::FixtureCity city(e2e::kCitySeed);
  std::set<std::string> englishOnly;
  for (const auto& area : city.areas()) englishOnly.insert(area.name);
  for (const auto& station : city.subway().stations) englishOnly.insert(station.name);
  for (size_t i = 0; i < kAskedLanguageCount; ++i) {
    const std::string language = kAskedLanguages[i].language;
    SCOPED_TRACE(language);
    ExpectSettled(i);
    size_t roads = 0, inLanguage = 0;
    for (const ListedLabel& label : labels_[i]) {
      SCOPED_TRACE(label.name);
      roads += label.road ? 1 : 0;
      const std::string script = SixScriptOf(label.name);
      if (language == "ar" && !label.road && englishOnly.count(label.name) == 1) {
        EXPECT_EQ(script, "en");
        continue;
      }
      EXPECT_EQ(script, language) << output_[i];
      ++inLanguage;
    }
    // The flat view shows the main roads' names and the park's and the
    // river's.
    EXPECT_GE(roads, 2u) << output_[i];
    EXPECT_GE(inLanguage, 2u) << output_[i];
  }
}

// Each frame against its reference (at most 1 % of the pixels with a
// channel off by more than 8); a mismatch writes the frame and a diff image.
TEST_F(DemoLanguageTest, TheFramesMatchTheirReferences) {
  for (size_t i = 0; i < kAskedLanguageCount; ++i) {
    SCOPED_TRACE(kAskedLanguages[i].language);
    ExpectSettled(i);
    ASSERT_TRUE(frameRead_[i]);
    if (kAskedLanguages[i].reference == nullptr) continue;
    const e2e::View view = {kAskedLanguages[i].language,
                            e2e::kFlatView.centreCellX,
                            e2e::kFlatView.centreCellY,
                            e2e::kFlatView.zoom,
                            e2e::kFlatView.pitch,
                            e2e::kFlatView.rotate,
                            kAskedLanguages[i].reference,
                            nullptr,
                            false};
    const std::string diff = e2e::CompareWithReference(frame_[i], view, "language", view.reference, true);
    EXPECT_TRUE(diff.empty()) << diff;
  }
}

// The city with the road names of real data (mapdemo --real-road-names) in
// Arabic over the flat view: the road names shown are the city's Arabic
// ones, and among them names that end in an emoji and long names that
// start with their neighbourhood, placed as the short names are.
TEST(DemoRealRoadNamesTest, ArabicRoadNamesWithEmojiAndLongNamesAreShown) {
  const qtk_test::TempDir dir("demo-real-road-names");
  const std::string out = dir.path() + "/run";
  std::vector<std::string> args = e2e::ViewArgs(e2e::kFlatView);
  // Labels are shown only where they fit inside the frame: a frame of 768
  // holds the long names' runs.
  for (const char* a : {"--maps", "1", "--width", "768", "--height", "768", "--timeout", e2e::kRunTimeoutS,
                        "--list-labels", "--language", "ar", "--real-road-names"}) {
    args.push_back(a);
  }
  ASSERT_EQ(demo_run::RunDemo(out, args, {}, demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(out);
  const std::string output = e2e::RunOutput(out);
  ASSERT_NE(output.find("the labels have settled"), std::string::npos) << output;
  const bmd::FixtureCity shorter(e2e::kCitySeed, bmd::FixtureNameScripts::kThree, "ar");
  const bmd::FixtureCity real(e2e::kCitySeed, bmd::FixtureNameScripts::kThree, "ar", bmd::FixturePoiNames::kShort,
                              bmd::FixtureRoadNames::kReal);
  // Each real name and the short name it was made from.
  std::map<std::string, std::string> shortOf;
  for (size_t i = 0; i < real.roads().size(); ++i) {
    shortOf[bmd::FixtureCity::NameIn(real.roads()[i], "ar")] = bmd::FixtureCity::NameIn(shorter.roads()[i], "ar");
  }
  size_t emoji = 0, longer = 0;
  for (const ListedLabel& label : ReadListedLabels(output)) {
    if (!label.road) continue;
    SCOPED_TRACE(label.name);
    const auto named = shortOf.find(label.name);
    ASSERT_NE(named, shortOf.end()) << "a road name of the city";
    EXPECT_EQ(SixScriptOf(named->second), "ar");
    if (label.name.size() <= named->second.size()) continue;
    if (label.name.compare(0, named->second.size(), named->second) == 0) {
      ++emoji;
    } else {
      ++longer;
    }
  }
  EXPECT_GE(emoji, 1u) << output;
  EXPECT_GE(longer, 1u) << output;
}

// The README's language pictures are what its command draws: the command
// as the README gives it, one run per language side by side, each frame
// against its picture in docs/pictures (at most 1 % of the pixels with a
// channel off by more than 8; a mismatch writes the frame and a diff
// image next to the other end-to-end outputs).
TEST(DemoReadmePicturesTest, TheLanguagePicturesAreWhatTheReadmeCommandDraws) {
  const char* const kLanguages[] = {"en", "zh", "he", "ar"};
  constexpr size_t kCount = std::size(kLanguages);
  const qtk_test::TempDir dir("demo-readme-pictures");
  pid_t pids[kCount];
  for (size_t i = 0; i < kCount; ++i) {
    pids[i] = demo_run::StartDemo(dir.path() + "/" + kLanguages[i],
                                  {"--width", "512", "--height", "512", "--density", "1.5", "--maps", "1", "--zoom",
                                   "15.5", "--pitch", "0", "--timeout", e2e::kRunTimeoutS, "--language", kLanguages[i]},
                                  {}, demo_run::DemoLabels::kOn);
  }
  for (size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(kLanguages[i]);
    const std::string out = dir.path() + "/" + kLanguages[i];
    EXPECT_EQ(demo_run::WaitDemo(pids[i]), 0) << e2e::RunOutput(out);
    e2e::Frame frame;
    ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
    const std::string picture = std::string(DEMO_README_PICTURES_DIR) + "/map-language-" + kLanguages[i] + ".png";
    const std::string stem = std::string(DEMO_TEST_OUTPUT_DIR) + "/readme_language_" + kLanguages[i];
    bool matches = false;
    const devkit::testing::ImageComparison c =
        devkit::testing::CompareWithReference(frame.rgba, frame.width, frame.height, picture, e2e::kChannelTolerance,
                                              e2e::kMaxDifferingShare, stem + "_diff.png", &matches);
    if (!matches) {
      devkit::WritePngRgba((stem + ".png").c_str(), frame.rgba.data(), frame.width, frame.height,
                           size_t{frame.width} * 4, devkit::PngRowOrder::kTopDown);
    }
    EXPECT_TRUE(matches) << (c.reference_read ? "" : "the picture was not read; ") << c.differing << " of " << c.total
                         << " pixels differ; diff image " << c.diff_path << ", frame " << stem << ".png";
  }
}

// A language without names in the city is refused before anything runs.
TEST(DemoLanguageOptionTest, ALanguageWithoutNamesIsRefused) {
  const qtk_test::TempDir dir("demo-language-refused");
  const std::string out = dir.path() + "/run";
  EXPECT_NE(demo_run::RunDemo(out, {"--language", "fr"}), 0);
  EXPECT_NE(e2e::RunOutput(out).find("--language takes en, zh, he or ar (not \"fr\")"), std::string::npos)
      << e2e::RunOutput(out);
}

}  // namespace
