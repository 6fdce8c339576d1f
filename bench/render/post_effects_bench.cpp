// The post chain's cost on Mesa (llvmpipe) at 1080 x 1920: a painted scene
// (a background and 64 blocks, drawn with scissored clears) through the
// render pipeline, median of 60 frames of layout, render and glFinish with
// one effect on, as a ratio to the same frame with every effect off; FSR1
// at 0.65 against that native frame; the grading bake frame against the
// steady graded frame. Then the post chain's CPU overhead: the layout of a
// frame with every post stage on minus the layout of the frame without
// (the stages' decisions and the queued objects; no GPU work).
//
// The scene is synthetic (the pipeline's own painter, not the demo's city):
// its base frame is cheap, so the ratios are upper bounds of what the
// effects add to a real map frame. Last, the floor under every full-screen
// pass on this rasteriser: a plain GLES program drawing one full-screen
// triangle that reads one texel a pixel, from a texture of the frame's size
// into another, against the same base frame. The effects' cost on a real
// map frame is city_effects_bench's. The same pass with one pow() a pixel
// shows what a shader's arithmetic costs there (llvmpipe runs a plain copy
// on a fast path of its own).
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/plain_gl_program.h"
#include "devkit/egl/egl_headless.h"
#include "render/framework/framework.h"
#include "render/gles/gles_render_system.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/render_pipeline.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stages/shock_wave.h"
#include "render/scene/renderer.h"
#include "render/shading/generated_technique.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::SmartPtr;

const int kPbWidth = benchsmoke::Pick(1080, benchsmoke::kSmokeSide);
const int kPbHeight = benchsmoke::Pick(1920, benchsmoke::kSmokeSide);
const int kPbFrames = benchsmoke::Pick(60, 1);
constexpr int kPbWarmFrames = 3;
const int kPbLayoutFrames = benchsmoke::Pick(100, 2);

class PbPainter : public vitrel::Renderer {
 public:
  void Render(vitrel::RenderDrawParameter* p) override {
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    Fill(p, vp[0], vp[1], vp[2], vp[3], vitrel::Vector4f{0.93f, 0.93f, 0.9f, 1.0f});
    for (int i = 0; i < 64; ++i) {
      const int x = vp[0] + (i % 8) * vp[2] / 8 + vp[2] / 64;
      const int y = vp[1] + (i / 8) * vp[3] / 8 + vp[3] / 64;
      const float shade = static_cast<float>(i) / 64.0f;
      Fill(p, x, y, vp[2] / 12, vp[3] / 12, vitrel::Vector4f{shade, 0.5f, 1.0f - shade, 1.0f});
    }
    vitrel::ScissorRenderObj none(nullptr);
    none.Render(p);
  }

 private:
  static void Fill(vitrel::RenderDrawParameter* p, int x, int y, int w, int h, const vitrel::Vector4f& c) {
    vitrel::ScissorRect rect;
    rect.x = static_cast<int16_t>(x);
    rect.y = static_cast<int16_t>(y);
    rect.width = static_cast<int16_t>(w);
    rect.height = static_cast<int16_t>(h);
    vitrel::ScissorRenderObj scissor(&rect);
    scissor.Render(p);
    vitrel::ClearRenderObj clear(1, c, 0, 0, 1.0f);
    clear.Render(p);
  }
};

// The plain full-screen pass: a triangle over the target, one texel a pixel.
const char* const kPlainPassVertex =
    "#version 300 es\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "  uv = p;\n"
    "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";
const char* const kPlainPassPixel =
    "precision mediump float;\n"
    "uniform sampler2D source;\n"
    "in vec2 uv;\n"
    "out vec4 color;\n"
    "void main() {\n"
    "#ifdef WITH_POW\n"
    "  color = pow(texture(source, uv), vec4(2.2));\n"
    "#else\n"
    "  color = texture(source, uv);\n"
    "#endif\n"
    "}\n";

// The median milliseconds of `frames` plain full-screen passes (each drawn
// and finished), or a negative figure when the program did not build. Run
// after the pipeline's frames: it changes GL state behind the render
// system's caches.
double PlainFullScreenPassMs(int width, int height, int frames, bool with_pow) {
  const std::string pixel =
      std::string("#version 300 es\n") + (with_pow ? "#define WITH_POW 1\n" : "") + kPlainPassPixel;
  const GLuint program = benchgl::PlainProgram(kPlainPassVertex, pixel.c_str());
  if (program == 0) return -1.0;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31u);
  GLuint textures[2] = {0, 0};
  glGenTextures(2, textures);
  for (GLuint texture : textures) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture == textures[0] ? pixels.data() : nullptr);
  }
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "source"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, textures[0]);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, width, height);
  std::vector<double> ms;
  for (int i = 0; i < kPbWarmFrames + frames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    if (i >= kPbWarmFrames) {
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vao);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(2, textures);
  glUseProgram(0);
  glDeleteProgram(program);
  std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
  return ms[ms.size() / 2];
}

int64_t g_pb_now = 1000;
int64_t PbNow() { return g_pb_now; }

class PbScene {
 public:
  bool Init() {
    devkit::HeadlessEglOptions options;
    options.width = kPbWidth;
    options.height = kPbHeight;
    if (!egl_.Init(options) || egl_.es_major_version() < 3) return false;
    rs_ = SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
    rs_->SetContextVersion(vitrel::kRenderSystemGLES3, egl_.es_minor_version());
    if (!rs_->Initialize(nullptr, 0)) return false;
    vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary());
    framework_.SetRenderSystem(rs_.Get());
    pipeline_ = vitrel::MakeSmart<vitrel::RenderPipeline>(&framework_, false);
    pipeline_->SetRenderSystem(rs_.Get());
    pipeline_->Build();
    pipeline_->SetPostClock(&PbNow);
    camera_ = vitrel::MakeSmart<vitrel::Camera>(0);
    vitrel::CameraViewport viewport;
    viewport.width = kPbWidth;
    viewport.height = kPbHeight;
    camera_->SetViewport(viewport);
    painter_ = vitrel::MakeSmart<PbPainter>();
    painter_->SetFlagWord(painter_->GetFlagWord() | 0x10u);
    return true;
  }
  ~PbScene() {
    controller_.Reset();
    painter_.Reset();
    pipeline_.Reset();
    camera_.Reset();
    framework_.SetRenderSystem(nullptr);
    if (rs_) rs_->Destroy();
  }

  void Layout() {
    pipeline_->AddRenderer(painter_.Get());
    pipeline_->Layout(camera_.Get());
  }
  double FrameMs() {
    const auto start = std::chrono::steady_clock::now();
    g_pb_now += 16;
    Layout();
    pipeline_->Prepare();
    pipeline_->Render();
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  double MedianMs(int frames) {
    for (int i = 0; i < kPbWarmFrames; ++i) FrameMs();
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) ms.push_back(FrameMs());
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    return ms[ms.size() / 2];
  }

  // Every effect off.
  void Reset() {
    vitrel::PipelineSettings& s = pipeline_->GetSettings();
    s.frame_flags = vitrel::kPipelineFlagDepthNormal | vitrel::kFrameFlagDepthNormal;
    vitrel::PostEffectSettings& p = s.post_effects;
    p.SetSceneBloom(0);
    p.SetColorAdjustment(0);
    p.SetFxaa(0);
    p.SetFsr1(0);
    if (vitrel::DepthOfFieldSettings* dof = p.DepthOfField()) dof->enabled = 0;
    if (controller_ != nullptr) controller_->Disable();
  }
  void Apply(const std::string& effect) {
    vitrel::PipelineSettings& s = pipeline_->GetSettings();
    vitrel::PostEffectSettings& p = s.post_effects;
    if (effect == "bloom" || effect == "all") {
      s.frame_flags |= vitrel::kPipelineFlagBloom;
      p.SetSceneBloom(1);
    }
    if (effect == "grading" || effect == "all") p.SetColorAdjustment(1);
    if (effect == "composite") p.SetLinearSpace(true);
    if (effect == "fxaa" || effect == "all") {
      s.frame_flags |= vitrel::kPipelineFlagFxaa;
      p.SetFxaa(1);
    }
    if (effect == "raindrop" || effect == "all") s.frame_flags |= vitrel::kPipelineFlagRaindrop;
    if (effect == "dof" || effect == "all") p.DepthOfField()->enabled = 1;
    if (effect == "fsr1" || effect == "all") p.SetFsr1(1);
    if (effect == "shockwave" || effect == "all") {
      if (controller_ == nullptr) {
        controller_ = vitrel::MakeSmart<vitrel::ShockWaveController>(&framework_);
        controller_->SetPipeline(pipeline_.Get());
        controller_->SetClock(&PbNow);
        controller_->Enable(vitrel::kShockWaveNoiseId, vitrel::kShockWaveNoiseCategory);
        noise_ = vitrel::MakeSmart<vitrel::RenderTexture>(false, vitrel::kGraphicsFormatRGBA8, 4, 4,
                                                          vitrel::SamplerDesc(), false, 4);
        noise_->EnsureCreated(rs_.Get());
        controller_->GetNode()->SetNoiseTexture(noise_->GetTexture());
      }
      vitrel::ShockWaveParams params;
      params.duration_ms = 1e9f;
      controller_->SetParameters(params);
      controller_->Update();
    }
  }
  // Draws the frame laid out last.
  void Render() {
    pipeline_->Prepare();
    pipeline_->Render();
    glFinish();
  }
  void Unlink() { pipeline_->GetSettings().post_effects.SetLinearSpace(false); }
  vitrel::PostEffectSettings& Post() { return pipeline_->GetSettings().post_effects; }

 private:
  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  SmartPtr<vitrel::RenderPipeline> pipeline_;
  SmartPtr<vitrel::Camera> camera_;
  SmartPtr<PbPainter> painter_;
  SmartPtr<vitrel::ShockWaveController> controller_;
  SmartPtr<vitrel::RenderTexture> noise_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PbScene scene;
  if (!scene.Init()) {
    fprintf(stderr, "post_effects_bench: no OpenGL ES 3 context\n");
    return 1;
  }
  scene.Reset();
  const double base = scene.MedianMs(kPbFrames);
  printf("post effects: base frame %.2f ms (%dx%d, median of %d)\n", base, kPbWidth, kPbHeight, kPbFrames);
  for (const char* effect : {"bloom", "grading", "composite", "fxaa", "raindrop", "dof", "shockwave", "fsr1"}) {
    scene.Reset();
    scene.Apply(effect);
    const double ms = scene.MedianMs(kPbFrames);
    scene.Unlink();
    printf("post effect %s: %.2f ms, ratio %.2fx\n", effect, ms, ms / base);
  }
  // The grading bake frame: a change of a grading value re-bakes the table.
  scene.Reset();
  scene.Apply("grading");
  const double steady = scene.MedianMs(kPbFrames);
  std::vector<double> bake;
  for (int i = 0; i < kPbFrames; ++i) {
    scene.Post().Grading().SetTemperature(i % 2 == 0 ? 10.0f : 20.0f);
    bake.push_back(scene.FrameMs());
  }
  std::nth_element(bake.begin(), bake.begin() + bake.size() / 2, bake.end());
  printf("post effect grading bake frame: %.2f ms, ratio %.2fx of the steady graded frame, %.2fx of the base\n",
         bake[bake.size() / 2], bake[bake.size() / 2] / steady, bake[bake.size() / 2] / base);

  // CPU: the layout with every post stage on against the layout without.
  auto layout_us = [&scene]() {
    for (int i = 0; i < kPbWarmFrames; ++i) scene.FrameMs();
    // Layout alone, each between full frames (which keep the queues
    // drained).
    std::vector<double> us;
    for (int i = 0; i < kPbLayoutFrames; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      scene.Layout();
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      scene.Render();
    }
    std::nth_element(us.begin(), us.begin() + us.size() / 2, us.end());
    return us[us.size() / 2];
  };
  scene.Reset();
  const double plain_us = layout_us();
  scene.Reset();
  scene.Apply("all");
  const double all_us = layout_us();
  printf("post chain CPU overhead: %.3f ms per frame (layout %.3f ms with every post stage, %.3f ms without)\n",
         (all_us - plain_us) / 1000.0, all_us / 1000.0, plain_us / 1000.0);

  const double pass = PlainFullScreenPassMs(kPbWidth, kPbHeight, kPbFrames, false);
  const double pow_pass = PlainFullScreenPassMs(kPbWidth, kPbHeight, kPbFrames, true);
  if (pass < 0.0 || pow_pass < 0.0) {
    fprintf(stderr, "post_effects_bench: the plain full-screen program did not build\n");
    return 1;
  }
  printf("post effects: a plain full-screen pass of one texel a pixel %.2f ms, ratio %.2fx of the base frame\n", pass,
         pass / base);
  printf(
      "post effects: a plain full-screen pass of one texel and one pow a pixel %.2f ms, ratio %.2fx of the base frame\n",
      pow_pass, pow_pass / base);
  return 0;
}
