// The canvas's fillText of 200 glyphs a frame through the canvas device on
// OpenGL ES 3 with the FreeType loader over DejaVu: cold (a new device, so
// every glyph is rasterised and made a texture) and warm (the same text
// frame after frame: the glyphs and their textures are cached).
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include "bench/summary_reporter.h"
#include "canvas/canvas_view.h"
#include "canvas/device/canvas_2d_context.h"
#include "canvas/device/canvas_device.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "render/gles/tests/gles3_test_context.h"

namespace {

constexpr int32_t kCtSize = 256;
constexpr int kCtGlyphs = 200;  // 10 lines of 20
constexpr char kColdName[] = "BM_FillTextCold";
constexpr char kWarmName[] = "BM_FillTextWarm";

struct CtSetup {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  platform::FreeTypeFontLoader loader{platform::FontFiles::FromEnvironment()};
  bool Open() { return loader.ready() && vitrel::gl_test::OpenGles3RenderSystem(&egl, kCtSize, &rs); }
  void Close() {
    if (rs) rs->Destroy();
    rs.Reset();
  }
};

const std::string& Line(int i) {
  static const std::string lines[2] = {"The quick brown fox ", "jumps over 13 lazy d"};
  return lines[i % 2];
}

// One frame of 200 glyphs through `device`, drawn and finished.
void TextFrame(canvas_2d::CanvasDevice* device, vitrel::RenderSystem* rs) {
  canvas_2d::Canvas2dContextImpl* ctx = device->GetContext(0);
  ctx->setFontStyle("16px sans-serif");
  ctx->setFillColor(canvas_2d::Vector4f{0.1f, 0.1f, 0.1f, 1.0f});
  for (int i = 0; i < kCtGlyphs / 20; ++i) ctx->fillText(Line(i).c_str(), 4, 20.0f + 22.0f * i, 0);
  ctx->renderFlush();
  canvas_2d::CanvasFrame frame;
  frame.viewport.width = kCtSize;
  frame.viewport.height = kCtSize;
  device->TakeSubmitted(&frame.commands);
  device->Replay(rs, frame);
  glFinish();
}

void BM_FillTextCold(benchmark::State& state) {
  CtSetup s;
  if (!s.Open()) {
    state.SkipWithError("no OpenGL ES 3 context or no fonts");
    return;
  }
  for (auto _ : state) {
    auto device = vitrel::MakeSmart<canvas_2d::CanvasDevice>("text-cold");
    device->SetGlyphSource(&s.loader);
    TextFrame(device.Get(), s.rs.Get());
    state.PauseTiming();
    device.Reset();  // textures and glyphs let go outside the figure
    state.ResumeTiming();
  }
  s.Close();
}

void BM_FillTextWarm(benchmark::State& state) {
  CtSetup s;
  if (!s.Open()) {
    state.SkipWithError("no OpenGL ES 3 context or no fonts");
    return;
  }
  {
    auto device = vitrel::MakeSmart<canvas_2d::CanvasDevice>("text-warm");
    device->SetGlyphSource(&s.loader);
    for (int i = 0; i < 3; ++i) TextFrame(device.Get(), s.rs.Get());
    for (auto _ : state) TextFrame(device.Get(), s.rs.Get());
    state.counters["glyph_textures"] = static_cast<double>(device->GlyphTextures().TextureCount());
  }
  s.Close();
}

BENCHMARK(BM_FillTextCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillTextWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

class CanvasTextReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* cold = Find(kColdName);
    const benchsummary::RunFigures* warm = Find(kWarmName);
    if (cold == nullptr || warm == nullptr) return;
    char line[240];
    snprintf(line, sizeof line, "canvas fillText of %d glyphs per frame: cold %.3f ms, warm %.3f ms\n", kCtGlyphs,
             cold->real_time, warm->real_time);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  CanvasTextReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
