// One cull frame of the built-in map configuration: the document is built
// into a headless framework the way a map view builds it (the built-in
// plugins through the configuration builder) with cull services that show
// every data type (a view with all its show options on), a fixed view is
// published, and one scene-manager update (the culling steps of every
// scene) is timed at zoom 10, 14 and 18, pitch 0 and 60, on the default map
// profile's screen and limits:
//   - miss: the first frame after a view change (the frame's cull results
//     start empty and every demanded source covers the view anew);
//   - hit: a frame with an unchanged view.
// BM_BruteForce times the brute-force covering of the same view at the
// same level; the ratio to report is frame / brute force.
//
// The counters say how many scenes the document made and how many of them
// have a source with a filter (the label names their types), so the figures
// of a build whose plugins give more scene types cull filters are told apart
// from earlier ones. With screen_cull:1 the screen source, when the
// document left it without filter, gets the screen cull the document names
// (its class name is not registered yet), so that the frame covers the view.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/covering_bench_support.h"
#include "map_base/core/config/default_map_config.h"
#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/config/map_config_parser.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/cull/screen_source.h"
#include "map_base/core/cull/tests/cull_test_support.h"
#include "map_base/core/cull/view_covering.h"
#include "map_modules/config/zv_map_core_plugins.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

// A data type of the indoor family (types 48 and 49).
constexpr uint32_t kIndoorViewType = 48;
// One data type of every family of data types that has a view of its own.
constexpr uint32_t kViewFamilyTypes[] = {maco::kMapDataGeneric, maco::kMapDataPoi, maco::kMapDataType6,
                                         kIndoorViewType};

// Records the scenes the document makes.
class RecordingBuilder : public maco::MapConfigBuilder {
 public:
  RecordingBuilder(vitrel::Framework* framework, maco::MapCorePluginRegistry* registry)
      : maco::MapConfigBuilder(framework, true, registry) {}
  maco::MapCoreScene* CreateScene(const char* type, const char* id) override {
    maco::MapCoreScene* scene = maco::MapConfigBuilder::CreateScene(type, id);
    if (scene != nullptr) {
      scenes.emplace_back(scene);
      types.emplace_back(type != nullptr ? type : "");
    }
    return scene;
  }
  std::vector<vitrel::SmartPtr<maco::MapCoreScene>> scenes;
  std::vector<std::string> types;
};

struct DocumentView {
  explicit DocumentView(const benchmark::State& state) : services(&framework), registry(true) {
    framework.Init();
    states()->SetupEntries();
    maco::SetCullServices(&framework, &services);
    {
      RecordingBuilder builder(&framework, &registry);
      maco::RegisterMapCorePlugins(&builder);
      maco::MapConfigParser::Parse(&builder, maco::GetDefaultMapConfigDocument(),
                                   maco::GetDefaultMapConfigDocumentLength());
      for (size_t i = 0; i < builder.scenes.size(); ++i) {
        maco::TileSource* source = builder.scenes[i]->GetSource();
        // The second variant: the screen source gets the screen cull that
        // the document names but no registered class makes yet.
        auto* screen = dynamic_cast<maco::ScreenSource*>(source);
        if (screen != nullptr && screen->GetFilter() == nullptr && state.range(2) != 0) {
          screen->SetFilter(vitrel::MakeSmart<maco::ScreenCullVisitor>().Get());
        }
        if (screen != nullptr) screen_source = screen;
        if (source == nullptr || source->GetFilter() == nullptr) continue;
        ++culled_scenes;
        culled_types += (culled_types.empty() ? "" : ",") + builder.types[i];
      }
      scenes = builder.scenes.size();
    }
    framework.Start();

    pose = coverbench::BenchPose(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), coverbench::kWide);
    view = culltest::MakeView(pose);
    for (uint32_t type : kViewFamilyTypes) culltest::PublishView(area, type, view);
    culltest::SetZoom(area, pose.zoom);
    maco::SetFrameContext(&framework, &frame);
    if (vitrel::Camera* camera = framework.GetCamera()) culltest::ApplyCamera(*camera, pose, view);
    culltest::SetLimits(states(), coverbench::kWideMaxGrid, coverbench::kWideSortCount);
    states()->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
  }

  ~DocumentView() {
    framework.Stop();
    maco::SetCullServices(&framework, nullptr);
    framework.Uninit();
  }

  vitrel::StateMachine* states() { return framework.GetStateMachine(); }

  // The frame's change state (1: the view changed in this frame) and count.
  void NextFrame(int32_t change) {
    ++framework.GetFrameRecord().logic_frame_count;
    states()->SetInt(vitrel::kIntStateFrameCounter, change);
  }

  void Report(benchmark::State& state) const {
    state.SetLabel("culled: " + culled_types);
    // The keys the screen source's culling left.
    state.counters["screen_keys"] =
        screen_source != nullptr ? static_cast<double>(screen_source->GetKeyList()->size()) : 0.0;
    state.counters["scenes"] = static_cast<double>(scenes);
    state.counters["culled_scenes"] = static_cast<double>(culled_scenes);
  }

  vitrel::Framework framework;
  maco::FrameContext frame;
  maco::VisibleArea& area = frame.area;
  culltest::FakeCullServices services;
  maco::MapCorePluginRegistry registry;
  culltest::ViewPose pose;
  culltest::TestView view;
  size_t scenes = 0;
  size_t culled_scenes = 0;
  std::string culled_types;
  // Held by the scene manager.
  maco::ScreenSource* screen_source = nullptr;
};

void BM_DocumentCullMiss(benchmark::State& state) {
  DocumentView v(state);
  vitrel::SceneManager* scenes = v.framework.GetSceneManager();
  for (auto _ : state) {
    v.NextFrame(1);
    scenes->Update();
  }
  v.Report(state);
}

void BM_DocumentCullHit(benchmark::State& state) {
  DocumentView v(state);
  vitrel::SceneManager* scenes = v.framework.GetSceneManager();
  v.NextFrame(1);
  scenes->Update();
  int32_t unchanged = 1;
  for (auto _ : state) {
    v.NextFrame(++unchanged > 1000 ? (unchanged = 2) : unchanged);
    scenes->Update();
  }
  v.Report(state);
}

void BM_BruteForce(benchmark::State& state) {
  const culltest::ViewPose pose =
      coverbench::BenchPose(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), coverbench::kWide);
  const culltest::TestView view = culltest::MakeView(pose);
  std::vector<maco::GridKey> keys;
  for (auto _ : state) {
    coverbench::BruteForceCovering(view.quad.p, static_cast<int>(pose.zoom), &keys);
    benchmark::DoNotOptimize(keys.data());
  }
  state.counters["keys"] = static_cast<double>(keys.size());
}

// zoom, pitch, and whether the screen source is given its screen cull.
void FrameArgs(benchmark::internal::Benchmark* b) {
  for (int screen_cull : {0, 1}) {
    for (int zoom : {10, 14, 18}) {
      for (int pitch : {0, 60}) b->Args({zoom, pitch, screen_cull});
    }
  }
  b->ArgNames({"zoom", "pitch", "screen_cull"});
}

void BruteForceArgs(benchmark::internal::Benchmark* b) {
  for (int zoom : {10, 14, 18}) {
    for (int pitch : {0, 60}) b->Args({zoom, pitch});
  }
  b->ArgNames({"zoom", "pitch"});
}

BENCHMARK(BM_DocumentCullMiss)->Apply(FrameArgs);
BENCHMARK(BM_DocumentCullHit)->Apply(FrameArgs);
BENCHMARK(BM_BruteForce)->Apply(BruteForceArgs);

}  // namespace

BENCHMARK_MAIN();
