// Text batches and renderers on the logic thread, warm (glyph rasters placed,
// batch storage grown): 2,000 labels of 8 glyphs a frame.
//   BM_MapTextFrame      every label's rasters into shared batches of the
//                        page (a new one when the 16-bit index budget is
//                        spent), then one renderer each (renderRasters):
//                        the map text path
//   BM_CardTextFrame     every label with a batch of its own, kept across
//                        frames, rebuilt into one renderer each
//                        (BuildRasterRenderer), as card texts do when they
//                        change
// After the runs the program prints the map text frame time next to its
// goal.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "glyph/render/map_text_render.h"
#include "glyph/render/text_renderers.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/gles/gles_render_system.h"
#include "render/system/texture.h"

namespace {

// Times two ways of turning the same prepared glyph rasters into renderers. Both runs take their
// labels, texture page and framework from one scene, built on first use, and are skipped when it
// could not be set up. The map run refills a pool of shared batches in every iteration and renders
// each batch used, so filling and rendering are both timed. The card run fills one batch per label
// beforehand and times only the builder. The reporter then looks both runs up by name and checks
// only the map figure against a goal.
constexpr int kLabels = 2000;
constexpr int kGlyphs = 8;
constexpr double kGoalMs = 0.3;
constexpr char kMapName[] = "BM_MapTextFrame";
constexpr char kCardName[] = "BM_CardTextFrame";

// The rasters in labels hold plain pointers to page and style, so the scene has to stay at one
// address for as long as they are used.
struct TextScene {
  bool ok = false;
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  vitrel::Framework framework;
  vitrel::SmartPtr<vitrel::Texture> page;
  zrc::TextRasterStyle style;
  std::vector<std::vector<glyph::TextLayoutRaster>> labels;
};

// The static pointer makes the lambda run once, and both benchmarks share its result. An early
// return leaves ok false, which callers must test before touching the labels.
TextScene* Scene() {
  static TextScene* scene = [] {
    auto* s = new TextScene();
    devkit::HeadlessEglOptions options;
    options.width = 64;
    options.height = 64;
    // The context has to exist before the render system is initialized, and its minor version is
    // passed on below.
    if (!s->egl.Init(options) || s->egl.es_major_version() < 3) return s;
    s->rs = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
    s->rs->SetContextVersion(vitrel::kRenderSystemGLES3, s->egl.es_minor_version());
    if (!s->rs->Initialize(nullptr, 0) || !s->framework.Init()) return s;
    s->framework.SetRenderSystem(s->rs.Get());
    s->page = vitrel::SmartPtr<vitrel::Texture>::Adopt(s->rs->CreateTexture());
    s->style.s0 = 48.0f;
    s->style.s1 = 24.0f;
    s->style.fillColor = 0xFF202020u;
    s->style.borderColor = 0xFFFFFFFFu;
    s->style.strokeWidth = 1.5f;
    s->style.s6 = 0.5f;
    s->labels.resize(kLabels);
    for (int l = 0; l < kLabels; ++l) {
      // Labels stand 40 to a row. Label 85 is in column 5 of row 2, so x0 = 135 and y0 = 76; its
      // glyph 3 gets the layout 76, 195, 100, 213, with y before x.
      const float x0 = static_cast<float>(l % 40) * 27.0f;
      const float y0 = static_cast<float>(l / 40) * 38.0f;
      for (int g = 0; g < kGlyphs; ++g) {
        glyph::TextLayoutRaster r;
        r.character = glyph::GlyphCharacter(static_cast<uint16_t>('A' + (l + g) % 26));
        r.layout[0] = y0;
        r.layout[1] = x0 + 20.0f * g;
        r.layout[2] = y0 + 24.0f;
        r.layout[3] = x0 + 20.0f * g + 18.0f;
        r.texture = s->page.Get();
        // Picks one of 16 cells along the page: label 85, glyph 3 gives 88 % 16 = 8, so u = 0.5
        // and the cell ends at 0.5625.
        const float u = static_cast<float>((l + g) % 16) / 16.0f;
        r.texRect[0] = 0.0f;
        r.texRect[1] = u;
        r.texRect[2] = 1.0f / 16.0f;
        r.texRect[3] = u + 1.0f / 16.0f;
        r.userData = &s->style;
        s->labels[l].push_back(r);
      }
    }
    // Set last, so that it is true only when every step above succeeded.
    s->ok = true;
    return s;
  }();
  return scene;
}

void BM_MapTextFrame(benchmark::State& state) {
  TextScene* s = Scene();
  if (!s->ok) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  zrc::MapTextRender text(1);
  vitrel::RefQueue<vitrel::Renderer> queue;
  vitrel::RefQueue<vitrel::Renderer> blended;
  vitrel::LayoutParameter layout(&s->framework);
  layout.SetQueues(&queue, &blended);
  std::vector<vitrel::SmartPtr<zrc::TextRenderBatch>> batches;
  const vitrel::Matrix4x4f matrix = vitrel::Matrix4x4f::Identity();
  const std::vector<glyph::TextLayoutRaster> none;
  // Both counters live outside the loop because they are reported after it; each iteration resets
  // them, so they describe one frame and not a total.
  size_t used = 0;
  size_t quads = 0;
  for (auto _ : state) {
    used = 0;
    for (const auto& label : s->labels) {
      // A quad takes 6 indices, so a label of 8 glyphs asks for 48. Testing used == 0 first keeps
      // batches[used - 1] from being read before a batch is in use.
      if (used == 0 || !batches[used - 1]->canAppendIndices(6 * label.size())) {
        // The pool grows only when a frame needs more batches than it already holds; later
        // iterations reuse the same objects.
        if (used == batches.size()) {
          batches.push_back(vitrel::SmartPtr<zrc::TextRenderBatch>::Adopt(new zrc::TextRenderBatch(1)));
        }
        // Without this, the quads of the previous iteration would still be in the reused batch.
        batches[used]->clear();
        batches[used]->setTexture(s->page.Get());
        ++used;
      }
      text.fillRasterQuads(label, *batches[used - 1], true, 0.0f, 1.0f);
    }
    quads = 0;
    for (size_t i = 0; i < used; ++i) {
      quads += batches[i]->vertexCount() / 4;
      // The quads are already in the batch, so the raster list passed here is empty.
      text.renderRasters(&layout, none, matrix, *batches[i], 0.0f, false, false);
    }
    // Emptied inside the timed loop, so that renderers do not pile up from frame to frame; the
    // cost of dropping them is part of the figure.
    queue.Clear();
    blended.Clear();
  }
  state.counters["quads"] = static_cast<double>(quads);
  state.counters["batches"] = static_cast<double>(used);
}

void BM_CardTextFrame(benchmark::State& state) {
  TextScene* s = Scene();
  if (!s->ok) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  zrc::MapTextRender text(1);
  std::vector<vitrel::SmartPtr<zrc::TextRenderBatch>> batches;
  // Holds plain pointers to the batches, which the vector above keeps alive through the loop.
  std::unordered_map<uint32_t, zrc::TextRenderBatch*> map;
  for (int l = 0; l < kLabels; ++l) {
    batches.push_back(vitrel::SmartPtr<zrc::TextRenderBatch>::Adopt(new zrc::TextRenderBatch(0)));
    text.fillRasterQuads(s->labels[l], *batches.back(), true, 0.0f, 1.0f);
    batches.back()->setTexture(s->page.Get());
    map[static_cast<uint32_t>(l)] = batches.back().Get();
  }
  zrc::TextRendererBuilder builder;
  vitrel::LayoutParameter layout(&s->framework);
  for (auto _ : state) {
    // Cleared before the build and not after it, so that the renderers of the last iteration are
    // still there to be counted below.
    builder.queue().Clear();
    builder.BuildRasterRenderer(&layout, map, false, nullptr, builder.queue());
  }
  state.counters["renderers"] = static_cast<double>(builder.queue().Size());
}

// Wall time drives the iteration count here, in line with the reporter, which compares real_time
// with the goal.
BENCHMARK(BM_MapTextFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(benchsmoke::Repeats(5));
BENCHMARK(BM_CardTextFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(benchsmoke::Repeats(5));

class TextBatchesReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* map = Find(kMapName);
    const benchsummary::RunFigures* card = Find(kCardName);
    char line[256];
    // A run that was filtered out has no figures, and its line is left out. The times are printed
    // as milliseconds without conversion because both runs are registered in that unit.
    if (map != nullptr) {
      snprintf(line, sizeof line,
               "text batches: map text frame of %d labels x %d glyphs at %.3f ms (goal <= %.1f ms): %s\n", kLabels,
               kGlyphs, map->real_time, kGoalMs, map->real_time <= kGoalMs ? "met" : "NOT met");
      out << line;
    }
    if (card != nullptr) {
      snprintf(line, sizeof line, "text batches: %d card text renderers rebuilt at %.3f ms\n", kLabels,
               card->real_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  TextBatchesReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
