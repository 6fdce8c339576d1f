// The view's debug snapshot and the two diagnostic dumps: the completion
// marker, the text sections, the value lines by kind, the 1006 output block
// and the 1033 document.
#include <cJSON.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "map_modules/base_api/interface_base.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/map_engine_dumps.h"
#include "map_modules/framework/view/frame/map_view_state_dumper.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "render/base/memory.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"

namespace veld {
namespace {

// Checks the debug output of map views: the snapshot and its text, single value lines, the engine
// parameter text and the JSON statistics document. Tests that need a framework build a view
// through MakeTestView, while bare CMapView objects show what is reported without one. Text is
// compared by exact fragments and their positions, and JSON is parsed again and read member by
// member. This helper counts matches that do not overlap, so "aa" occurs twice in "aaaa"; the
// needle must not be empty, or the search would never advance.
int DumpTestCount(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

TEST(MapViewDumpsTest, TheSnapshotMarksItsCompletion) {
  // A view without a framework is never initialised: the marker stays.
  CMapView bare(4);
  // The dumper is used directly here, whereas the second half of the test goes through the view's
  // diagnostics part.
  MapViewStateDumper bareDumper(&bare);
  MapViewDebugInfo untouched;
  // An arbitrary value set beforehand, to show that the call leaves this field alone when there is
  // no framework.
  untouched.m_networkType = 77;
  // The result is true although nothing was completed, so a reader has to look at the marker to
  // tell a finished snapshot from an unfinished one.
  EXPECT_TRUE(bareDumper.fillDebugInfo(untouched));
  EXPECT_EQ(kDebugInfoFilling, untouched.m_marker.load());
  EXPECT_EQ(77, untouched.m_networkType);

  // Declared before the view so that it is destroyed after it; the other tests keep the same
  // order.
  MapViewResourceManager resources;
  vitrel::SmartPtr<MapBaseViewImpl> view =
      maptest::MakeTestView(maptest::SameThreadViewInit(41, 0, 32, 32), &resources);
  MapViewDebugInfo info;
  view->getMapView().parts().diagnostics.collectViewState(info);
  EXPECT_EQ(kDebugInfoFilled, info.m_marker.load());
  EXPECT_EQ(1, info.m_renderInfo.m_fwValid);
  const std::string text = MapViewStateDumper::dumpDebugInfo(info);
  EXPECT_EQ(0u, text.find(kDumpOpenLine));
  // The last closing line must end exactly at the end of the text, so nothing may follow it.
  EXPECT_EQ(text.size() - strlen(kDumpCloseLine), text.rfind(kDumpCloseLine));
  // No overlays: the overlay section holds only its header.
  EXPECT_NE(std::string::npos, text.find(std::string("m_overlayMap: [Guid-Show] \n") + kDumpSeparator)) << text;
  EXPECT_NE(std::string::npos, text.find(" [m_errorCode:0]\n"));
  EXPECT_NE(std::string::npos, text.find("m_mapModeState: [0-0-0] \n"));
}

TEST(MapViewDumpsTest, ValueLinesByKind) {
  struct Case {
    uint32_t kind;
    std::vector<uint8_t> bytes;
    const char* line;
  };
  // The 7 in each line is the key given to DumpValueLine. Multi-byte numbers are read low byte
  // first: 0x60, 0xEA is 0xEA60, or 60000. A bool byte of 3 prints as 1, and 0xFF as a signed byte
  // prints as -1. Binary data shows only its size, and the text line has no space before its
  // newline. Kinds 27 and 40 give an empty line.
  const Case cases[] = {
      {2, {200}, " [7-uint8{200}] \n"},
      {4, {0x60, 0xEA}, " [7-uint16{60000}] \n"},
      {0, {3}, " [7-bool{1}] \n"},
      {1, {0xFF}, " [7-int8{-1}] \n"},
      {13, std::vector<uint8_t>(40, 1), " [7-binary-size{40}] \n"},
      {14, {'a', 'b', 'c'}, " [7-abc]\n"},
      {15, {1, 0, 0, 0, 2, 0, 0, 0}, " [7-vec2i{1,2}] \n"},
      {24, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}, " [7-recti{1,2,3,4}] \n"},
      {27, {}, ""},
      {40, {1, 2}, ""},
  };
  for (const Case& c : cases) {
    vitrel::Value value;
    // Empty data is passed as an explicit null, because data() of an empty vector may or may not
    // be null.
    ASSERT_TRUE(
        value.SetBytes(c.bytes.empty() ? nullptr : c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.kind));
    EXPECT_EQ(c.line, DumpValueLine(7, value)) << c.kind;
  }
  // A short value reads its missing bytes as zero.
  vitrel::Value shortVec;
  // Only four of the eight bytes of a vec2i: the first component reads 5 and the missing second
  // one 0.
  const uint8_t one[4] = {5, 0, 0, 0};
  shortVec.SetBytes(one, 4, 15);
  EXPECT_EQ(" [7-vec2i{5,0}] \n", DumpValueLine(7, shortVec));
}

TEST(MapViewDumpsTest, TheEngineParameterDumpGoesToACallerBlock) {
  MapViewResourceManager resources;
  vitrel::SmartPtr<MapBaseViewImpl> view =
      maptest::MakeTestView(maptest::SameThreadViewInit(42, 0, 32, 32), &resources);
  // The cast does not check the type, so the test below it catches only a facet that is absent.
  auto* facet = static_cast<CMapBusinessDataOperatorImpl*>(view->getMapView().parts().facets.peek(kFacetBusinessData));
  ASSERT_NE(nullptr, facet);
  EngineParamDumpOut out;
  ASSERT_TRUE(facet->get(MAP_BUSINESSDATA_GET_ENGINE_PARAM_DUMP, nullptr, &out));
  ASSERT_NE(nullptr, out.text);
  // The length leaves out the terminating zero.
  EXPECT_EQ(static_cast<size_t>(out.length), strlen(out.text));
  // Copied first, because the block belongs to the caller and is released on the next line; the
  // checks after that use the copy.
  const std::string text(out.text);
  vitrel::MemFree(out.text);
  // Status, state machine, graphics (when the framework has a render
  // system) and frame sections.
  const int sections = view->GetFramework()->GetRenderSystem() != nullptr ? 4 : 3;
  // Each section starts with one opening line, so counting those lines counts the sections.
  EXPECT_EQ(sections, DumpTestCount(text, kDumpOpenLine));
  EXPECT_NE(std::string::npos, text.find("m_stateMachine: bool \n [0:"));
  EXPECT_NE(std::string::npos, text.find("m_stateMachine: value \n"));
  EXPECT_NE(std::string::npos, text.find("FrameParameter \n [m_loadThreadCount:4] \n"));
  EXPECT_NE(std::string::npos, text.find(" [m_runningMode:"));
}

TEST(MapViewDumpsTest, TheRenderStatisticsDocumentHasEveryMember) {
  MapViewResourceManager resources;
  vitrel::SmartPtr<MapBaseViewImpl> view =
      maptest::MakeTestView(maptest::SameThreadViewInit(43, 0, 32, 32), &resources);
  RenderStatisticsResult result;
  ASSERT_TRUE(DumpRenderStatistics(&view->getMapView(), &result));
  EXPECT_EQ(43, result.engineId);
  // The document is compact: no space or newline may appear anywhere, string values included.
  EXPECT_EQ(std::string::npos, result.text.find(' '));
  EXPECT_EQ(std::string::npos, result.text.find('\n'));
  cJSON* root = cJSON_Parse(result.text.c_str());
  ASSERT_NE(nullptr, root) << result.text;
  // The lookup is case sensitive, so these names must match the document's spelling letter for
  // letter.
  const char* members[] = {"batchInfo",    "singleBatchInfo", "LayoutTime",        "CullTime",         "KeyFunc",
                           "AsynTask",     "video_mem",       "CacheInfo",         "FrameInfo",        "LableInfo",
                           "ClusterLight", "EngineState",     "FluencyStatistics", "ShowMapStatistics"};
  for (const char* name : members) {
    const cJSON* member = cJSON_GetObjectItemCaseSensitive(root, name);
    ASSERT_NE(nullptr, member) << name;
    // Even members with a single record are arrays, which is why the checks below fetch element 0
    // before reading a field.
    EXPECT_TRUE(cJSON_IsArray(member)) << name;
  }
  EXPECT_EQ(nullptr, cJSON_GetObjectItemCaseSensitive(root, "MapDataTraceInfo"));
  // The view's framework has a label service: its count is given.
  const cJSON* labels = cJSON_GetObjectItemCaseSensitive(root, "LableInfo");
  ASSERT_EQ(1, cJSON_GetArraySize(labels));
  EXPECT_NE(nullptr, cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(labels, 0), "label_count"));
  const cJSON* batches = cJSON_GetObjectItemCaseSensitive(root, "singleBatchInfo");
  // The final element of the batch list is the one whose name is -1, so it is found from the
  // array's size.
  const cJSON* last = cJSON_GetArrayItem(batches, cJSON_GetArraySize(batches) - 1);
  EXPECT_EQ(-1, cJSON_GetObjectItemCaseSensitive(last, "name")->valueint);
  const cJSON* frame = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(root, "FrameInfo"), 0);
  EXPECT_EQ(0, cJSON_GetObjectItemCaseSensitive(frame, "one_percent_low_fps")->valueint);
  const cJSON* state = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(root, "EngineState"), 0);
  ASSERT_NE(nullptr, state);
  EXPECT_EQ(1, cJSON_GetObjectItemCaseSensitive(state, "landmark")->valueint);
  // With a render system the content of video_mem is left unchecked, as it depends on the device.
  if (view->GetFramework()->GetRenderSystem() == nullptr) {
    EXPECT_EQ(0, cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(root, "video_mem")));
  }
  const cJSON* showMap = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(root, "ShowMapStatistics"), 0);
  // A find result of 0 means that the text begins with this prefix, not merely that it contains
  // it.
  EXPECT_EQ(0u,
            std::string(cJSON_GetObjectItemCaseSensitive(showMap, "showMap_statistics")->valuestring).find("mts:("));
  // Frees the whole tree. The member pointers fetched above point into it and must not be used
  // afterwards.
  cJSON_Delete(root);

  // A view without a framework has no label service, tile layers or
  // pipeline: those arrays are empty and nothing runs.
  CMapView bare(45);
  RenderStatisticsResult bareResult;
  // A missing framework is no failure here: the call still succeeds and gives a document that
  // parses.
  ASSERT_TRUE(DumpRenderStatistics(&bare, &bareResult));
  cJSON* bareRoot = cJSON_Parse(bareResult.text.c_str());
  ASSERT_NE(nullptr, bareRoot) << bareResult.text;
  EXPECT_EQ(0, cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(bareRoot, "LableInfo")));
  EXPECT_EQ(0, cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(bareRoot, "CacheInfo")));
  EXPECT_EQ(0, cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(bareRoot, "video_mem")));
  // Unlike the three empty arrays above, this one still has its record, with lighting reported as
  // off.
  const cJSON* bareLight = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(bareRoot, "ClusterLight"), 0);
  ASSERT_NE(nullptr, bareLight);
  EXPECT_EQ(0, cJSON_GetObjectItemCaseSensitive(bareLight, "enable")->valueint);
  cJSON_Delete(bareRoot);
}

// The effect members read the view pipeline's words: the features asked
// for (point and spot light bits), the stages the frame runs and the HDR
// switch; clustered lighting is off while no frame used it.
TEST(MapViewDumpsTest, TheEngineStateReadsThePipelinesEffects) {
  MapViewResourceManager resources;
  vitrel::SmartPtr<MapBaseViewImpl> view =
      maptest::MakeTestView(maptest::SameThreadViewInit(44, 0, 32, 32), &resources);
  // The cast gives null if the queue set is not a RenderPipeline. The test needs the concrete
  // class to reach its settings and context.
  auto* pipeline = dynamic_cast<vitrel::RenderPipeline*>(view->GetFramework()->GetRenderQueueSet());
  ASSERT_NE(nullptr, pipeline);
  // The word is 0x50, or 80. The point light bit 0x40 is set, so point_light is expected as 1 and
  // spot_light as 0.
  const uint32_t asked = 0x40u | 0x10u;                         // point lights, lighting; no spot lights
  // The word is 0x11802, or 71682. It shares no bit with the asked word, so a member read from the
  // wrong one shows up as a wrong value.
  const uint32_t running = 0x2u | 0x800u | 0x1000u | 0x10000u;  // pre-pass, shadow, fog, FSR
  pipeline->GetSettings().frame_flags = asked;
  *pipeline->GetContext()->GetFeatureWord() = running;
  // HDR has a switch of its own, separate from both words.
  pipeline->GetSettings().post_effects.SetHighDynamicRange(true);

  RenderStatisticsResult result;
  ASSERT_TRUE(DumpRenderStatistics(&view->getMapView(), &result));
  cJSON* root = cJSON_Parse(result.text.c_str());
  ASSERT_NE(nullptr, root) << result.text;
  const cJSON* state = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(root, "EngineState"), 0);
  ASSERT_NE(nullptr, state);
  struct Member {
    const char* name;
    double value;
  };
  // Effects left out of both words are listed with 0, so one wrongly reported as on fails as well.
  // The values are doubles because cJSON keeps numbers that way; both words are small enough to be
  // exact, so comparing for equality works.
  const Member members[] = {{"effect", asked},  {"effect_running", running},
                            {"point_light", 1}, {"spot_light", 0},
                            {"reflection", 0},  {"shadow", 1},
                            {"fog", 1},         {"prezpass", 1},
                            {"bloom", 0},       {"fxaa", 0},
                            {"ssao", 0},        {"fsr", 1},
                            {"rain", 0},        {"hdr", 1}};
  for (const Member& m : members) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(state, m.name);
    ASSERT_NE(nullptr, item) << m.name;
    EXPECT_EQ(m.value, item->valuedouble) << m.name;
  }
  // The members keep their order: the effect words first, the flight mode last.
  EXPECT_STREQ("effect", state->child->string);
  // cJSON keeps an object's members as a linked list in document order, with a null `next` at the
  // end, so this walk stops at the last member.
  const cJSON* last = state->child;
  while (last->next != nullptr) last = last->next;
  EXPECT_STREQ("flight_mode", last->string);
  const cJSON* light = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(root, "ClusterLight"), 0);
  ASSERT_NE(nullptr, light);
  // Stays 0 although the asked word contains the point light bit: asking for lights does not by
  // itself turn clustered lighting on.
  EXPECT_EQ(0, cJSON_GetObjectItemCaseSensitive(light, "enable")->valueint);
  EXPECT_EQ(0, cJSON_GetObjectItemCaseSensitive(light, "light_count")->valueint);
  cJSON_Delete(root);
}

}  // namespace
}  // namespace veld
