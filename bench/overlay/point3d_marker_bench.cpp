// Reduced 3D point markers of one 32 x 32 icon on a 1080 x 1920 view, 100,
// 1,000 and 10,000 of them, each frame laid out by their overlay
// (recalculate and the draw pass, consecutive markers sharing one streamed
// mesh) and rendered by a pipeline frame on Mesa; against a plain GLES
// program that streams the same number of quads into one buffer and draws
// them with one call. Counters: GL calls per frame through the GLES table
// (one untimed frame), quads per frame. After the table, one line per
// marker count with the CPU time per frame and the ratio to the plain
// program.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/plain_gl_program.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/map_point3d_extended_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/lock.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace {

// Times the same set of textured quads drawn two ways, through the overlay, layout and pipeline
// code and by direct GLES calls. ScreenPoints gives both benchmarks the same positions for a given
// count; each builds its scene once, wraps a frame in a lambda and runs it untimed before the
// loop. Positions span the 1080 x 1920 view, but both draw into a 64 x 64 surface. The reporter
// pairs runs by their argument string, so both must be registered with the same counts.
constexpr int kMarkerBenchWidth = 1080;
constexpr int kMarkerBenchHeight = 1920;
constexpr int kMarkerBenchSurface = 64;
constexpr int kMarkerBenchIcon = 32;
constexpr int32_t kMarkerBenchTexture = 7;

// The marker positions on the screen, the same for both programs.
std::vector<float> ScreenPoints(int count) {
  std::vector<float> out;
  uint32_t seed = 0x9E3779B9u;
  for (int i = 0; i < count; ++i) {
    // A linear congruential step that wraps modulo 2^32. The shift drops the low bits, which
    // repeat with short periods in such a generator; the remainders put x in 0 to 1079 and y in 0
    // to 1919. With the fixed seed, a smaller count is a prefix of a larger one.
    seed = seed * 1664525u + 1013904223u;
    out.push_back(static_cast<float>((seed >> 8) % kMarkerBenchWidth));
    seed = seed * 1664525u + 1013904223u;
    out.push_back(static_cast<float>((seed >> 8) % kMarkerBenchHeight));
  }
  return out;
}

void BM_Point3DMarkers(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  if (!vitrel::gl_test::OpenGles3RenderSystem(&egl, kMarkerBenchSurface, &rs)) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  if (!vitrel::InstallTechniqueLibrary(rs->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary())) {
    state.SkipWithError("no technique library");
    return;
  }
  vitrel::Framework framework;
  framework.SetRenderSystem(rs.Get());
  {
    // The enclosing block ends before the framework lets go of the render system, so the view,
    // texture, overlay and layout context are destroyed while the render system is still up.
    veld::point_test::PointTestView view;
    view.posture.width = kMarkerBenchWidth;
    view.posture.height = kMarkerBenchHeight;
    auto texture = vitrel::MakeSmart<veld::CMapOverlayTexture>(rs.Get());
    std::vector<uint8_t> rgba(kMarkerBenchIcon * kMarkerBenchIcon * 4, 200);
    veld::OverlayTextureParam param;
    param.resID = kMarkerBenchTexture;
    param.iconType = veld::kOverlayIconRGBA;
    param.dataBuffer = rgba.data();
    param.dataSize = static_cast<int32_t>(rgba.size());
    param.width = param.height = kMarkerBenchIcon;
    param.anchorType = veld::kMapOverlayIconAnchorBottomCenter;
    texture->setResID(kMarkerBenchTexture, false);
    vitrel::ResourceQueue uploads(&framework, false);
    if (!texture->setTextureParam(param, true) || !texture->uploadTexture(&uploads)) {
      state.SkipWithError("the icon texture was not made");
      return;
    }
    uploads.Flush();
    uploads.Process(1000);
    view.textures->textures[kMarkerBenchTexture] = texture;

    veld::MapOverlayWrap overlay = veld::CreateOverlayByType(veld::kMapOverlayTypeDefault, true);
    overlay->getImpl()->setMapView(&view);
    // The owner lock the overlays facet of a view hands a locking overlay.
    overlay->getImpl()->adoptMutex(std::make_shared<qtk::Mutex>());
    veld::PointIconParam icons;
    icons.layers[0].textureId = kMarkerBenchTexture;
    const std::vector<float> points = ScreenPoints(count);
    for (int i = 0; i < count; ++i) {
      veld::MapOverlayItemWrap item = veld::CreateOverlayItemByType(veld::kMapOverlayItemTypePoint3DExtended, i, true);
      // The cast is unchecked and holds because the item was created just above with the extended
      // 3D point type.
      auto* marker = static_cast<veld::MapPoint3DExtendedOverlayItem*>(item->getImpl());
      marker->iconLayers().setIconParam(icons);
      // Shifts a screen position to world units around the view centre, one unit a pixel: x = 0
      // becomes cx - 540 and x = 1079 becomes cx + 539.
      const double x = view.posture.cx - kMarkerBenchWidth / 2 + points[i * 2];
      const double y = view.posture.cy - kMarkerBenchHeight / 2 + points[i * 2 + 1];
      marker->setPosition3D({x, y, 0.0}, veld::kOverlayCoordWorld20, false);
      overlay->getImpl()->addItemInner(item);
    }

    auto* pipeline = new vitrel::RenderPipeline(&framework, false);
    pipeline->SetRenderSystem(rs.Get());
    pipeline->Build();
    auto* camera = new vitrel::Camera(0);
    vitrel::CameraViewport viewport;
    viewport.width = kMarkerBenchSurface;
    viewport.height = kMarkerBenchSurface;
    camera->SetViewport(viewport);
    camera->SetPerspective(0.785f, 1.0f, 1.0f, 100.0f);

    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework);
    layout.SetQueues(&queue, &queue);
    size_t queued = 0;
    // One whole frame: the overlay fills the queue, its renderers are handed to the pipeline, and
    // the pipeline prepares and renders them between the render system's BeginFrame and EndFrame.
    // The queue is emptied last; otherwise the next frame would submit the old renderers again.
    auto frame = [&] {
      layout.BeginFrame();
      overlay->getImpl()->Layout(&layout);
      queued = queue.Size();
      for (size_t i = 0; i < queue.Size(); ++i) pipeline->AddRenderer(queue.GetAt(i));
      pipeline->Layout(camera);
      rs->BeginFrame();
      pipeline->Prepare();
      pipeline->Render();
      rs->EndFrame();
      // Submits the commands without waiting for them. The plain frame ends the same way, so both
      // loops time the same span.
      glFlush();
      queue.Clear();
    };
    frame();  // programs linked, renderer table filled
    // Runs the frame once more with its calls counted, outside the loop so that counting does not
    // weigh on the times.
    const vitrel::draw_test::DrawCounts counts = vitrel::draw_test::CountCalls(frame);
    for (auto _ : state) frame();
    glFinish();
    state.counters["gl_calls_per_frame"] = counts.Total();
    // The number of renderers queued in the last frame, not of GL draw calls; markers that share a
    // mesh can make it smaller than the marker count.
    state.counters["draws_per_frame"] = static_cast<double>(queued);
    pipeline->Release();
    camera->Release();
    overlay->getImpl()->clearAll();
    // The overlay was given the address of the local view, so the link is cut while that view
    // still exists.
    overlay->getImpl()->setMapView(nullptr);
    view.textures->textures.clear();
  }
  framework.SetRenderSystem(nullptr);
  rs->Destroy();
}

// The plain program: one textured-quad shader, the quads written into one
// client array each frame, uploaded into one buffer and drawn by one call.
const char kPlainVertex[] =
    "#version 300 es\n"
    "layout(location = 0) in vec2 a_pos;\n"
    "layout(location = 1) in vec2 a_uv;\n"
    "out vec2 v_uv;\n"
    "uniform vec2 u_scale;\n"
    "void main() { v_uv = a_uv; gl_Position = vec4(a_pos * u_scale - vec2(1.0, -1.0), 0.0, 1.0); }\n";
const char kPlainFragment[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "in vec2 v_uv;\n"
    "uniform sampler2D u_tex;\n"
    "out vec4 o_color;\n"
    "void main() { o_color = texture(u_tex, v_uv); }\n";

void BM_PlainGlesQuads(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  if (!vitrel::gl_test::OpenGles3RenderSystem(&egl, kMarkerBenchSurface, &rs)) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  const GLuint program = benchgl::PlainProgram(kPlainVertex, kPlainFragment);
  if (program == 0) {
    state.SkipWithError("the plain program did not link");
    rs->Destroy();
    return;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  std::vector<uint8_t> rgba(kMarkerBenchIcon * kMarkerBenchIcon * 4, 200);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kMarkerBenchIcon, kMarkerBenchIcon, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba.data());
  // Only level 0 is uploaded, while GL's default minification filter reads mipmaps; without this
  // line the texture would be incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  GLuint buffers[2] = {0, 0};
  glGenBuffers(2, buffers);
  std::vector<uint32_t> indexes(static_cast<size_t>(count) * 6);
  for (int q = 0; q < count; ++q) {
    const uint32_t v = static_cast<uint32_t>(q) * 4;
    // Two triangles share the edge from v + 1 to v + 2. Quad 2 starts at vertex 8 and gets 8, 9,
    // 10, 10, 9, 11. The indexes depend on the count alone, so one upload serves all frames.
    const uint32_t quad[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
    std::copy(quad, quad + 6, indexes.begin() + q * 6);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexes.size() * 4), indexes.data(), GL_STATIC_DRAW);
  const std::vector<float> points = ScreenPoints(count);
  // Sixteen floats a quad: four vertices of x, y, u, v. 10,000 quads make 160,000 floats, or
  // 640,000 bytes streamed each frame.
  std::vector<float> vertices(static_cast<size_t>(count) * 16);
  const float half = kMarkerBenchIcon / 2.0f;
  auto frame = [&] {
    for (int q = 0; q < count; ++q) {
      const float x = points[q * 2], y = points[q * 2 + 1];
      // The point is the middle of the quad's bottom edge, matching the bottom-centre anchor of
      // the marker icon. Point (100, 200) covers x 84 to 116 and y 168 to 200; y is stored negated
      // because the screen counts down and clip space counts up.
      const float quad[16] = {x - half, -(y - kMarkerBenchIcon),
                              0,        0,
                              x + half, -(y - kMarkerBenchIcon),
                              1,        0,
                              x - half, -y,
                              0,        1,
                              x + half, -y,
                              1,        1};
      std::copy(quad, quad + 16, vertices.begin() + q * 16);
    }
    glViewport(0, 0, kMarkerBenchSurface, kMarkerBenchSurface);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program);
    // Works with the shader's offset of (-1, 1) to map pixels to clip space: the view centre (540,
    // 960), stored as (540, -960), gives 540 x 2 / 1080 - 1 = 0 and -960 x 2 / 1920 + 1 = 0.
    glUniform2f(glGetUniformLocation(program, "u_scale"), 2.0f / kMarkerBenchWidth, 2.0f / kMarkerBenchHeight);
    // u_tex is not set anywhere; GL starts uniforms at 0 after linking, so the shader samples unit
    // 0.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    // Respecifying the whole store each frame lets the driver give out fresh memory rather than
    // wait for draws that still read the old one.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * 4), vertices.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glDrawElements(GL_TRIANGLES, count * 6, GL_UNSIGNED_INT, nullptr);
    glFlush();
  };
  frame();
  for (auto _ : state) frame();
  glFinish();
  glDeleteBuffers(2, buffers);
  glDeleteTextures(1, &texture);
  glDeleteProgram(program);
  rs->Destroy();
}

constexpr int kRepetitions = 3;
BENCHMARK(BM_Point3DMarkers)
    ->Apply([](benchmark::internal::Benchmark* b) {
      benchsmoke::Sizes(b, {100, 1000, 10000});
    })
    ->Repetitions(benchsmoke::Pick(kRepetitions, 1))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGlesQuads)
    ->Apply([](benchmark::internal::Benchmark* b) {
      benchsmoke::Sizes(b, {100, 1000, 10000});
    })
    ->Repetitions(benchsmoke::Pick(kRepetitions, 1))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

class MarkerReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const auto ours = RunsOf("BM_Point3DMarkers");
    const auto plain = RunsOf("BM_PlainGlesQuads");
    char line[240];
    for (const benchsummary::RunFigures* run : ours) {
      const benchsummary::RunFigures* reference = nullptr;
      for (const benchsummary::RunFigures* p : plain)
        if (p->args == run->args) reference = p;
      const double* calls = run->counter("gl_calls_per_frame");
      // -1 stands for no usable reference, either no plain run with these arguments or a zero
      // time, and the division is then skipped. With 0.6 ms against 0.2 ms the line shows 3.00x.
      const double ratio = reference != nullptr && reference->cpu_time > 0 ? run->cpu_time / reference->cpu_time : -1;
      snprintf(line, sizeof line,
               "point markers %s: %.3f ms a frame, %.0f GL calls a frame, plain GLES %.3f ms, ratio %.2fx\n",
               run->args.c_str(), run->cpu_time, calls != nullptr ? *calls : -1.0,
               reference != nullptr ? reference->cpu_time : -1.0, ratio);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  MarkerReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
