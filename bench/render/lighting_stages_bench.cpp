// Cost of the render pipeline's lighting stages on Mesa (llvmpipe): a lit
// scene of a ground plane and 48 boxes (per-vertex colour technique with
// normals, Phong-lit) under a shadow-casting main light, seen at a pitch of
// 50 degrees. Each effect is switched on as the map content switches it: by
// the flag words of the renderers (casting and receiving shadows, the
// occlusion pair, the pre-pass with the frame's depth fog, reflected and
// reflecting), the settings as the map configuration gives them.
//
// GPU side: a 1080 x 1920 surface, one frame = layout, prepare and render
// on this thread, then glFinish; the median of 60 frames per case (after two
// warm-up frames; process CPU time, which holds llvmpipe's threads), and
// each effect as a ratio to the frame without it. The
// per-vertex colour technique has no pre-pass or shadow variant (like the
// map's other renderer techniques but the skinned models'), so the pre-pass
// and the cascades draw no renderer: the figures are the stages' targets,
// clears, the reflected draws and the full-screen passes (occlusion and its
// blur, the screen-space shadow resolve, fog).
//
// CPU side: the logic half of a frame (the frame context, enabling and
// linking, every stage's run queuing its render objects) of 270 renderers
// (about the lit city's frame) and of 1,000 on a small surface, the stages
// on against off, with the heap allocations per frame.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/gles/gl_texture.h"
#include "render/gles/gles_render_system.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/pipeline/render_pipeline.h"
#include "render/pipeline/render_targets.h"
#include "render/scene/renderer.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kLitWidth = 1080;
constexpr int32_t kLitHeight = 1920;
constexpr int32_t kLitCpuSize = 64;
constexpr int kLitMeasuredFrames = 60;
constexpr int kLitWarmFrames = 2;
constexpr int kLitBoxRows = 6;
constexpr int kLitBoxColumns = 8;
constexpr float kLitBoxSpacing = 7.0f;
constexpr float kLitGroundHalf = 400.0f;
constexpr float kLitPitchDegrees = 50.0f;
constexpr float kLitEyeDistance = 70.0f;
constexpr float kLitFieldOfView = 0.7853982f;  // 45 degrees
constexpr float kLitNear = 1.0f;
constexpr float kLitFar = 2000.0f;
constexpr float kLitPi = 3.14159265f;
// Renderers of the CPU case: about what the lit city's frame lays out (270
// at pitch 60), and a denser frame.
constexpr int kLitCpuRenderersCity = 270;
constexpr int kLitCpuRenderersDense = 1000;

// Renderer flag words of the cases.
constexpr uint32_t kLitFlag = vitrel::kRendererLit;
constexpr uint32_t kCastFlag = vitrel::kRendererCastsShadow;
constexpr uint32_t kReceiveFlag = vitrel::kRendererReceivesShadow;
constexpr uint32_t kOcclusionFlags = vitrel::kRendererOcclusionA | vitrel::kRendererReceivesOcclusion;
constexpr uint32_t kPrePassFlag = vitrel::kRendererPrePass;
constexpr uint32_t kInReflectionFlag = vitrel::kRendererInReflection;
constexpr uint32_t kReceivesReflectionFlag = vitrel::kRendererReceivesReflection;

// Which effects a frame has; the occlusion quality level when it has
// occlusion.
struct LitCase {
  const char* name;
  bool shadow;
  bool occlusion;
  int32_t occlusion_level;
  bool fog;
  bool reflection;
};
constexpr LitCase kLitCases[] = {
    {"none", false, false, 0, false, false},        {"shadow", true, false, 0, false, false},
    {"ssao level 0", false, true, 0, false, false}, {"ssao level 1", false, true, 1, false, false},
    {"ssao level 2", false, true, 2, false, false}, {"fog", false, false, 0, true, false},
    {"reflection", false, false, 0, false, true},   {"all (ssao level 1)", true, true, 1, true, true},
};
constexpr int kLitCaseCount = static_cast<int>(sizeof(kLitCases) / sizeof(kLitCases[0]));

// A box (or, flat, the ground) of the per-vertex colour technique: 36
// vertices with their face normals and one colour.
class LitBox : public vitrel::Renderer {
 public:
  LitBox(float cx, float cy, float half, float height, float grey, bool flat)
      : cx_(cx), cy_(cy), half_(half), height_(height), grey_(grey), flat_(flat) {}

  bool Initialize(vitrel::RenderSystem* rs) override {
    if (IsInitialized()) return true;
    std::vector<float> positions;
    std::vector<float> normals;
    auto face = [&](const float(&c)[4][3], const float(&n)[3]) {
      const int order[6] = {0, 1, 2, 0, 2, 3};
      for (int i : order) {
        positions.insert(positions.end(), {c[i][0], c[i][1], c[i][2]});
        normals.insert(normals.end(), {n[0], n[1], n[2]});
      }
    };
    const float x0 = cx_ - half_, x1 = cx_ + half_, y0 = cy_ - half_, y1 = cy_ + half_, z1 = height_;
    face({{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, {0, 0, 1});
    if (!flat_) {
      face({{x0, y0, 0}, {x1, y0, 0}, {x1, y0, z1}, {x0, y0, z1}}, {0, -1, 0});
      face({{x1, y0, 0}, {x1, y1, 0}, {x1, y1, z1}, {x1, y0, z1}}, {1, 0, 0});
      face({{x1, y1, 0}, {x0, y1, 0}, {x0, y1, z1}, {x1, y1, z1}}, {0, 1, 0});
      face({{x0, y1, 0}, {x0, y0, 0}, {x0, y0, z1}, {x0, y1, z1}}, {-1, 0, 0});
    }
    const size_t count = positions.size() / 3;
    std::vector<float> colours;
    for (size_t i = 0; i < count; ++i) colours.insert(colours.end(), {grey_, grey_, grey_, 1.0f});
    SetRenderCommand(rs->CreateRenderObject());
    vitrel::RenderGeometry* g = GetRenderCommand()->GetOrCreateRenderGeometry();
    const uint32_t residency = vitrel::kBufferResidencyClientCopy;
    vitrel::VertexBuffer* buffers[3] = {
        vitrel::CreateVertexBufferResource(rs, positions.data(), static_cast<uint32_t>(positions.size() * 4), residency,
                                           10),
        vitrel::CreateVertexBufferResource(rs, normals.data(), static_cast<uint32_t>(normals.size() * 4), residency,
                                           10),
        vitrel::CreateVertexBufferResource(rs, colours.data(), static_cast<uint32_t>(colours.size() * 4), residency,
                                           10)};
    const uint32_t strides[3] = {12, 12, 16};
    g->SetVertexStreamsSimple(buffers, strides, nullptr, 3);
    for (vitrel::VertexBuffer* vb : buffers) {
      if (vb != nullptr) vb->Release();
    }
    g->SetArrayRange(vitrel::kPrimitiveTriangles, 0, static_cast<uint32_t>(count / 3), 0);
    GetStateDescr().SetTechniqueId(vitrel::renderer_tech::TECH_VER_COLOR_LIGHT);
    float* m = GetOrCreateRenderState()->world_matrix;
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    SetInitialized(true);
    return true;
  }

  bool BindParameters(vitrel::RenderDrawParameter* p) override {
    vitrel::TechniquePass* pass = p->technique != nullptr ? p->technique->GetPass(0) : nullptr;
    if (pass == nullptr) return false;
    const float white[4] = {1, 1, 1, 1};
    const float zero[4] = {0, 0, 0, 0};
    const float ramp[4] = {0, 100000, 1, 0};
    const float one = 1.0f;
    Set(pass, 0, "m_far_fade_anchor", zero, &vitrel::SetPassVec4);
    Set(pass, 0, "m_far_fade_vec", zero, &vitrel::SetPassVec4);
    Set(pass, 0, "m_far_fade_param", ramp, &vitrel::SetPassVec4);
    Set(pass, 0, "m_far_fade_color_param", ramp, &vitrel::SetPassVec4);
    Set(pass, 1, "m_g_color", white, &vitrel::SetPassVec4);
    Set(pass, 1, "m_g_hdrExponent", &one, &vitrel::SetPassFloat);
    Set(pass, 1, "m_far_fade_color", zero, &vitrel::SetPassVec4);
    Set(pass, 0, "m_g_strength", &one, &vitrel::SetPassFloat);
    Set(pass, 1, "m_g_strength", &one, &vitrel::SetPassFloat);
    Set(pass, 1, "m_g_alpha", &one, &vitrel::SetPassFloat);
    return true;
  }

  // The technique's colour-table texture (off while its parameters are zero).
  void SetTableTexture(vitrel::Texture* texture) {
    GetRenderCommand()->GetOrCreateRenderGeometry()->SetPartTextures(&texture, 1, 0);
  }

 private:
  static void Set(vitrel::TechniquePass* pass, uint32_t stage, const char* name, const float* value,
                  void (*setter)(vitrel::TechniquePass*, uint32_t, uint32_t, const float*)) {
    vitrel::ShaderParameter* table = pass->GetStageParameter(stage);
    const int32_t index = table != nullptr ? table->FindMember(name) : -1;
    if (index >= 0) setter(pass, stage, static_cast<uint32_t>(index), value);
  }

  float cx_, cy_, half_, height_, grey_;
  bool flat_;
};

class LitScene {
 public:
  bool Init(int32_t width, int32_t height, int boxes) {
    devkit::HeadlessEglOptions options;
    options.width = width;
    options.height = height;
    options.depth_bits = 24;
    options.stencil_bits = 8;
    if (!egl_.Init(options) || egl_.es_major_version() < 3) return false;
    rs_ = SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
    rs_->SetContextVersion(vitrel::kRenderSystemGLES3, egl_.es_minor_version());
    if (!rs_->Initialize(nullptr, 0)) return false;
    if (!vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary())) {
      return false;
    }
    framework_.SetRenderSystem(rs_.Get());
    if (!framework_.Init()) return false;
    pipeline_ = SmartPtr<vitrel::RenderPipeline>::Adopt(new vitrel::RenderPipeline(&framework_, false));
    pipeline_->SetRenderSystem(rs_.Get());
    pipeline_->Build();

    camera_ = vitrel::MakeSmart<vitrel::Camera>(0);
    vitrel::CameraViewport viewport;
    viewport.width = width;
    viewport.height = height;
    camera_->SetViewport(viewport);
    camera_->SetPerspective(kLitFieldOfView, static_cast<float>(width) / static_cast<float>(height), kLitNear, kLitFar);
    const float pitch = kLitPitchDegrees * kLitPi / 180.0f;
    camera_->LookAt(vitrel::Vector3f{0.0f, -kLitEyeDistance * sinf(pitch), kLitEyeDistance * cosf(pitch)},
                    vitrel::Vector3f{0, 0, 0}, vitrel::Vector3f{0, 0, 1});

    // The map configuration's settings: shadows (2048 texels, one cascade
    // over the view), reflection in the ground plane, medium occlusion.
    vitrel::PipelineSettings& s = pipeline_->GetSettings();
    const float plane[4] = {0, 0, 1, 0};
    s.SetReflectionPlane(plane);
    s.SetReflectionStrength(25.0f);
    const float quad[4][3] = {{-60, -60, 0}, {60, -60, 0}, {60, 60, 0}, {-60, 60, 0}};
    s.SetViewQuad(quad);
    s.SetShadowFitMode(vitrel::kShadowFitQuad);
    s.SetOcclusionAlgorithm(0);
    sun_ = vitrel::MakeSmart<vitrel::DirectionalLightObj>(true);
    sun_->SetId(1);
    sun_->SetDirection(-0.4f, -1.2f, -2.5f);
    sun_->SetShadowFactor(1.0f);
    pipeline_->GetContext()->GetDirectionalLights()->Add(sun_.Get());

    ground_ = vitrel::MakeSmart<LitBox>(0.0f, 0.0f, kLitGroundHalf, 0.0f, 0.85f, true);
    if (!ground_->Initialize(rs_.Get())) return false;
    for (int i = 0; i < boxes; ++i) {
      const int row = (i / kLitBoxColumns) % kLitBoxRows;
      const int column = i % kLitBoxColumns;
      const float x = (static_cast<float>(column) - (kLitBoxColumns - 1) / 2.0f) * kLitBoxSpacing;
      const float y = (static_cast<float>(row) - (kLitBoxRows - 1) / 2.0f) * kLitBoxSpacing;
      SmartPtr<LitBox> box =
          vitrel::MakeSmart<LitBox>(x, y, 1.5f, 3.0f + static_cast<float>(i % 5) * 2.0f, 0.6f, false);
      if (!box->Initialize(rs_.Get())) return false;
      boxes_.push_back(box);
    }
    table_ = WhiteTexture();
    if (!table_) return false;
    ground_->SetTableTexture(table_.Get());
    for (const SmartPtr<LitBox>& box : boxes_) box->SetTableTexture(table_.Get());
    return true;
  }

  // Flag words and settings of `c`.
  void Apply(const LitCase& c) {
    uint32_t box = kLitFlag;
    uint32_t ground = kLitFlag;
    if (c.shadow) {
      box |= kCastFlag;
      ground |= kReceiveFlag;
    }
    if (c.occlusion) {
      box |= kOcclusionFlags;
      ground |= kOcclusionFlags;
      pipeline_->GetSettings().SetOcclusionLevel(c.occlusion_level);
    }
    if (c.fog) {
      box |= kPrePassFlag;
      ground |= kPrePassFlag;
    }
    if (c.reflection) {
      box |= kInReflectionFlag;
      ground |= kReceivesReflectionFlag;
    }
    vitrel::FogBlockData& fog = pipeline_->GetContext()->GetFogParameters()->Values();
    fog.fog_color_enabled[3] = c.fog ? 1.0f : 0.0f;
    fog.fog_depth_enabled = c.fog ? 1.0f : 0.0f;
    ground_->SetFlagWord(ground);
    for (const SmartPtr<LitBox>& b : boxes_) b->SetFlagWord(box);
  }

  // The logic half: renderers queued and the pipeline laid out.
  void Layout() {
    pipeline_->AddRenderer(ground_.Get());
    for (const SmartPtr<LitBox>& box : boxes_) pipeline_->AddRenderer(box.Get());
    pipeline_->Layout(camera_.Get());
  }

  // A whole frame, finished on the GPU.
  void Frame() {
    Layout();
    framework_.GetResourceQueue()->Flush();
    framework_.GetResourceQueue()->Process(1000);
    rs_->BeginFrame();
    pipeline_->Prepare();
    pipeline_->Render();
    rs_->EndFrame();
    glFinish();
  }

  // Whether the last frame enabled every stage `c` asks for.
  bool StagesRan(const LitCase& c) const {
    const uint32_t word = pipeline_->GetGraph()->GetFeatureWord();
    return (!c.shadow || (word & vitrel::kPipelineFeatureShadow) != 0) &&
           (!c.occlusion || (word & vitrel::kPipelineFeatureOcclusion) != 0) &&
           (!c.fog || (word & vitrel::kPipelineFeatureFog) != 0) &&
           (!c.reflection || (word & vitrel::kPipelineFeatureReflection) != 0);
  }

  void Destroy() {
    boxes_.clear();
    ground_.Reset();
    table_.Reset();
    if (pipeline_) pipeline_->GetContext()->GetDirectionalLights()->Clear();
    sun_.Reset();
    pipeline_.Reset();
    camera_.Reset();
    framework_.SetRenderSystem(nullptr);
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

 private:
  SmartPtr<vitrel::OGLTexture> WhiteTexture() {
    const uint8_t white[4] = {255, 255, 255, 255};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    vitrel::TextureDesc desc;
    desc.format = vitrel::kGraphicsFormatRGBA8;
    desc.width = 1;
    desc.height = 1;
    SmartPtr<vitrel::OGLTexture> texture = vitrel::MakeSmart<vitrel::OGLTexture>(rs_.Get());
    if (texture->Create(name, vitrel::kOGLTextureWrapped, desc) != 0) return nullptr;
    return texture;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  SmartPtr<vitrel::RenderPipeline> pipeline_;
  SmartPtr<vitrel::Camera> camera_;
  SmartPtr<vitrel::DirectionalLightObj> sun_;
  SmartPtr<LitBox> ground_;
  std::vector<SmartPtr<LitBox>> boxes_;
  SmartPtr<vitrel::OGLTexture> table_;
};

// The process's CPU time in milliseconds: llvmpipe draws on threads of this
// process, all on the one core the benchmark runs on, so this is the
// frame's whole cost, whatever else the machine runs.
double LitProcessMillis() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// GPU side: one run per case, the median frame time (process CPU time) of
// the measured frames as the counter "median_ms".
void BM_LightingGpuCost(benchmark::State& state) {
  const LitCase& c = kLitCases[state.range(0)];
  LitScene scene;
  if (!scene.Init(benchsmoke::Pick(kLitWidth, benchsmoke::kSmokeSide),
                  benchsmoke::Pick(kLitHeight, benchsmoke::kSmokeSide), kLitBoxRows * kLitBoxColumns)) {
    state.SkipWithError("no OpenGL ES 3 context");
    scene.Destroy();
    return;
  }
  scene.Apply(c);
  for (int i = 0; i < kLitWarmFrames; ++i) scene.Frame();
  if (!scene.StagesRan(c)) {
    state.SkipWithError("the case's stages did not run");
    scene.Destroy();
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    times.clear();
    for (int i = 0; i < benchsmoke::Pick(kLitMeasuredFrames, 1); ++i) {
      const double start = LitProcessMillis();
      scene.Frame();
      times.push_back(LitProcessMillis() - start);
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times.empty() ? 0.0 : times[times.size() / 2];
  state.SetLabel(c.name);
  scene.Destroy();
}

// CPU side: the logic half with the stages on (range 0 is 1) or off (0),
// with range 1 renderers.
void BM_LightingCpuOverhead(benchmark::State& state) {
  const bool on = state.range(0) != 0;
  LitScene scene;
  if (!scene.Init(kLitCpuSize, kLitCpuSize, static_cast<int>(state.range(1)))) {
    state.SkipWithError("no OpenGL ES 3 context");
    scene.Destroy();
    return;
  }
  const LitCase& c = on ? kLitCases[kLitCaseCount - 1] : kLitCases[0];
  scene.Apply(c);
  for (int i = 0; i < kLitWarmFrames; ++i) scene.Frame();
  const uint64_t before = benchalloc::AllocationCount();
  int64_t frames = 0;
  for (auto _ : state) {
    scene.Layout();
    ++frames;
  }
  const uint64_t allocations = benchalloc::AllocationCount() - before;
  state.counters["allocations_per_frame"] =
      frames > 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
  scene.Destroy();
}

BENCHMARK(BM_LightingGpuCost)->DenseRange(0, kLitCaseCount - 1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightingCpuOverhead)
    ->Args({0, kLitCpuRenderersCity})
    ->Args({1, kLitCpuRenderersCity})
    ->Apply([](benchmark::internal::Benchmark* b) {
      if (benchsmoke::On()) return;
      b->Args({0, kLitCpuRenderersDense});
      b->Args({1, kLitCpuRenderersDense});
    })
    ->Unit(benchmark::kMillisecond);

// Each effect's frame against the frame without effects, and the logic
// half's cost of the stages.
class LightingReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* none = Find("BM_LightingGpuCost", "0");
    const double* base = none != nullptr ? none->counter("median_ms") : nullptr;
    char line[240];
    for (int i = 1; i < kLitCaseCount && base != nullptr && *base > 0.0; ++i) {
      const benchsummary::RunFigures* run = Find("BM_LightingGpuCost", std::to_string(i));
      const double* ms = run != nullptr ? run->counter("median_ms") : nullptr;
      if (ms == nullptr) continue;
      snprintf(line, sizeof(line), "lighting gpu %s: %.1f ms against %.1f ms, ratio %.2fx\n", kLitCases[i].name, *ms,
               *base, *ms / *base);
      out << line;
    }
    for (const int count : {kLitCpuRenderersCity, kLitCpuRenderersDense}) {
      const benchsummary::RunFigures* off = Find("BM_LightingCpuOverhead", "0/" + std::to_string(count));
      const benchsummary::RunFigures* on = Find("BM_LightingCpuOverhead", "1/" + std::to_string(count));
      if (off == nullptr || on == nullptr) continue;
      const double* a_off = off->counter("allocations_per_frame");
      const double* a_on = on->counter("allocations_per_frame");
      snprintf(line, sizeof(line),
               "lighting cpu overhead %d renderers: %.3f ms with the stages, %.3f ms without, added %.3f ms; "
               "allocations per frame %.0f and %.0f\n",
               count, on->cpu_time, off->cpu_time, on->cpu_time - off->cpu_time, a_on != nullptr ? *a_on : 0.0,
               a_off != nullptr ? *a_off : 0.0);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  LightingReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
