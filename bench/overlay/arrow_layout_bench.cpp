// One frame's layout of a solid 3D turn arrow: the eight parts of its solid
// look (stencil-textured top, gradient top, walls, edges, vertex-coloured
// halo and glow, textured ribbons, a see-through copy of the walls) handed
// to the arrow painter, which checks, uploads and queues one renderer per
// part into a layout parameter (not rendered). The parts are built here by
// hand as the generator lays them out: interleaved 36-byte vertices, 68
// bytes for the coloured parts, 16-bit triangle lists. Beside it, the plain
// work of the same upload: copying the same bytes into fresh heap blocks.
// After the table: the frame's CPU time, its bytes uploaded and the ratio
// to the plain copy.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <ostream>
#include <set>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "overlay/arrow/arrow_painter.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"

namespace {

// A centre line of 250 points: 500 vertices a side pair, two triangles a
// segment, per part.
constexpr uint32_t kPartVertices = 1000;
constexpr uint32_t kPlainStride = 36;
constexpr uint32_t kColoredStride = 68;
constexpr int kParts = 8;

// One part's interleaved vertices and indexes: position at 0, normal at
// 12, texture coordinate at 24, gradient distance at 32; the coloured
// layout has the colour at 32 and the distance at 48.
struct HandPart {
  HandPart(uint32_t stride, bool colored) : bytes(static_cast<size_t>(kPartVertices) * stride) {
    for (uint32_t v = 0; v < kPartVertices; ++v) {
      float values[17] = {};
      values[0] = static_cast<float>(v / 2);
      values[1] = (v % 2) != 0 ? 1.0f : -1.0f;
      values[3] = 0.0f;
      values[4] = values[1];
      values[6] = (v % 2) != 0 ? 1.0f : 0.0f;
      values[7] = static_cast<float>(v / 2) * 0.01f;
      if (colored) {
        values[8] = values[9] = values[10] = values[11] = 1.0f;
        values[12] = static_cast<float>(v / 2);
      } else {
        values[8] = static_cast<float>(v / 2);
      }
      memcpy(bytes.data() + static_cast<size_t>(v) * stride, values, stride <= sizeof values ? stride : sizeof values);
    }
    for (uint32_t s = 0; s + 1 < kPartVertices / 2; ++s) {
      const uint16_t a = static_cast<uint16_t>(2 * s);
      const uint16_t quad[6] = {a,
                                static_cast<uint16_t>(a + 1),
                                static_cast<uint16_t>(a + 2),
                                static_cast<uint16_t>(a + 2),
                                static_cast<uint16_t>(a + 1),
                                static_cast<uint16_t>(a + 3)};
      indexes.insert(indexes.end(), quad, quad + 6);
    }
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    const int32_t attributeOffsets[veld::kArrowPartStreamCount] = {0, 12, 24, 32, 0, 0, colored ? 48 : 32};
    for (int32_t s = 0; s < veld::kArrowPartStreamCount; ++s) {
      if (s == veld::kArrowStreamIndexes || s == veld::kArrowStreamUnused) continue;
      mesh.strides[s] = static_cast<int32_t>(stride);
      mesh.data[s] = bytes.data() + attributeOffsets[s];
      mesh.sizes[s] = size - static_cast<uint32_t>(attributeOffsets[s]);
    }
    mesh.data[veld::kArrowStreamIndexes] = indexes.data();
    mesh.sizes[veld::kArrowStreamIndexes] = static_cast<uint32_t>(indexes.size() * 2);
    mesh.vertexCount = kPartVertices;
    mesh.indexCount = static_cast<uint32_t>(indexes.size());
    style.indexed = true;
    style.width = 2.0f;
    style.color[0] = style.color[3] = 1.0f;
    for (int i = 0; i < 16; i += 5) style.matrix[i] = 1.0f;
    style.gradient[1] = 100.0f;
    style.gradient[2] = 0.5f;
  }
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> indexes;
  veld::ArrowPartMesh mesh;
  veld::ArrowPartStyle style;
};

using PartOperation = void (*)(const veld::IMapView*, vitrel::LayoutParameter*, const veld::ArrowPartMesh&,
                               const veld::ArrowPartStyle&);

struct Arrow {
  std::vector<std::unique_ptr<HandPart>> parts;
  std::vector<PartOperation> operations;
};

Arrow MakeArrow(veld::CMapOverlayTexture* overlay, const vitrel::SmartPtr<vitrel::Texture>& ribbon) {
  Arrow arrow;
  auto add = [&arrow](PartOperation operation, uint32_t stride, bool colored, int64_t key) {
    arrow.parts.push_back(std::make_unique<HandPart>(stride, colored));
    arrow.parts.back()->mesh.token = vitrel::CommandToken(key);
    arrow.operations.push_back(operation);
    return arrow.parts.back().get();
  };
  using veld::ArrowPainter;
  add(ArrowPainter::LayoutStencilTexturePart, kPlainStride, false, 201490)->style.overlayTexture = overlay;
  add(ArrowPainter::LayoutGradientPart, kPlainStride, false, 201491)->style.depthTested = true;
  add(ArrowPainter::LayoutColorPart, kPlainStride, false, 201492)->style.depthTested = true;
  add(ArrowPainter::LayoutColorPart, kPlainStride, false, 201493)->style.stencilMasked = true;
  add(ArrowPainter::LayoutVertexColorPart, kColoredStride, true, 201494);
  add(ArrowPainter::LayoutVertexColorPart, kColoredStride, true, 201495);
  add(ArrowPainter::LayoutTextureGradientPart, kPlainStride, false, 201496)->style.renderTexture = ribbon;
  add(ArrowPainter::LayoutColorPart, kPlainStride, false, 201497)->style.seeThroughAlpha = 80.0f;
  return arrow;
}

// Bytes of the distinct vertex and index buffers of the queued renderers.
uint64_t UploadedBytes(const vitrel::RefQueue<vitrel::Renderer>& queue) {
  std::set<const void*> seen;
  uint64_t bytes = 0;
  for (size_t i = 0; i < queue.Size(); ++i) {
    vitrel::RenderGeometry* geometry = queue.GetAt(i)->GetRenderCommand()->GetRenderGeometry();
    if (geometry == nullptr) continue;
    for (uint8_t s = 0; s < geometry->Streams().Count(); ++s) {
      const vitrel::VertexBuffer* buffer = geometry->Streams().Get(s).buffer;
      if (buffer != nullptr && seen.insert(buffer).second) bytes += buffer->GetSize();
    }
    const vitrel::IndexBuffer* indexes = geometry->Indices().GetBuffer();
    if (indexes != nullptr && seen.insert(indexes).second) bytes += indexes->GetSize();
  }
  return bytes;
}

uint64_t g_frameBytes = 0;

void BM_SolidArrowLayout(benchmark::State& state) {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  if (!vitrel::gl_test::OpenGles3RenderSystem(&egl, 16, &rs)) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  {
    vitrel::Framework framework;
    framework.SetRenderSystem(rs.Get());
    framework.GetStateMachine()->SetupEntries();
    framework.GetStateMachine()->SetFloat(vitrel::kFloatStateExposureGain, 1.0f);
    veld::CMapOverlayTexture overlay(rs.Get());
    vitrel::SmartPtr<vitrel::Texture> ribbon = overlay.GetTexture();
    Arrow arrow = MakeArrow(&overlay, ribbon);
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework);
    layout.SetQueues(&queue, &queue);
    size_t queued = 0;
    for (auto _ : state) {
      layout.BeginFrame();
      for (size_t i = 0; i < arrow.parts.size(); ++i) {
        arrow.operations[i](nullptr, &layout, arrow.parts[i]->mesh, arrow.parts[i]->style);
      }
      state.PauseTiming();
      queued = queue.Size();
      g_frameBytes = UploadedBytes(queue);
      queue.Clear();
      state.ResumeTiming();
    }
    if (queued != static_cast<size_t>(kParts)) state.SkipWithError("not every part was queued");
    state.counters["bytes_per_frame"] = static_cast<double>(g_frameBytes);
    framework.SetRenderSystem(nullptr);
  }
  rs->Destroy();
}

// The plain work: the same number of bytes in the same number of blocks,
// each copied into a fresh heap block.
void BM_PlainCopy(benchmark::State& state) {
  if (g_frameBytes == 0) {
    state.SkipWithError("the layout run did not measure its bytes");
    return;
  }
  constexpr int kBlocks = 3 * kParts;
  const size_t block = static_cast<size_t>(g_frameBytes / kBlocks);
  std::vector<uint8_t> source(block, 3);
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      std::unique_ptr<uint8_t[]> copy(new uint8_t[block]);
      memcpy(copy.get(), source.data(), block);
      benchmark::DoNotOptimize(copy.get());
    }
  }
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_SolidArrowLayout)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCopy)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

constexpr double kFrameGoalMs = 0.1;

class ArrowLayoutReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[240];
    const auto layout = RunsOf("BM_SolidArrowLayout");
    const auto plain = RunsOf("BM_PlainCopy");
    if (layout.empty()) return;
    const double ms = layout.front()->cpu_time / 1000.0;
    const double* bytes = layout.front()->counter("bytes_per_frame");
    snprintf(line, sizeof line,
             "solid arrow layout, %d parts: %.4f ms a frame, %.0f bytes uploaded (goal <= %.2f ms) %s\n", kParts, ms,
             bytes != nullptr ? *bytes : -1.0, kFrameGoalMs, ms <= kFrameGoalMs ? "met" : "MISSED");
    out << line;
    if (!plain.empty() && plain.front()->cpu_time > 0) {
      snprintf(line, sizeof line, "solid arrow layout: at %.2fx the time of copying the same bytes into heap blocks\n",
               layout.front()->cpu_time / plain.front()->cpu_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ArrowLayoutReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
