// Clustered light culling on Mesa: one render step of the clustered light
// manager with everything marked changed (the lights uploaded, the 100 x 100
// cluster lists rebuilt), culled on the CPU (planes, per-cluster tests, the
// 800 KB index list uploaded) and with the compute pass (dispatch, then
// glFinish so the lists are complete), at 16, 128 and 1,024 lights spread
// over the view. Wall-clock time: the compute work runs in the driver's
// threads.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <ostream>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/cluster_light_manager.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/render_parameter.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"

namespace {

using vitrel::ClusterLightManager;
using vitrel::LightObj;
using vitrel::SmartPtr;

class ClusterBenchScene {
 public:
  bool Init(int lights) {
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl_, 8, &rs_) || egl_.es_minor_version() < 1) return false;
    rs_->GetRenderManager()->AddTechniqueLibrary(vitrel::MakeSmart<vitrel::BuiltinTechniqueLibrary>().Get());
    parameter_.render_system = rs_.Get();
    camera_.LookAt(vitrel::Vector3f(0, 0, 0), vitrel::Vector3f(0, 0, 1), vitrel::Vector3f(0, 1, 0));
    camera_.UpdateMatrices();
    uint32_t s = 12345u;
    auto next = [&s]() {
      s = s * 1664525u + 1013904223u;
      return static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
    };
    const float t = tanf(vitrel::Mathf::kPi / 8);
    for (int i = 0; i < lights; ++i) {
      SmartPtr<LightObj> light = SmartPtr<LightObj>::Adopt(new LightObj(vitrel::kLightPoint));
      const float z = 20.0f + 380.0f * next();
      light->SetViewSpace(1);
      light->SetWorldPosition((2.0f * next() - 1.0f) * 2.0f * t * z, (2.0f * next() - 1.0f) * t * z, z);
      light->SetRange(5.0f + 25.0f * next());
      light->SetVisible(1);
      light->UpdateRecordWithCamera(nullptr);
      light->PublishRecord();
      light->AcquireRecord(nullptr);
      lights_.push_back(light);
    }
    return true;
  }

  // One logic frame handing the lights over as changed, one render step.
  void Frame(ClusterLightManager* m) {
    m->ClearLights();
    m->SetLights(lights_);
    m->SetFrameFromCamera(&camera_, true, true);
    m->Publish();
    m->Prepare(&parameter_);
    glFinish();
  }

  void Destroy() {
    lights_.clear();
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

 private:
  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::RenderParameter parameter_;
  vitrel::Camera camera_;
  std::vector<SmartPtr<LightObj>> lights_;
};

void ClusterCullBench(benchmark::State& state, bool compute) {
  ClusterBenchScene scene;
  if (!scene.Init(static_cast<int>(state.range(0)))) {
    state.SkipWithError("no OpenGL ES 3.1 context");
    scene.Destroy();
    return;
  }
  {
    ClusterLightManager m;
    m.SetComputeCulling(compute);
    scene.Frame(&m);  // first frame: buffers made, the pass built
    for (auto _ : state) scene.Frame(&m);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  scene.Destroy();
}

void BM_ClusterCullCpu(benchmark::State& state) { ClusterCullBench(state, false); }
void BM_ClusterCullCompute(benchmark::State& state) { ClusterCullBench(state, true); }

BENCHMARK(BM_ClusterCullCpu)->Arg(16)->Arg(128)->Arg(1024)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClusterCullCompute)->Arg(16)->Arg(128)->Arg(1024)->UseRealTime()->Unit(benchmark::kMillisecond);

// Per light count: both times and the compute pass's speed relative to the
// CPU cull.
class ClusterCullReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    for (const benchsummary::RunFigures* cpu : RunsOf("BM_ClusterCullCpu")) {
      const benchsummary::RunFigures* gpu = Find("BM_ClusterCullCompute", cpu->args);
      if (gpu == nullptr || gpu->real_time <= 0) continue;
      char line[200];
      snprintf(line, sizeof(line), "cluster culling %s lights: cpu %.3f ms, compute %.3f ms, compute at %.2fx\n",
               cpu->args.c_str(), cpu->real_time, gpu->real_time, cpu->real_time / gpu->real_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ClusterCullReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
