// The per-frame work of one skeleton model on the logic thread: the pose
// of 33 bones and the layout of 10 meshes with every pass of the plain path
// (border, the extra passes and the depth clear before them) into a layout
// parameter's queues, which then let the items go as a frame's queues do.
// The model is made here: a chain of 33 bones, each turning about z over
// its animation, and 10 bars of four rows, each row weighted to two bones,
// so that every bone of the palette skins some vertex. Created once on a
// headless ES 3 context. After the warm-up frames the program counts the
// heap allocations of the timed frames (goal: none) and prints the time
// per frame against the goal of 0.2 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/model_fixture/skeleton_model.h"
#include "model/skeleton/skeleton_animation.h"
#include "model/skeleton/skeleton_parser.h"
#include "model/skeleton/skeleton_render_effect.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::SmartPtr;

constexpr char kFrameName[] = "BM_SkeletonFrame";
constexpr int kBones = 33;
constexpr int kMeshes = 10;
constexpr int kRowsPerMesh = 4;
constexpr int kWarmUpFrames = 8;
constexpr int64_t kFrameMicros = 40000;
// Goals (bench/goals.tsv): at most 0.2 ms a frame, no allocations.
constexpr double kFrameGoalMs = 0.2;

double g_allocations_per_frame = -1.0;

vitrel::Matrix4x4f Raised(float y) {
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
  m.m[13] = y;
  return m;
}

// The fixture's material and clip rate with 33 bones and 10 meshes.
Skeleton::SceneInfo MakeFrameScene() {
  Skeleton::SceneInfo scene = model_fixture::MakeSkeletonFixtureScene();
  Skeleton::DataSegment& s = scene.segments[0];
  s.nodes.resize(1);
  s.nodes[0].children = {1};
  s.nodes[0].meshes.clear();
  for (int m = 0; m < kMeshes; ++m) s.nodes[0].meshes.push_back(m);
  Skeleton::DataAnimation& animation = s.animations[0];
  const Skeleton::DataAnimationChannel turn = animation.channels[0];
  animation.channels.clear();
  for (int b = 1; b <= kBones; ++b) {
    Skeleton::DataNode node;
    node.name = "bone_" + std::to_string(b);
    node.id = b;
    node.local = Raised(b > 1 ? 0.1f : 0.0f);
    if (b < kBones) node.children = {b + 1};
    node.has_offset_matrix = 1;
    node.offset_matrix = Raised(-0.1f * static_cast<float>(b - 1));
    s.nodes.push_back(node);
    Skeleton::DataAnimationChannel channel = turn;
    channel.node_name = node.name;
    channel.translation_keys[0].value = Skeleton::Vec3{0.0f, b > 1 ? 0.1f : 0.0f, 0.0f};
    animation.channels.push_back(channel);
  }
  const Skeleton::DataMesh bar = s.meshes[0];
  s.meshes.clear();
  for (int m = 0; m < kMeshes; ++m) {
    Skeleton::DataMesh mesh = bar;
    mesh.name = "bar_" + std::to_string(m);
    mesh.vertices.clear();
    for (int row = 0; row < kRowsPerMesh; ++row) {
      const int first = (m * kRowsPerMesh + row) % kBones + 1;
      const uint16_t a = static_cast<uint16_t>(first);
      const uint16_t b = static_cast<uint16_t>(first % kBones + 1);
      for (float x : {-0.5f, 0.5f}) {
        mesh.vertices.push_back(
            model_fixture::FixtureVertex(x + static_cast<float>(m), static_cast<float>(row), {a, b}, {0.5f, 0.5f}));
      }
    }
    s.meshes.push_back(mesh);
  }
  return scene;
}

struct FrameRig {
  bool Open() {
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl, 64, &rs)) return false;
    rs->GetRenderManager()->AddTechniqueLibrary(vitrel::MakeSmart<vitrel::BuiltinTechniqueLibrary>().Get());
    rs->GetRenderManager()->AddTechniqueLibrary(
        SmartPtr<vitrel::TechniqueLibrary>::Adopt(vitrel::CreateRendererTechniqueLibrary()).Get());
    if (!framework.Init()) return false;
    framework.SetRenderSystem(rs.Get());
    const std::vector<uint8_t> bytes = model_fixture::WriteSkeletonFile(MakeFrameScene());
    mesh = vitrel::MakeSmart<Skeleton::SkeletonAnimMesh>();
    animation = vitrel::MakeSmart<Skeleton::SkeletonAnimationImpl>(0, [this] { return now; });
    animation->SetModelResource(mesh.Get());
    if (!Skeleton::SkeletonParser::ParseInflated(mesh.Get(), bytes.data(), bytes.size())) return false;
    if (!mesh->CreateWith(rs.Get())) return false;
    mesh->SetState(Skeleton::kSkeletonStateCreated);
    const float blue[4] = {0.1f, 0.2f, 0.9f, 1.0f};
    animation->SetBorder(blue, 0.05f);
    animation->SetExtraPasses(true);
    animation->SetAlpha(0.8f);
    if (animation->SetActionPlayList({{model_fixture::kSkeletonClipBend, 0}}) != Skeleton::kAnimationOk) return false;
    effect = vitrel::MakeSmart<Skeleton::SkeletonRenderEffect>();
    return true;
  }
  void Close() {
    effect.Reset();
    animation.Reset();
    mesh.Reset();
    framework.SetRenderSystem(nullptr);
    framework.Uninit();
    if (rs) rs->Destroy();
    rs.Reset();
  }
  // One frame; the number of items laid out.
  size_t Frame(vitrel::LayoutParameter* lp) {
    now += kFrameMicros;
    animation->Update(rs.Get());
    effect->Layout(lp, rs.Get(), animation.Get());
    const size_t items = plain.Size() + blended.Size();
    plain.Clear();
    blended.Clear();
    return items;
  }

  devkit::HeadlessEgl egl;
  SmartPtr<vitrel::OGLRenderSystem> rs;
  vitrel::Framework framework;
  int64_t now = 0;
  SmartPtr<Skeleton::SkeletonAnimMesh> mesh;
  SmartPtr<Skeleton::SkeletonAnimationImpl> animation;
  SmartPtr<Skeleton::SkeletonRenderEffect> effect;
  vitrel::RefQueue<vitrel::Renderer> plain;
  vitrel::RefQueue<vitrel::Renderer> blended;
};

void BM_SkeletonFrame(benchmark::State& state) {
  FrameRig rig;
  if (!rig.Open()) {
    state.SkipWithError("no ES 3 context or the model was refused");
    rig.Close();
    return;
  }
  vitrel::LayoutParameter lp(&rig.framework);
  lp.SetQueues(&rig.plain, &rig.blended);
  size_t items = 0;
  for (int i = 0; i < kWarmUpFrames; ++i) items = rig.Frame(&lp);
  const uint64_t before = benchalloc::AllocationCount();
  int64_t frames = 0;
  for (auto _ : state) {
    items = rig.Frame(&lp);
    ++frames;
  }
  const uint64_t allocations = benchalloc::AllocationCount() - before;
  g_allocations_per_frame = frames > 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : -1.0;
  state.counters["items"] = static_cast<double>(items);
  state.counters["allocations"] = g_allocations_per_frame;
  lp.SetQueues(nullptr, nullptr);
  rig.Close();
}

BENCHMARK(BM_SkeletonFrame)->Unit(benchmark::kMillisecond);

class FrameBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* frame = Find(kFrameName, "");
    if (frame == nullptr) {
      out << "skeleton frame, 33 bones, 10 meshes: not measured\n";
      return;
    }
    out << "skeleton frame, 33 bones, 10 meshes: " << frame->real_time << " ms a frame, " << g_allocations_per_frame
        << " allocations (goal <= " << kFrameGoalMs << " ms, 0 allocations: "
        << (frame->real_time <= kFrameGoalMs && g_allocations_per_frame == 0.0 ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  FrameBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
