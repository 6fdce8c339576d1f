// The cold build of every routed technique of the renderer and skeleton PBR
// libraries at shading-language level 3 on Mesa's llvmpipe: each technique
// is requested from a fresh render system with its library installed (so it
// compiles and links every stage it uses, as the first frame of a feature
// does), with Mesa's shader disk cache off. After the run the program
// prints the total, the number of techniques built and the five slowest.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "render/base/ref_counted.h"
#include "render/gles/gles_render_system.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"

namespace {

struct BuildTime {
  std::string name;
  double ms = 0;
};

std::vector<BuildTime>& Results() {
  static std::vector<BuildTime> results;
  return results;
}

devkit::HeadlessEgl* Context() {
  static devkit::HeadlessEgl* egl = [] {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    auto* e = new devkit::HeadlessEgl();
    devkit::HeadlessEglOptions options;
    options.width = 64;
    options.height = 64;
    if (!e->Init(options) || e->es_major_version() < 3) return static_cast<devkit::HeadlessEgl*>(nullptr);
    return e;
  }();
  return egl;
}

// Milliseconds to build technique `id` of `kind` in a fresh render system;
// negative when it builds nothing.
double ColdBuild(vitrel::TechniqueLibraryKind kind, uint64_t id, int minor) {
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs =
      vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
  rs->SetContextVersion(vitrel::kRenderSystemGLES3, minor);
  if (!rs->Initialize(nullptr, 0)) return -1.0;
  vitrel::TechniqueLibrary* library = kind == vitrel::kTechniqueLibrarySkeletonPbr
                                          ? vitrel::CreateSkeletonPbrTechniqueLibrary()
                                          : vitrel::CreateRendererTechniqueLibrary();
  rs->GetRenderManager()->AddTechniqueLibrary(library);
  library->Release();
  glFinish();
  const auto start = std::chrono::steady_clock::now();
  vitrel::Technique* technique = rs->GetRenderManager()->FindTechnique(id);
  glFinish();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const bool built =
      technique != nullptr && technique->GetPass(0) != nullptr && technique->GetPass(0)->GetProgram() != nullptr;
  rs->Destroy();
  return built ? ms : -1.0;
}

void BM_ColdBuildEveryTechnique(benchmark::State& state) {
  devkit::HeadlessEgl* egl = Context();
  if (egl == nullptr) {
    state.SkipWithError("no ES 3 context");
    return;
  }
  for (auto _ : state) {
    Results().clear();
    for (vitrel::TechniqueLibraryKind kind :
         {vitrel::kTechniqueLibraryRenderer, vitrel::kTechniqueLibrarySkeletonPbr}) {
      uint32_t count = 0;
      const vitrel::TechniqueIdEntry* ids = vitrel::GetTechniqueIdTable(kind, &count);
      for (uint32_t i = 0; i < count; ++i) {
        if (vitrel::FindTechniqueRoute(kind, *ids[i].id) == nullptr) continue;
        const double ms = ColdBuild(kind, *ids[i].id, egl->es_minor_version());
        if (ms >= 0.0) Results().push_back({ids[i].name, ms});
      }
    }
  }
  state.counters["techniques"] = static_cast<double>(Results().size());
}
BENCHMARK(BM_ColdBuildEveryTechnique)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::vector<BuildTime> results = Results();
  double total = 0;
  for (const BuildTime& r : results) total += r.ms;
  std::sort(results.begin(), results.end(), [](const BuildTime& a, const BuildTime& b) { return a.ms > b.ms; });
  std::printf("technique cold build: %zu techniques in %.1f ms (mean %.2f ms)\n", results.size(), total,
              results.empty() ? 0.0 : total / results.size());
  for (size_t i = 0; i < results.size() && i < 5; ++i) {
    std::printf("technique cold build, slowest %zu: %s %.2f ms\n", i + 1, results[i].name.c_str(), results[i].ms);
  }
  return 0;
}
