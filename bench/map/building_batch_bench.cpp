// The textured wall batches on Mesa's llvmpipe.
//
// BM_LitBuildingFrame: the fixture city's densest level-16 building tile
// (walls, roofs, trims and edge lines through the building layer and its
// lit effect, as a view draws them) seen at a pitch of 60 degrees over a
// 1080 x 1920 surface, drawn by a render pipeline frame lit by one
// directional light and an ambient colour. The time per frame is the
// render thread's share: the pipeline's Render and glFinish (the layout
// half is outside the timing). Each frame is drawn twice per round: with
// the per-pixel light pass (_PASSLIGHTPS) and with every batch switched to
// the unlit pass (_PASSLIGHTUNLIT); after 60 rounds the program prints the
// median of each and their ratio.
//
// BM_ColdBuildWallBatches: the cold build of the four textured wall batch
// techniques at shading-language level 3, each in a fresh render system
// (it compiles and links both stages), with Mesa's shader disk cache off
// for the whole program.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/fixture_city.h"
#include "map_base/buildings/batch/batch_renderers.h"
#include "map_base/buildings/building_layer.h"
#include "map_base/buildings/building_render_effects.h"
#include "map_base/buildings/chapter/building_chapter_reader.h"
#include "map_base/buildings/tests/building_render_test_support.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_update_list.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/gles/gles_render_system.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::SmartPtr;

const int32_t kBbWidth = benchsmoke::Pick(1080, benchsmoke::kSmokeSide);
const int32_t kBbHeight = benchsmoke::Pick(1920, benchsmoke::kSmokeSide);
const int kBbRounds = benchsmoke::Pick(60, 1);
constexpr int kBbWarmRounds = 2;
constexpr uint64_t kBbCitySeed = 7;
constexpr int32_t kBbLevel = 16;
constexpr float kBbPitchDegrees = 60.0f;
constexpr float kBbFieldOfView = 3.14159265f / 4.0f;
constexpr float kBbNearPlane = 1.0f;
// Widens the view a little beyond the tile: LayOut sets the camera distance so that, at the
// target, the field of view covers 1.1 times the longer side of the tile's footprint.
constexpr float kBbViewMargin = 1.1f;
constexpr float kBbAmbient = 0.45f;
constexpr float kBbSunEnergy = 0.55f;

// Takes its argument by value, so the sort leaves the caller's samples in order. With an even
// count it returns the upper of the two middle values: 60 samples give v[30], the 31st smallest.
// An empty vector gives 0.0, which main treats as nothing measured.
double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The zero defaults also mean "did not run": main prints the frame line when unlit_ms is above
// zero.
struct FrameFigures {
  double per_pixel_ms = 0.0;
  double unlit_ms = 0.0;
  size_t batches = 0;
};
// Carries the results out of the benchmark to main, which reads them after the LitCityFrame that
// produced them has been destroyed.
FrameFigures& Figures() {
  static FrameFigures figures;
  return figures;
}
// Stays at -1 until a cold build of all four techniques completes, so a skipped or filtered-out
// run can be told from a measured one.
double& ColdBuildTotal() {
  static double total = -1.0;
  return total;
}

// Owns the whole scene for one benchmark run. Init must succeed before Frame is called; it lays
// the tile out once into items_. Each Frame then draws those same items through a new pipeline, so
// the two variants differ in the light pass flag and not in geometry, camera or lights.
class LitCityFrame {
 public:
  // The order matters: the items go first, the view lets go of the camera before it is released,
  // and the framework drops the render system before that is destroyed. It also has to cope with
  // an Init that stopped half way, hence the checks on framework_ready_, camera_ and rs_.
  ~LitCityFrame() {
    items_.clear();
    if (framework_ready_) {
      framework_.GetRenderView()->SetCamera(nullptr, nullptr);
      if (camera_ != nullptr) camera_->Release();
      framework_.SetRenderSystem(nullptr);
      framework_.Uninit();
    }
    if (rs_) rs_->Destroy();
  }

  bool Init() {
    devkit::HeadlessEglOptions options;
    options.width = kBbWidth;
    options.height = kBbHeight;
    options.depth_bits = 24;
    if (!egl_.Init(options) || egl_.es_major_version() < 3) return false;
    rs_ = SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
    rs_->SetContextVersion(vitrel::kRenderSystemGLES3, egl_.es_minor_version());
    if (!rs_->Initialize(nullptr, 0) || !framework_.Init()) return false;
    // Set as soon as framework_.Init has succeeded and before the later steps that can fail, so
    // the destructor uninitialises the framework exactly when it was initialised.
    framework_ready_ = true;
    framework_.GetStateMachine()->SetupEntries();
    if (!vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary())) {
      return false;
    }
    framework_.SetRenderSystem(rs_.Get());
    framework_.GetStateMachine()->SetBool(maco::kBuildingBoolDetail, true);
    return LayOut();
  }

  // One frame with every batch in the per-pixel or the unlit light pass;
  // the milliseconds of Render and glFinish.
  double Frame(bool unlit) {
    // Both variants share these items and the flag stays as the last frame left it, so each call
    // sets or clears the unlit bit on every item. The other flag bits pass through unchanged.
    for (const auto& item : items_) {
      const uint32_t flags = item->GetFlagWord();
      item->SetFlagWord(unlit ? flags | vitrel::kRendererUnlitPass : flags & ~vitrel::kRendererUnlitPass);
    }
    vitrel::RenderPipeline* pipeline = NewPipeline();
    building_render_test::CreateQueuedResources(&framework_, pipeline, camera_);
    for (const auto& item : items_) pipeline->AddRenderer(item.Get());
    pipeline->Layout(camera_);
    pipeline->Prepare();
    // Drains the GL work issued by the setup above, so that it isn't charged to Render. The second
    // glFinish waits for the drawing itself; without it the clock would mostly see commands being
    // queued.
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    pipeline->Render();
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // NewPipeline hands its reference to this method, so it is dropped here, after the time has
    // been taken. The teardown stays out of the figure.
    pipeline->Release();
    return ms;
  }

  size_t Batches() const { return items_.size(); }

 private:
  // Picks the tile, builds the layer, places the camera from the mesh bounds and runs the layout
  // once to collect the render items. Needs the framework and render system that Init set up.
  // Returns false if no tile is usable, the layer refuses the tile or style, or the layout commits
  // nothing.
  bool LayOut() {
    const bmd::FixtureCity city(kBbCitySeed);
    maco::BuildingVectorData data;
    uint64_t key = 0;
    for (const bmd::FixtureTileId& id : city.Tiles()) {
      if (id.level != kBbLevel) continue;
      bmd::TileData tile;
      std::string bytes;
      // Each tile is encoded to bytes and read back, so the layer gets data from the chapter
      // reader and not straight from the fixture. A tile that fails a step is passed over and
      // doesn't end the search.
      if (!city.MakeTile(id, &tile) || tile.buildings.empty() || !bmd::EncodeTile(tile, &bytes)) continue;
      maco::BuildingChapterOptions chapter;
      chapter.world_per_tile_unit = maco::BuildingWorldPerTileUnit(id.level);
      maco::BuildingVectorData read;
      if (maco::ReadBuildingChapter(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), chapter, &read) !=
          0) {
        continue;
      }
      // The strict comparison keeps the first of equally dense tiles and never accepts an empty
      // one, so data is still empty after the loop only if nothing was usable. The key is stored
      // together with the data because AddTile needs the matching pair.
      if (read.buildings.size() > data.buildings.size()) {
        data = read;
        key = id.key;
      }
    }
    if (data.buildings.empty()) return false;
    layer_ = std::make_unique<maco::BuildingLayer>(&framework_, rs_.Get(), false);
    style_ = vitrel::MakeSmart<maco::BuildingRenderStyle>();
    const maco::RgbaColor parts[maco::kBuildingStyleColors] = {
        {0.75f, 0.78f, 0.85f, 1.0f}, {0.80f, 0.45f, 0.30f, 1.0f}, {0.90f, 0.85f, 0.70f, 1.0f},
        {0.35f, 0.35f, 0.40f, 1.0f}, {0.10f, 0.10f, 0.10f, 1.0f},
    };
    for (int32_t i = 0; i < maco::kBuildingStyleColors; ++i) style_->colors[i] = style_->fade_colors[i] = parts[i];
    layer_->SetStyle(style_.Get());
    if (!layer_->AddTile(key, 0.0, 0.0, data, maco::BuildingTileParseOptions(), true)) return false;
    maco::BuildingStyleParam style_param;
    style_param.styles = &styles_;
    if (!layer_->ApplyStyle(style_param)) return false;

    // The bounds start inside out, so the first mesh replaces all six values. A mesh's world box
    // holds its three minima first and its three maxima after them, hence a and a + 3.
    double lo[3] = {1e30, 1e30, 1e30};
    double hi[3] = {-1e30, -1e30, -1e30};
    for (const auto& mesh : layer_->GetTiles()[0]->meshes) {
      const double* box = mesh->GetWorldBox();
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], box[a]);
        hi[a] = std::max(hi[a], box[a + 3]);
      }
    }
    const float cx = static_cast<float>((lo[0] + hi[0]) / 2);
    const float cy = static_cast<float>((lo[1] + hi[1]) / 2);
    const float span = static_cast<float>(std::max(hi[0] - lo[0], hi[1] - lo[1]));
    // Half the wanted extent divided by the tangent of half the view angle. For a span of 1000
    // that is 1.1 * 1000 / 2 = 550, over tan(22.5 degrees) = 0.414, so about 1328 units.
    const float distance = kBbViewMargin * span / 2 / tanf(kBbFieldOfView / 2);
    const float pitch = kBbPitchDegrees * 3.14159265f / 180.0f;
    camera_ = new vitrel::Camera(0);
    vitrel::CameraViewport viewport;
    viewport.width = kBbWidth;
    viewport.height = kBbHeight;
    camera_->SetViewport(viewport);
    // The eye sits one distance from the target, so a far plane at three distances leaves about
    // two more behind the target for the far side of the tile.
    camera_->SetPerspective(kBbFieldOfView, static_cast<float>(kBbWidth) / kBbHeight, kBbNearPlane,
                            distance * 3 + kBbNearPlane);
    // The pitch is measured from looking straight down: at 60 degrees the eye is 0.87 of the
    // distance off along y and 0.5 of it up. The sine and cosine parts together keep the eye
    // exactly one distance from the target.
    camera_->LookAt(vitrel::Vector3f{cx, cy + distance * sinf(pitch), distance * cosf(pitch)},
                    vitrel::Vector3f{cx, cy, 0.0f}, vitrel::Vector3f{0, 0, 1});
    framework_.GetRenderView()->SetCamera(camera_, nullptr);
    layer_->UpdateFrame(1000, maco::BuildingFadeSettings(), true);

    auto updates = vitrel::MakeSmart<vitrel::UpdateList>();
    building_render_test::TileRenderCommitter committer(&framework_, updates.Get());
    vitrel::LayoutParameter lp(&framework_);
    effect_ = vitrel::MakeSmart<maco::BuildingLightRenderEffectGeneral>();
    layer_->Layout(&lp, effect_.Get(), &committer);
    updates->LogicPass();
    updates->RenderPass();
    // The committer is local to this method, so its list is copied into the member. The smart
    // pointers in it keep the renderers alive for every later frame.
    items_ = committer.items;
    return !items_.empty();
  }

  // Builds a pipeline with its lighting filled in and returns it with a reference that the caller
  // must release. The ambient colour and light list belong to the pipeline's own context, so they
  // are set again for each new pipeline.
  vitrel::RenderPipeline* NewPipeline() {
    auto* pipeline = new vitrel::RenderPipeline(&framework_, false);
    pipeline->SetRenderSystem(rs_.Get());
    pipeline->Build();
    vitrel::PipelineContext* context = pipeline->GetContext();
    vitrel::EnvParamBlockData env = vitrel::EnvironmentParam::DefaultValues();
    for (int i = 0; i < 3; ++i) env.ambient_light_color[i] = kBbAmbient;
    context->GetEnvironmentRegistry()->GetOwn()->SetValues(env);
    // With the default IBL's ambient share at zero, the constant ambient colour above and the sun
    // below are the lights this scene sets up.
    context->GetDefaultIbl()->SetAmbientContribution(0.0f);
    // The light is created on the first call and kept in sun_, then added to every later pipeline,
    // so all frames are lit by the same object.
    if (!sun_) {
      sun_ = SmartPtr<vitrel::DirectionalLightObj>::Adopt(new vitrel::DirectionalLightObj(true));
      sun_->SetDirection(-0.3f, -0.5f, -0.8f);
      sun_->SetColor(1.0f, 1.0f, 1.0f);
      sun_->SetIntensity(kBbSunEnergy);
      sun_->SetWorldFlag(true);
    }
    context->GetDirectionalLights()->Add(sun_.Get());
    return pipeline;
  }

  // Declared first and therefore destroyed last: the GL context has to outlive the destructor's
  // body and the members below that may still hold GL objects.
  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  bool framework_ready_ = false;
  std::unique_ptr<maco::BuildingLayer> layer_;
  SmartPtr<maco::BuildingRenderStyle> style_;
  building_render_test::TileRenderStyles styles_;
  SmartPtr<maco::BuildingLightRenderEffectGeneral> effect_;
  SmartPtr<vitrel::DirectionalLightObj> sun_;
  // A raw pointer holding the reference from new. LayOut creates the camera after framework_ready_
  // is set, so the destructor's branch on that flag always reaches its Release.
  vitrel::Camera* camera_ = nullptr;
  std::vector<SmartPtr<vitrel::Renderer>> items_;
};

void BM_LitBuildingFrame(benchmark::State& state) {
  LitCityFrame frame;
  if (!frame.Init()) {
    state.SkipWithError("no ES 3 context or no building tile");
    return;
  }
  // Both variants are drawn a few times without being recorded, so that first-use costs such as
  // building their programs don't land in the samples.
  for (int i = 0; i < kBbWarmRounds; ++i) {
    frame.Frame(false);
    frame.Frame(true);
  }
  std::vector<double> per_pixel, unlit;
  // The variants alternate within a round, so a slow drift in machine speed affects both alike.
  // The samples are the times Frame returns; the benchmark's own time per iteration also includes
  // the setup of both frames.
  for (auto _ : state) {
    per_pixel.push_back(frame.Frame(false));
    unlit.push_back(frame.Frame(true));
  }
  Figures().per_pixel_ms = Median(per_pixel);
  Figures().unlit_ms = Median(unlit);
  Figures().batches = frame.Batches();
  state.counters["per_pixel_ms"] = Figures().per_pixel_ms;
  state.counters["unlit_ms"] = Figures().unlit_ms;
}
// The fixed iteration count sets the number of samples behind each median; otherwise the library
// would choose it from the running time.
BENCHMARK(BM_LitBuildingFrame)->Iterations(kBbRounds)->Unit(benchmark::kMillisecond);

// Milliseconds to build technique `id` in a fresh render system; negative
// when it builds nothing.
double ColdBuild(uint64_t id, int minor) {
  // A new render system for each call means that no technique built for an earlier id can be found
  // again here.
  SmartPtr<vitrel::OGLRenderSystem> rs =
      SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
  rs->SetContextVersion(vitrel::kRenderSystemGLES3, minor);
  if (!rs->Initialize(nullptr, 0)) return -1.0;
  vitrel::TechniqueLibrary* library = vitrel::CreateRendererTechniqueLibrary();
  rs->GetRenderManager()->AddTechniqueLibrary(library);
  // Drops the reference held since creation. The library is still needed by the lookup below and
  // from here on lives through the render manager.
  library->Release();
  glFinish();
  const auto start = std::chrono::steady_clock::now();
  // The technique is built as part of this lookup, so it is the call the clock is placed around;
  // library creation and registration are already done.
  vitrel::Technique* technique = rs->GetRenderManager()->FindTechnique(id);
  glFinish();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // A technique object alone doesn't prove a build, so pass 0 must exist and hold a program. The
  // answer is taken before Destroy, after which these pointers must not be used.
  const bool built =
      technique != nullptr && technique->GetPass(0) != nullptr && technique->GetPass(0)->GetProgram() != nullptr;
  rs->Destroy();
  return built ? ms : -1.0;
}

void BM_ColdBuildWallBatches(benchmark::State& state) {
  // One context serves all four builds. Nothing is drawn, so a small surface is enough.
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = 64;
  options.height = 64;
  if (!egl.Init(options) || egl.es_major_version() < 3) {
    state.SkipWithError("no ES 3 context");
    return;
  }
  const uint64_t ids[] = {
      vitrel::renderer_tech::TECH_COLOR_TEXTURE_BATCH_PASSLIGHTPS,
      vitrel::renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS,
      vitrel::renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTUNLIT,
      vitrel::renderer_tech::TECH_COLOR_TEXTURE_LIGHT_WITH_REFLECTION_PASSLIGHTPS,
  };
  for (auto _ : state) {
    double total = 0.0;
    for (uint64_t id : ids) {
      const double ms = ColdBuild(id, egl.es_minor_version());
      // One failed technique ends the run before the total is stored, so a partial sum is never
      // reported as the cost of all four.
      if (ms < 0.0) {
        state.SkipWithError("a wall batch technique builds nothing");
        return;
      }
      total += ms;
    }
    ColdBuildTotal() = total;
  }
}
// One iteration, because ColdBuildTotal holds a single run's sum and a further iteration would
// overwrite it.
BENCHMARK(BM_ColdBuildWallBatches)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Every build compiles (Mesa's shader disk cache off before the first
  // context).
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const FrameFigures& f = Figures();
  // Guards the division in the ratio and leaves the line out when the benchmark was skipped or not
  // selected.
  if (f.unlit_ms > 0.0) {
    std::printf("lit building frame %dx%d, %zu batches: per-pixel %.2f ms, unlit %.2f ms, ratio %.2f\n", kBbWidth,
                kBbHeight, f.batches, f.per_pixel_ms, f.unlit_ms, f.per_pixel_ms / f.unlit_ms);
  }
  if (ColdBuildTotal() >= 0.0) {
    std::printf("wall batch cold build: 4 techniques in %.1f ms\n", ColdBuildTotal());
  }
  return 0;
}
