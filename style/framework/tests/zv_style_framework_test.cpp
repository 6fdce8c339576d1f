/*
 * Drives a CZvStyleFramework against a FakeHost that records what the framework asks of it, and
 * compares the records with expected values. Style bytes go in through SetStyleData,
 * SetStyleCacheData or SetCustomStyleData; the outcome shows as a return value, as notes to
 * scenes, as calls to listeners and consumers, and in the style managers. The fixture gives each
 * of its tests a new host and framework, but within a test the host's records pile up, so tests
 * clear the notes before a step they measure. The last two tests call the material file decoder
 * and the record merge directly, without a framework.
 */
#include "style/framework/zv_style_framework.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_material_table.h"
#include "render/base/engine_types.h"
#include "style/framework/default_style_set.h"
#include "style/framework/map_style_controler_impl.h"
#include "style/framework/zv_style_material_message.h"
#include "style/framework/zv_style_messages.h"

namespace {

using style_framework::kOpResetVisibleGrid;
using style_framework::kOpStyleChanged;

// One NotifyScene call without its argument. Equality lets a whole sequence be compared at once,
// so both the order and the number of notifications count.
struct Note {
  int32_t target;
  int32_t op;
  bool operator==(const Note& o) const { return target == o.target && op == o.op; }
};
// Lets gtest print readable pairs when two sequences differ.
std::ostream& operator<<(std::ostream& os, const Note& n) { return os << "(" << n.target << "," << n.op << ")"; }

// Counts calls besides keeping the last value, so that a consumer told there is no manager
// (managerCalls 1, manager null) differs from one that was never told (managerCalls 0, manager
// null).
class RecordingConsumer : public IStyleConsumer {
 public:
  void SetSpecialRecords(const std::vector<vitrel::SmartPtr<maco::StyleRecord>>& records) override {
    ++recordCalls;
    recordCount = records.size();
  }
  void SetStyleManager(maco::StyleManager* m) override {
    ++managerCalls;
    manager = m;
  }
  int recordCalls = 0;
  size_t recordCount = 0;
  int managerCalls = 0;
  maco::StyleManager* manager = nullptr;
};

// Stands in for the engine around the framework. It answers queries from plain fields that a test
// sets beforehand and stores the commands it gets for later checks.
class FakeHost : public IStyleFrameworkHost {
 public:
  veld::MapModeState GetModeState() const override { return mode; }
  std::string GetRuntimeThemeId() const override { return "f_standard"; }
  // Scene ids outside the consumers map, such as 4, answer null; that is how the tests reach
  // MapStyleParseNoSceneConsumer. Pointers to map elements stay valid, so the framework may hold
  // on to one.
  IStyleConsumer* GetStyleConsumer(int32_t sceneId) override {
    auto it = consumers.find(sceneId);
    return it == consumers.end() ? nullptr : &it->second;
  }
  void NotifyScene(int32_t target, int32_t op, void* argument) override {
    notes.push_back({target, op});
    // The type behind the void pointer depends on target and op: one byte for the kind 4 flag, an
    // id map for the label scene. The values are copied during the call, so the sender may pass
    // the address of a local.
    if (target == style_framework::kSceneKind4Flag && op == kOpStyleChanged && argument != nullptr) {
      kind4Flag = *static_cast<uint8_t*>(argument);
    }
    if (target == style_framework::kSceneLabel && op == kOpStyleChanged && argument != nullptr) {
      labelMap = *static_cast<std::unordered_map<int32_t, int32_t>*>(argument);
    }
  }
  // An id that was never set reads as false, and as 0 in GetIntParam. The count check is needed
  // because operator[] would insert and cannot be used in a const method.
  bool GetBoolParam(int32_t id) const override { return bools.count(id) != 0 && bools.at(id); }
  void SetBoolParam(int32_t id, bool value) override { bools[id] = value; }
  int32_t GetIntParam(int32_t id) const override { return ints.count(id) != 0 ? ints.at(id) : 0; }
  void SetIntParam(int32_t id, int32_t value) override { ints[id] = value; }
  void RequireStyleData(const maco::RequireStyleParam& param) override { requires.push_back(param); }
  void RefreshLabelImmediately(int32_t source) override { refreshSources.push_back(source); }
  void RequestRender() override { ++renders; }
  void ApplySmartMapStyleRule(uint64_t managerId, int32_t key, bool enable) override {
    smartRules.push_back({managerId, key, enable});
  }
  void PublishStyleControllers(CMapStyleControlerImpl* style, maco::LightStyleControler* light) override {
    publishedStyle = style;
    publishedLight = light;
  }
  void ReportStyleError(int32_t code, const std::string& name) override { errors.push_back({code, name}); }
  bool IsLogicThread() const override { return onLogicThread; }
  // Only queues the work and reports success. Nothing runs until the test calls RunPosted, which
  // lets it look at the state between posting and installing.
  bool PostToLogicThread(std::function<void()> work) override {
    posted.push_back(std::move(work));
    return true;
  }
  void RunPosted() {
    while (!posted.empty()) {
      // The job is moved out and popped before it runs, so a job that posts another one finds a
      // consistent queue, and the loop then runs the new job too.
      std::function<void()> work = std::move(posted.front());
      posted.pop_front();
      work();
    }
  }

  struct SmartRule {
    uint64_t managerId;
    int32_t key;
    bool enable;
  };
  veld::MapModeState mode;
  std::map<int32_t, RecordingConsumer> consumers = {{15, {}}, {24, {}}, {26, {}}, {27, {}}, {31, {}}};
  std::vector<Note> notes;
  // Starts at a value other than 0 and 1, so a check for 1 can pass only after a notification has
  // written it.
  uint8_t kind4Flag = 0xFF;
  std::unordered_map<int32_t, int32_t> labelMap;
  std::map<int32_t, bool> bools;
  std::map<int32_t, int32_t> ints;
  std::vector<maco::RequireStyleParam> requires;
  std::vector<int32_t> refreshSources;
  int renders = 0;
  std::vector<SmartRule> smartRules;
  CMapStyleControlerImpl* publishedStyle = nullptr;
  maco::LightStyleControler* publishedLight = nullptr;
  // True by default, so custom styles are installed within the call. A test that wants the posted
  // path sets it to false first.
  bool onLogicThread = true;
  std::deque<std::function<void()>> posted;
  std::vector<std::pair<int32_t, std::string>> errors;
};

// Keeps one element per call, null managers included, so the vector sizes count the calls.
class Listener : public IStyleListener {
 public:
  explicit Listener(bool ready = true) : ready_(ready) {}
  void OnStaticStyleChanged(maco::StyleManager* manager) override { managers.push_back(manager); }
  void OnStyleStateText(const std::string* text) override { texts.push_back(text); }
  bool IsStyleListenerReady() override { return ready_; }
  std::vector<maco::StyleManager*> managers;
  std::vector<const std::string*> texts;

 private:
  bool ready_;
};

// Takes over the global logger for its lifetime and captures formatted lines. The destructor sets
// the logger to null, not back to an earlier one, so two of these must not overlap.
class LogLines : public vitrel::EngineLogger {
 public:
  LogLines() { vitrel::SetLogger(this); }
  ~LogLines() override { vitrel::SetLogger(nullptr); }
  void Log(uint32_t level, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    va_list args;
    va_start(args, format);
    char text[1024];
    // Longer messages are cut at 1023 characters and still terminated.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The parts are joined as level|module|tag|text, so one search string can check several of
    // them, as "64|map|style.update|" does below.
    lines.push_back(std::to_string(level) + "|" + module + "|" + tag + "|" + text);
  }
  bool Has(const std::string& part) const {
    for (const std::string& line : lines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

std::vector<uint8_t> DefaultStyle(const char* name) {
  const uint8_t* data = nullptr;
  size_t length = 0;
  // ASSERT_TRUE cannot be used here because it returns without a value. A failed lookup is
  // recorded with the name, and the function goes on.
  EXPECT_TRUE(FindDefaultStyleResource(name, &data, &length)) << name;
  return std::vector<uint8_t>(data, data + length);
}

// A style file that names only its group file (field 4) and its version
// text (field 3).
std::vector<uint8_t> StyleNamingGroup(const std::string& group) {
  // 0x1A is field 3 with wire type 2 (3 << 3 | 2) and 0x22 is field 4 likewise. For "grp" the
  // bytes end in 0x22, 0x03, 'g', 'r', 'p'. The length is written as a single byte, so the group
  // name must stay under 128 characters.
  std::vector<uint8_t> bytes = {0x1A, 0x01, '3', 0x22, static_cast<uint8_t>(group.size())};
  bytes.insert(bytes.end(), group.begin(), group.end());
  return bytes;
}

// 0x0A opens a length-delimited field 1 and 0x7F announces 127 bytes, but only one follows, so
// decoding runs out of input. Tests pass its length as a literal 3 and one expects "len = 3" in
// the log, so the size must not change.
const std::vector<uint8_t> kGarbage = {0x0A, 0x7F, 0x01};

std::vector<Note> Sequence(const int32_t* scenes, size_t count, int32_t op) {
  std::vector<Note> out;
  for (size_t i = 0; i < count; ++i) out.push_back({scenes[i], op});
  return out;
}
// Takes the count from the array type, so the expected sequence follows the framework's scene
// tables when they grow.
template <size_t N>
std::vector<Note> Sequence(const int32_t (&scenes)[N], int32_t op) {
  return Sequence(scenes, N, op);
}

class StyleFrameworkTest : public ::testing::Test {
 protected:
  // No render framework: the style controller then registers no frame
  // listener and the parsers work without a record source.
  StyleFrameworkTest() : style_(nullptr, &host_) {}

  int32_t SetStyle(const std::vector<uint8_t>& bytes, int32_t sceneId, int32_t type, uint64_t version = 1,
                   uint32_t nameHash = 77, uint64_t cacheKey = 0) {
    return style_.SetStyleData(bytes.data(), static_cast<int32_t>(bytes.size()), sceneId, type, version, nameHash,
                               cacheKey);
  }
  // Not usable after Destroy, since GetStyleControler then returns null.
  maco::StyleManager* StaticManager() { return style_.GetStyleControler()->GetStaticStyleMgr(); }

  // The host must be declared before the framework: members are built in this order and destroyed
  // in reverse, and the framework already calls the host while it is being constructed.
  FakeHost host_;
  CZvStyleFramework style_;
};

TEST_F(StyleFrameworkTest, CreationPublishesTheControllersAndDestroyUnpublishes) {
  EXPECT_EQ(host_.publishedStyle, style_.GetStyleControler());
  EXPECT_NE(host_.publishedLight, nullptr);
  ASSERT_NE(StaticManager(), nullptr);
  style_.Destroy();
  EXPECT_EQ(host_.publishedStyle, nullptr);
  EXPECT_EQ(style_.GetStyleControler(), nullptr);
  style_.Destroy();  // a second run finds everything cleared
  // The framework may still be called after Destroy; it answers with an error code, as there is no
  // static manager to fill.
  EXPECT_EQ(SetStyle(DefaultStyle(kDefaultDayBaseStyleName), 0, 5), veld::MapStyleParseNoStaticManager);
}

TEST_F(StyleFrameworkTest, DispatcherAnswersAndNotifications) {
  const std::vector<uint8_t> any = {1, 2, 3};
  // No data: 1 and no notification at all.
  EXPECT_EQ(style_.SetStyleData(nullptr, 10, 0, 5, 1, 1, 0), veld::MapStyleParseNoData);
  EXPECT_EQ(style_.SetStyleData(any.data(), 0, 0, 5, 1, 1, 0), veld::MapStyleParseNoData);
  // The data check comes before the scene matters: scene 24 has a consumer, yet it is not notified
  // either.
  EXPECT_EQ(style_.SetStyleData(any.data(), 0, 24, 5, 1, 1, 0), veld::MapStyleParseNoData);
  EXPECT_TRUE(host_.notes.empty());

  // Types without an entry point answer 0 and still reset the visible grids.
  for (int32_t type : {3, 6, 8, 9, 10, 11, 14, 99, 12}) {
    SCOPED_TRACE(type);
    host_.notes.clear();
    EXPECT_EQ(SetStyle(any, 0, type), veld::MapStyleParseOk);
    // Scene 0 is reported as target -1; a scene style resets the grid of its own scene, as the
    // table below checks.
    EXPECT_EQ(host_.notes, (std::vector<Note>{{-1, kOpResetVisibleGrid}}));
  }

  // Cache data of other types answers 0 and notifies nothing.
  host_.notes.clear();
  EXPECT_EQ(style_.SetStyleCacheData(0, 7, 123), veld::MapStyleParseOk);
  EXPECT_TRUE(host_.notes.empty());

  // Error codes of the entry points.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t sceneId;
    int32_t type;
    int32_t expected;
  };
  const Case cases[] = {
      {"base garbage", kGarbage, 0, 5, veld::MapStyleParseFailed},
      {"light variant garbage", kGarbage, 0, 2, veld::MapStyleParseFailed},
      {"total garbage", kGarbage, 0, 4, veld::MapStyleParseTotalFailed},
      {"light style garbage", kGarbage, 0, 7, veld::MapStyleParseLightFailed},
      {"material garbage", kGarbage, 0, 13, veld::MapStyleParseFailed},
      {"group garbage", kGarbage, 0, 15, veld::MapStyleParseFailed},
      {"scene without consumer", DefaultStyle(kDefaultDayBaseStyleName), 4, 5, veld::MapStyleParseNoSceneConsumer},
      {"land garbage", kGarbage, 15, 5, veld::MapStyleParseOk},
      {"total", DefaultStyle(kDefaultDayBaseStyleName), 0, 4, veld::MapStyleParseOk},
  };
  // The cases share one framework and run in order, so a failed one must not stop the next from
  // being handled.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.notes.clear();
    EXPECT_EQ(SetStyle(c.bytes, c.sceneId, c.type), c.expected);
    // Stops the test here if there are no notes, because back() on an empty vector is undefined.
    ASSERT_FALSE(host_.notes.empty());
    // The grid reset is the last note even when the entry point failed.
    EXPECT_EQ(host_.notes.back(), (Note{c.sceneId != 0 ? c.sceneId : -1, kOpResetVisibleGrid}));
  }
}

TEST_F(StyleFrameworkTest, BaseStyleNotifiesScenesInOrderAndListeners) {
  auto listener = std::make_shared<Listener>();
  style_.AddStyleListener(listener);
  ASSERT_EQ(listener->managers.size(), 1u);
  // The static manager exists from construction on, but listeners get null until a style has been
  // parsed into it.
  EXPECT_EQ(listener->managers[0], nullptr);  // nothing installed yet
  EXPECT_EQ(listener->texts.size(), 1u);

  host_.notes.clear();
  ASSERT_EQ(SetStyle(DefaultStyle(kDefaultDayBaseStyleName), 0, 5), veld::MapStyleParseOk);

  // The order is fixed: the scenes of the static style, then 10 and 23, then the style-changed
  // scenes, and the grid reset last. Swapping any two steps in the framework fails the comparison.
  std::vector<Note> expected = Sequence(style_framework::kStaticStyleScenes, kOpStyleChanged);
  expected.push_back({10, kOpStyleChanged});
  expected.push_back({23, kOpStyleChanged});
  const std::vector<Note> changed = Sequence(style_framework::kStyleChangedScenes, kOpStyleChanged);
  expected.insert(expected.end(), changed.begin(), changed.end());
  expected.push_back({-1, kOpResetVisibleGrid});
  EXPECT_EQ(host_.notes, expected);
  EXPECT_EQ(host_.kind4Flag, 1);  // the day style holds style kind 4 (its junction records)
  EXPECT_EQ(style_.GetCurrentStaticStyleManager(), StaticManager());
  ASSERT_EQ(listener->managers.size(), 2u);
  EXPECT_EQ(listener->managers[1], StaticManager());
  // Without map state 22 the special records go to consumer 31 and not to 15.
  EXPECT_EQ(host_.consumers[31].recordCalls, 1);
  EXPECT_EQ(host_.consumers[15].recordCalls, 0);

  // The light variant merges; no scene-10 notice for it. In map state 22
  // the land consumer takes the special records.
  host_.mode.mapState = 22;
  host_.notes.clear();
  ASSERT_EQ(SetStyle(DefaultStyle("default_day_sl_25"), 0, 2), veld::MapStyleParseOk);
  for (const Note& n : host_.notes) EXPECT_NE(n.target, 10);
  EXPECT_EQ(host_.consumers[15].recordCalls, 1);

  // A failed parse leaves the manager and the listeners alone.
  style_.RemoveStyleListener(listener);
  auto late = std::make_shared<Listener>(false);
  style_.AddStyleListener(late);
  EXPECT_TRUE(late->managers.empty());  // not ready: not told at registration
  EXPECT_EQ(SetStyle(kGarbage, 0, 5), veld::MapStyleParseFailed);
  EXPECT_TRUE(late->managers.empty());
  ASSERT_EQ(SetStyle(DefaultStyle(kDefaultNightBaseStyleName), 0, 5), veld::MapStyleParseOk);
  // The three calls are the registration, the day style and its light variant.
  EXPECT_EQ(listener->managers.size(), 3u);  // removed: the night style did not reach it
  // Readiness matters only at registration: this listener still answers not ready, yet it is told
  // of the night style.
  EXPECT_EQ(late->managers.size(), 1u);
}

TEST_F(StyleFrameworkTest, CachedBaseStyleIsReappliedWithoutData) {
  // The cache must be on before the style is set, or the parse below would leave nothing to find.
  style_.GetStyleControler()->SetStyleCacheEnabled(true);
  host_.mode = {0, 1, 4};
  // Built from style type 5 and the same three numbers as the host's mode. SetStyle below passes
  // cache key 0, so the entry can be found under this key only if the framework derives it from
  // the mode.
  const uint64_t key = CMapStyleControlerImpl::MakeStyleCacheKey(5, 0, 1, 4);
  EXPECT_EQ(style_.SetStyleCacheData(0, 5, key), veld::MapStyleParseFailed);  // nothing cached yet
  ASSERT_EQ(SetStyle(DefaultStyle(kDefaultNightBaseStyleName), 0, 5, 9, 55), veld::MapStyleParseOk);
  StyleCacheEntry* entry = style_.GetStyleControler()->FindCachedStyle(key);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->version, 9u);
  EXPECT_EQ(entry->themeSelection, 0);

  auto listener = std::make_shared<Listener>();
  style_.AddStyleListener(listener);
  host_.notes.clear();
  EXPECT_EQ(style_.SetStyleCacheData(0, 5, key), veld::MapStyleParseOk);
  // One call came from the registration and one from reapplying the cached style, so listeners
  // hear of a cached style as they do of a parsed one.
  EXPECT_EQ(listener->managers.size(), 2u);
  EXPECT_EQ(host_.notes.back(), (Note{-1, kOpResetVisibleGrid}));
  EXPECT_EQ(style_.SetStyleCacheData(15, 5, key + 1), veld::MapStyleParseNoData);
  // Scene 24 answers no data for the very key that just worked for scene 0, so the cached base
  // style does not serve other scenes.
  EXPECT_EQ(style_.SetStyleCacheData(24, 5, key), veld::MapStyleParseNoData);
  EXPECT_EQ(style_.SetStyleCacheData(4, 5, key), veld::MapStyleParseNoSceneConsumer);
}

TEST_F(StyleFrameworkTest, SceneStylesGoToTheirConsumers) {
  // Must be in place before the style is set, since it captures only what is logged during its
  // lifetime.
  LogLines log;
  // A land style that does not decode answers 0, as before, but says so.
  EXPECT_EQ(SetStyle(kGarbage, 15, 5), veld::MapStyleParseOk);
  EXPECT_TRUE(log.Has("64|map|style.update|"));
  EXPECT_TRUE(log.Has("parse land style failed. len = 3"));
  EXPECT_EQ(host_.consumers[15].recordCalls, 0);
  EXPECT_EQ(SetStyle(DefaultStyle(kDefaultDayBaseStyleName), 15, 5), veld::MapStyleParseOk);
  EXPECT_EQ(host_.consumers[15].recordCalls, 1);

  // Other scenes get a manager; the same version and hash find it again.
  ASSERT_EQ(SetStyle(DefaultStyle(kDefaultDayBaseStyleName), 24, 5, 3, 0x1234), veld::MapStyleParseOk);
  maco::StyleManager* first = host_.consumers[24].manager;
  ASSERT_NE(first, nullptr);
  // The name hash is combined with a high marker bit: 0x1234 gives id 0x800000001234.
  EXPECT_EQ(first->GetId(), 0x800000000000ull | 0x1234u);
  EXPECT_EQ(first->GetName(), "scene_24");
  ASSERT_EQ(SetStyle(DefaultStyle(kDefaultDayBaseStyleName), 24, 5, 3, 0x1234), veld::MapStyleParseOk);
  // Equal pointers show that the manager was found again and not built anew.
  EXPECT_EQ(host_.consumers[24].manager, first);
  ASSERT_EQ(SetStyle(DefaultStyle(kDefaultDayBaseStyleName), 26, 5, 3, 0x1234), veld::MapStyleParseOk);
  ASSERT_NE(host_.consumers[26].manager, nullptr);
  // The name depends on the scene: 24 gets "scene_" and its number, 26 a fixed word.
  EXPECT_EQ(host_.consumers[26].manager->GetName(), "immersive");
  // Undecodable: the consumer is told there is no manager.
  ASSERT_EQ(SetStyle(kGarbage, 27, 5, 3, 0x99), veld::MapStyleParseOk);
  // The pointer was null from the start, so only the call count proves that the consumer was told.
  EXPECT_EQ(host_.consumers[27].managerCalls, 1);
  EXPECT_EQ(host_.consumers[27].manager, nullptr);
}

TEST_F(StyleFrameworkTest, GroupFileIsRequestedUntilItsVersionIsKnown) {
  const std::vector<uint8_t> naming = StyleNamingGroup("grp");
  ASSERT_EQ(SetStyle(naming, 0, 5), veld::MapStyleParseOk);
  ASSERT_EQ(host_.requires.size(), 1u);
  // The file names the group as "grp"; the request carries the suffix already, which fits
  // nameComplete being true.
  EXPECT_EQ(host_.requires[0].name, "grp_25");
  EXPECT_EQ(host_.requires[0].styleType, 0);
  // 15 is also the style type under which the group file is delivered further down.
  EXPECT_EQ(host_.requires[0].key, 15);
  EXPECT_TRUE(host_.requires[0].nameComplete && host_.requires[0].immediate);
  EXPECT_FALSE(host_.requires[0].custom);

  // Same name, group version still 0: asked again.
  ASSERT_EQ(SetStyle(naming, 0, 5), veld::MapStyleParseOk);
  EXPECT_EQ(host_.requires.size(), 2u);
  // The group file arrives (version 8): no more requests for that name.
  ASSERT_EQ(SetStyle(DefaultStyle(kDefaultDayBaseStyleName), 0, 15, 8), veld::MapStyleParseOk);
  // Fetched once and used to the end of the test, so the manager must keep the same table object
  // through all later updates.
  CZvStyleMaterialTable* material = StaticManager()->GetMaterialTable();
  ASSERT_NE(material, nullptr);
  // The version passed with the group file becomes the group version. Once it is not 0, the same
  // name causes no further request, so the count stays at 2 below.
  EXPECT_EQ(material->GetGroupVersion(), 8u);
  ASSERT_EQ(SetStyle(naming, 0, 5), veld::MapStyleParseOk);
  EXPECT_EQ(host_.requires.size(), 2u);
  // A failed group file leaves an empty group table, not the stale one.
  EXPECT_EQ(SetStyle(kGarbage, 0, 15, 9), veld::MapStyleParseFailed);
  ASSERT_NE(material->GetGroupTable(), nullptr);
  EXPECT_EQ(material->GetGroupTable()->GetKindMask(), 0u);
  // A file without a group file clears the table and asks for nothing.
  ASSERT_EQ(SetStyle(DefaultStyle(kDefaultDayBaseStyleName), 0, 5), veld::MapStyleParseOk);
  EXPECT_EQ(material->GetGroupTable(), nullptr);
  EXPECT_EQ(host_.requires.size(), 2u);
}

TEST_F(StyleFrameworkTest, ChangeModeSendsItsSequence) {
  struct Case {
    bool forceClear;
    bool keepFirstFrame;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.forceClear);
    host_.notes.clear();
    // Without this the mode-changed flag set by the first round would let the check in the second
    // round pass by itself.
    host_.bools.clear();
    host_.bools[style_framework::kBoolParamKeepFirstFrame] = c.keepFirstFrame;
    // Any value other than 0 will do; it shows that ChangeMode resets the counter.
    host_.ints[style_framework::kIntParamLabelFrameCounter] = 17;
    style_.ChangeMode(c.forceClear, false);
    // Only the second note depends on forceClear: op 7 when it is set, 14 when it is not. The
    // other five are the same in both rounds.
    const std::vector<Note> expected = {{16, 5}, {-1, c.forceClear ? 7 : 14}, {8, 2}, {12, 2}, {9, 2}, {-1, 10}};
    EXPECT_EQ(host_.notes, expected);
    // The label's first-frame flag is the inverse of the keep parameter: keep false sets it, keep
    // true leaves it false.
    EXPECT_EQ(host_.GetBoolParam(style_framework::kBoolParamLabelFirstFrame), !c.keepFirstFrame);
    EXPECT_TRUE(host_.GetBoolParam(style_framework::kBoolParamModeChanged));
    EXPECT_EQ(host_.ints[style_framework::kIntParamLabelFrameCounter], 0);
  }
  // These records are not cleared in the loop, so they hold one refresh with source 4 and one
  // render request for each of the two rounds.
  EXPECT_EQ(host_.refreshSources, (std::vector<int32_t>{4, 4}));
  EXPECT_EQ(host_.renders, 2);
}

TEST_F(StyleFrameworkTest, RuleGroupsOverrideRecordsAndTellTheSmartMap) {
  style_.ApplyStyleRuleGroup(0, true);  // no groups: nothing at all
  EXPECT_TRUE(host_.notes.empty());
  EXPECT_TRUE(host_.smartRules.empty());

  maco::StyleRecordGroup group;
  group.recordIds = {11, 12};
  group.level = 14;
  group.value = 3;
  // Both indexes get the same records and level, so the later differences come from the enable
  // argument.
  StaticManager()->SetRecordGroup(0, group);
  StaticManager()->SetRecordGroup(1, group);
  style_.ApplyStyleRuleGroup(0, true);
  maco::StyleRecordOverride value;
  // Each record id listed in the group gets an override that carries the group's level and value,
  // here 14 and 3.
  ASSERT_TRUE(StaticManager()->GetRecordOverride(12, &value));
  EXPECT_EQ(value.level, 14);
  EXPECT_EQ(value.value, 3);
  EXPECT_EQ(value.enabled, 1);
  EXPECT_EQ(host_.notes, (std::vector<Note>{{16, kOpStyleChanged}}));
  EXPECT_EQ(host_.labelMap, (std::unordered_map<int32_t, int32_t>{{30, 0x8000}}));
  ASSERT_EQ(host_.smartRules.size(), 1u);
  EXPECT_EQ(host_.smartRules[0].key, 0);

  style_.ApplyStyleRuleGroup(1, false);
  ASSERT_TRUE(StaticManager()->GetRecordOverride(11, &value));
  // Disabling keeps an override for the record but sets its level to 0, not the group's 14.
  EXPECT_EQ(value.level, 0);
  EXPECT_EQ(value.enabled, 0);
  // The host copies the whole map on each label notification. If disabling sent none, the entry
  // for 30 from the first call would still be here.
  EXPECT_TRUE(host_.labelMap.empty());
  ASSERT_EQ(host_.smartRules.size(), 2u);
  EXPECT_FALSE(host_.smartRules[1].enable);
}

TEST_F(StyleFrameworkTest, CustomStyleOffTheLogicThreadIsInstalledByAPost) {
  host_.onLogicThread = false;
  const std::vector<uint8_t> day = DefaultStyle(kDefaultDayBaseStyleName);
  // Managers of custom styles are stored under the style id with bit 32 set, so id 3 becomes
  // 0x100000003.
  const uint64_t key = 0x100000000ull | 3;
  ASSERT_TRUE(style_.SetCustomStyleData(day.data(), static_cast<int32_t>(day.size()), 5, 3, 2, 44, 1));
  // Decoded on the task; nothing the logic thread reads has changed yet.
  EXPECT_EQ(style_.GetStyleControler()->GetStyleMgr(key), nullptr);
  // Makes sure the work went through the queue; with an empty queue RunPosted would do nothing.
  ASSERT_FALSE(host_.posted.empty());
  host_.RunPosted();
  maco::StyleManager* manager = style_.GetStyleControler()->GetStyleMgr(key);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetRuntimeCustomFlag(), 1);
  EXPECT_EQ(manager->GetName(), "s");

  // Answers that need no installation.
  EXPECT_FALSE(style_.SetCustomStyleData(nullptr, 4, 5, 3, 1, 1, 0));
  // Type 9 has no decoder, so even undecodable bytes answer true. With type 5 the same bytes
  // answer false, as the next test shows.
  EXPECT_TRUE(style_.SetCustomStyleData(kGarbage.data(), 3, 9, 3, 1, 1, 0));

  // Work still queued when the framework goes away is dropped.
  ASSERT_TRUE(style_.SetCustomStyleData(day.data(), static_cast<int32_t>(day.size()), 2, 4, 2, 44, 0));
  ASSERT_FALSE(host_.posted.empty());
  style_.Destroy();
  // The host does not discard the job but runs it after Destroy, so the job itself must notice
  // that the framework is gone.
  host_.RunPosted();
}

TEST_F(StyleFrameworkTest, CustomStyleAnswers) {
  const std::vector<uint8_t> day = DefaultStyle(kDefaultDayBaseStyleName);
  EXPECT_FALSE(style_.SetCustomStyleData(kGarbage.data(), 3, 5, 3, 1, 1, 0));
  EXPECT_FALSE(style_.SetCustomStyleData(kGarbage.data(), 3, 13, 3, 1, 1, 0));
  EXPECT_FALSE(style_.SetCustomStyleData(kGarbage.data(), 3, 15, 3, 1, 1, 0));
  EXPECT_TRUE(style_.SetCustomStyleData(day.data(), static_cast<int32_t>(day.size()), 15, 3, 6, 1, 0));
  // Material tables are found by the plain id 3, while the style manager below needs the key with
  // bit 32 set.
  CZvStyleMaterialTable* material = style_.GetStyleControler()->FindMaterialTable(3);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->GetGroupVersion(), 6u);
  // On the logic thread the custom manager is there at once; a second
  // light-variant file merges into it.
  ASSERT_TRUE(style_.SetCustomStyleData(day.data(), static_cast<int32_t>(day.size()), 5, 3, 1, 1, 0));
  maco::StyleManager* manager = style_.GetStyleControler()->GetStyleMgr(0x100000003ull);
  ASSERT_NE(manager, nullptr);
  const std::vector<uint8_t> light = DefaultStyle("default_day_sl_25");
  ASSERT_TRUE(style_.SetCustomStyleData(light.data(), static_cast<int32_t>(light.size()), 2, 3, 1, 1, 0));
  // The pointer is unchanged, so the light variant was merged into the existing manager and did
  // not replace it.
  EXPECT_EQ(style_.GetStyleControler()->GetStyleMgr(0x100000003ull), manager);
}

TEST_F(StyleFrameworkTest, MessagesReportErrorsToTheHost) {
  const std::vector<uint8_t> day = DefaultStyle(kDefaultDayBaseStyleName);
  using style_framework::ApplySetStyleDataMessage;
  EXPECT_EQ(ApplySetStyleDataMessage(&style_, &host_, 0, 5, 1, 1, day.data(), static_cast<int32_t>(day.size()), 0, 0),
            veld::MapStyleParseOk);
  EXPECT_TRUE(host_.errors.empty());
  EXPECT_EQ(ApplySetStyleDataMessage(&style_, &host_, 0, 5, 1, 1, kGarbage.data(), 3, 0, 0), veld::MapStyleParseFailed);
  EXPECT_EQ(ApplySetStyleDataMessage(&style_, &host_, 4, 5, 1, 1, day.data(), static_cast<int32_t>(day.size()), 0, 0),
            veld::MapStyleParseNoSceneConsumer);
  // From the cache: nothing cached under this key.
  EXPECT_EQ(ApplySetStyleDataMessage(&style_, &host_, 0, 5, 1, 1, nullptr, 0, 1, 42), veld::MapStyleParseFailed);
  // The host gets 7 for a failed parse, from bytes or cache, and 6 for a scene without consumer.
  // The name is empty in all three reports.
  const std::vector<std::pair<int32_t, std::string>> expected = {{7, ""}, {6, ""}, {7, ""}};
  EXPECT_EQ(host_.errors, expected);
  // The samples lie on both sides of the range 1 to 10: codes within it pass unchanged, those
  // outside become 0.
  for (int32_t code : {-1, 0, 11, 300}) EXPECT_EQ(style_framework::HostStyleErrorCode(code), 0) << code;
  for (int32_t code : {1, 6, 10}) EXPECT_EQ(style_framework::HostStyleErrorCode(code), code) << code;

  // The rule-group message applies group 1 only for a first field of 1.
  maco::StyleRecordGroup group;
  group.recordIds = {5};
  group.level = 9;
  StaticManager()->SetRecordGroup(1, group);
  maco::StyleRecordOverride value;
  style_framework::ApplyRuleGroupMessage(&style_, 2, true);
  // Only group 1 was filled, so an override for record 5 can come from that group alone, and the
  // first field 2 must not produce one.
  EXPECT_FALSE(StaticManager()->GetRecordOverride(5, &value));
  style_framework::ApplyRuleGroupMessage(&style_, 1, true);
  ASSERT_TRUE(StaticManager()->GetRecordOverride(5, &value));
  EXPECT_EQ(value.level, 9);
}

TEST(StyleMaterialFileTest, DecodesMaterialsAndRefusesMalformedFiles) {
  // Builds a protobuf field key in one byte, which holds only for tags up to 15. Tag 1 with wire
  // type 2 gives 0x0A.
  auto key = [](uint32_t tag, uint32_t wt) { return static_cast<char>((tag << 3) | wt); };
  auto str = [&](uint32_t tag, const std::string& s) {
    // The length is a single byte too, so the content must stay under 128 bytes.
    return std::string(1, key(tag, 2)) + static_cast<char>(s.size()) + s;
  };
  auto varint = [&](uint32_t tag, uint8_t v) { return std::string(1, key(tag, 0)) + static_cast<char>(v); };
  // Takes 16 bytes: 7 for "stone", 3 for "x" and 2 for each number. Field 1 becomes the name and
  // field 3 the id, which the loop checks as "stone" and 42.
  const std::string material = str(1, "stone") + str(2, "x") + varint(3, 42) + varint(6, 1) + varint(7, 1);
  // Leaves out fields 3 and 7, which is enough to have the file refused.
  const std::string noBool = str(1, "stone") + str(2, "x") + varint(6, 1);
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    size_t count;
  };
  // A file may hold no material at all and still decode, but required fields are also checked
  // inside parts that give no entry, such as field 7. The truncated case keeps 6 of 18 bytes: the
  // header announces 16 bytes and only 4 follow.
  const Case cases[] = {
      {"one material", str(1, material), true, 1},
      {"two and a name", str(1, material) + str(1, material) + str(4, "n"), true, 2},
      {"other fields only", str(7, varint(1, 2) + str(2, "k")), true, 0},
      {"required field missing", str(1, noBool), false, 0},
      {"wrong wire type", varint(1, 3), false, 0},
      {"nested required missing", str(7, varint(1, 2)), false, 0},
      {"truncated", str(1, material).substr(0, 6), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<maco::StyleTableEntry> out;
    EXPECT_EQ(style_framework::DecodeStyleMaterialFile(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                                       static_cast<int32_t>(c.bytes.size()), &out),
              c.ok);
    // The output is looked at only after success; what it holds after a refusal is not fixed here.
    if (c.ok) {
      ASSERT_EQ(out.size(), c.count);
      if (c.count > 0) {
        EXPECT_EQ(out[0].id, 42);
        EXPECT_EQ(out[0].name, "stone");
      }
    }
  }
  std::vector<maco::StyleTableEntry> out;
  // The length is not 0, so the null pointer itself has to be checked before any byte is read.
  EXPECT_FALSE(style_framework::DecodeStyleMaterialFile(nullptr, 3, &out));
}

TEST(StyleSpecialRecordsTest, MergeReplacesByIdAndAppendsNewOnes) {
  auto record = [](uint64_t id) {
    vitrel::SmartPtr<maco::StyleRecord> r = vitrel::MakeSmart<maco::StyleRecord>();
    r->SetId(id);
    return r;
  };
  CZvStyleFramework::RecordList stored = {record(5), record(1), record(3)};
  const CZvStyleFramework::RecordList incoming = {record(3), record(9), record(0)};
  CZvStyleFramework::MergeSpecialRecords(&stored, incoming);
  std::vector<uint64_t> ids;
  for (const auto& r : stored) ids.push_back(r->GetId());
  // The stored list comes out sorted by id, with 3 replaced in its place. Ids that are new follow
  // in the order they arrived, so 0 stays behind 9 and the result as a whole is not sorted.
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 3, 5, 9, 0}));
  // The merged list shares the incoming record object and does not copy it.
  EXPECT_EQ(stored[1].Get(), incoming[0].Get());
}

}  // namespace
