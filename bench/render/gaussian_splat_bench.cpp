// The Gaussian splat technique on Mesa (llvmpipe):
//   BM_GaussianSplatFrame      one frame of 100,000 synthetic splats into a
//                              1080 x 1920 RGBA8 target: clear, one indexed
//                              draw of the sorted quads with the pass's
//                              blending (source alpha, one minus source
//                              alpha), glFinish. Time per iteration = frame
//                              time; counters: splats, mean quad area and
//                              mean major half-axis in pixels.
//   BM_GaussianSplatSortedFrame  the same frame with the drawing order
//                              made in it: the depth keys of the records
//                              under the frame's view (alternating between
//                              two views 4 degrees apart about the cloud's
//                              centre), the depth sort, the quads written
//                              and uploaded, then the frame as above. Each
//                              iteration also draws the frame again without
//                              the sort (same view, same buffer), timed
//                              apart, so that the two are compared frame by
//                              frame on a machine whose load drifts. Time
//                              = the sorted frame; counters: alone_ms (the
//                              frame without the sort), sort_ms (keys and
//                              sort) and upload_ms (quads and upload).
//   BM_GaussianSplatColdBuild  the technique built on a fresh render system
//                              (new context, no shader cache): the time of
//                              FindTechnique (GLSL compile and link at
//                              level 3); counter first_draw_ms: the first
//                              draw after it with glFinish (llvmpipe
//                              generates the stage code at first use).
// The cloud: splats in a box 2 x 3.4 x 3 world units seen by a 60-degree
// camera from 3 to 6 units away (nearly all in view), centres relative to a 10 x 10 grid of tile
// origins, anisotropic Gaussians with scales log-uniform in 0.002 .. 0.02
// units and random rotations, random 4-bit colours with alpha nibbles 4-15,
// sorted far to near by the depth sort. Mesa's shader cache is off unless
// the environment sets MESA_SHADER_CACHE_DISABLE. The summary line gives the
// sorted frame against the frame alone.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "render/base/ref_counted.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "techniques/effects/splat_depth_sort.h"
#include "techniques/effects/tests/splat_record_support.h"
#include "techniques/renderer_technique_library.h"

namespace {

// The smoke run (bench_smoke.h): a small surface and cloud.
const int kSplatWidth = benchsmoke::Pick(1080, benchsmoke::kSmokeSide);
const int kSplatHeight = benchsmoke::Pick(1920, benchsmoke::kSmokeSide);
const int kSplats = benchsmoke::Pick(100000, 5000);
constexpr int kDataWidth = 2048;  // texels a row of the data texture
constexpr int kTileGrid = 10;
constexpr float kTileW = 0.2f, kTileH = 0.34f;  // the box's 2 x 3.4 units in tiles
constexpr float kCloudCentreZ = -4.5f;
constexpr float kSortedFrameTurn = 4.0f * 3.14159265f / 180.0f;  // between the sorted frame's two views
const float kIdentityView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// --- the cloud ----------------------------------------------------------------------

using vitrel::splat_test::HalfPair;
using vitrel::splat_test::ToHalf;

struct Camera {
  float projection[16];
  float focal;  // pixels (x and y)
};

// A right-handed perspective camera at the origin looking down -z.
Camera MakeCamera() {
  const float fovy = 60.0f * 3.14159265f / 180.0f;
  const float aspect = static_cast<float>(kSplatWidth) / kSplatHeight;
  const float t = tanf(fovy / 2), n = 0.5f, f = 20.0f;
  Camera c = {};
  c.projection[0] = 1.0f / (aspect * t);
  c.projection[5] = 1.0f / t;
  c.projection[10] = -(f + n) / (f - n);
  c.projection[11] = -1.0f;
  c.projection[14] = -2.0f * f * n / (f - n);
  c.focal = kSplatHeight / 2.0f / t;
  return c;
}

struct Cloud {
  std::vector<uint32_t> words;  // the data texture, kDataWidth texels a row
  int data_height = 0;
  std::vector<float> origins;     // the tile-origin block (1000 vec4)
  std::vector<float> vertices;    // position (2) and key (1) per vertex
  std::vector<uint32_t> indices;  // two triangles per splat
  double mean_quad_px = 0;        // (2 x 2 sqrt(2 l1)) x (2 x 2 sqrt(2 l2))
  double mean_major_px = 0;       // sqrt(2 l1)
  bool sorted = false;            // the depth sort took the cloud
};

// The view turned by `angle` about the y axis through the cloud's centre
// (column-major): T(centre) R(angle) T(-centre).
void TurnedView(float angle, float view[16]) {
  const float c = cosf(angle), s = sinf(angle);
  const float turned[16] = {
      c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, -s * kCloudCentreZ, 0, kCloudCentreZ - c * kCloudCentreZ, 1};
  memcpy(view, turned, sizeof turned);
}

Cloud MakeCloud(const Camera& camera) {
  Cloud cloud;
  std::mt19937 rng(20261228u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  cloud.origins.assign(1000 * 4, 0.0f);
  for (int t = 0; t < kTileGrid * kTileGrid; ++t) {
    const int col = t % kTileGrid, row = t / kTileGrid;
    cloud.origins[static_cast<size_t>(t / 2 * 4 + (t % 2) * 2)] = -1.0f + (col + 0.5f) * kTileW;
    cloud.origins[static_cast<size_t>(t / 2 * 4 + (t % 2) * 2 + 1)] = -1.7f + (row + 0.5f) * kTileH;
  }
  double quad = 0, major = 0;
  for (int i = 0; i < kSplats; ++i) {
    const int col = static_cast<int>(unit(rng) * kTileGrid) % kTileGrid;
    const int row = static_cast<int>(unit(rng) * kTileGrid) % kTileGrid;
    const float x = (unit(rng) - 0.5f) * kTileW, y = (unit(rng) - 0.5f) * kTileH;
    const float z = -3.0f - 3.0f * unit(rng);
    // Sigma = R S S R^T with scales log-uniform and R from a random unit
    // quaternion.
    float s[3];
    for (float& v : s) v = 0.002f * powf(10.0f, unit(rng));
    float q[4];
    float norm = 0;
    for (float& v : q) {
      v = unit(rng) * 2 - 1;
      norm += v * v;
    }
    norm = sqrtf(std::max(norm, 1e-6f));
    for (float& v : q) v /= norm;
    const float w = q[0], a = q[1], b = q[2], c = q[3];
    const float R[3][3] = {{1 - 2 * (b * b + c * c), 2 * (a * b - w * c), 2 * (a * c + w * b)},
                           {2 * (a * b + w * c), 1 - 2 * (a * a + c * c), 2 * (b * c - w * a)},
                           {2 * (a * c - w * b), 2 * (b * c + w * a), 1 - 2 * (a * a + b * b)}};
    float V[3][3];
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) {
        V[r][k] = 0;
        for (int m = 0; m < 3; ++m) V[r][k] += R[r][m] * s[m] * s[m] * R[k][m];
      }
    }
    const uint32_t colour = static_cast<uint32_t>(rng() & 0xFFFu) | ((4u + rng() % 12u) << 12);
    cloud.words.push_back(HalfPair(x, y));
    cloud.words.push_back(static_cast<uint32_t>(ToHalf(z)) | (colour << 16));
    cloud.words.push_back(static_cast<uint32_t>(col | (row << 7)));
    cloud.words.push_back(HalfPair(V[0][0], V[0][1]));
    cloud.words.push_back(HalfPair(V[0][2], V[1][1]));
    cloud.words.push_back(HalfPair(V[1][2], V[2][2]));
    // The screen footprint, for the counters (view = identity).
    const size_t t = static_cast<size_t>(row * kTileGrid + col);
    const float ex = x + cloud.origins[t / 2 * 4 + (t % 2) * 2];
    const float ey = y + cloud.origins[t / 2 * 4 + (t % 2) * 2 + 1];
    const double f = camera.focal;
    const double J[2][3] = {{f / z, 0, -f * ex / (z * z)}, {0, f / z, -f * ey / (z * z)}};
    double S[2][2] = {{0, 0}, {0, 0}};
    for (int r = 0; r < 2; ++r) {
      for (int k = 0; k < 2; ++k) {
        for (int m = 0; m < 3; ++m) {
          for (int l = 0; l < 3; ++l) S[r][k] += J[r][m] * V[m][l] * J[k][l];
        }
      }
    }
    const double mid = (S[0][0] + S[1][1]) / 2, rad = hypot((S[0][0] - S[1][1]) / 2, S[0][1]);
    const double l1 = mid + rad, l2 = std::max(mid - rad, 0.1);
    quad += 16 * sqrt(2 * l1) * sqrt(2 * l2);
    major += sqrt(2 * l1);
  }
  cloud.mean_quad_px = quad / kSplats;
  cloud.mean_major_px = major / kSplats;

  const int texels = (kSplats * 6 + 3) / 4;
  cloud.data_height = (texels + kDataWidth - 1) / kDataWidth;
  cloud.words.resize(static_cast<size_t>(kDataWidth) * cloud.data_height * 4, 0u);

  // Far to near: the buffer's order is the drawing order.
  std::vector<uint32_t> order(kSplats);
  std::iota(order.begin(), order.end(), 0u);
  vitrel::SplatDepthSorter sorter;
  cloud.vertices.resize(static_cast<size_t>(kSplats) * vitrel::kSplatQuadFloats);
  cloud.indices.resize(static_cast<size_t>(kSplats) * vitrel::kSplatQuadIndices);
  cloud.sorted = sorter.KeysFromRecords(cloud.words.data(), cloud.words.size(), kSplats, cloud.origins.data(),
                                        cloud.origins.size(), kTileGrid, kIdentityView) &&
                 sorter.SortOrder(order.data(), kSplats) &&
                 vitrel::WriteSplatQuads(order.data(), kSplats, cloud.vertices.data(), cloud.vertices.size()) &&
                 vitrel::WriteSplatQuadIndices(kSplats, cloud.indices.data(), cloud.indices.size());
  return cloud;
}

// --- GL -----------------------------------------------------------------------------

// A render system with the renderer library on a new context.
struct SplatContext {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;

  bool Open() {
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl, 8, &rs)) return false;
    vitrel::TechniqueLibrary* library = vitrel::CreateRendererTechniqueLibrary();
    const bool added = rs->GetRenderManager()->AddTechniqueLibrary(library);
    library->Release();
    return added;
  }
  // The linked program of the technique, built on first use; 0 when none.
  GLuint Program() {
    vitrel::Technique* technique =
        rs->GetRenderManager()->FindTechnique(vitrel::renderer_tech::TECH_GAUSSIAN_RADIX_TEXTURE_16);
    if (technique == nullptr || technique->GetPass(0) == nullptr) return 0;
    vitrel::ShaderProgram* program = technique->GetPass(0)->GetProgram();
    return program != nullptr ? static_cast<vitrel::OGLShaderProgram*>(program)->GetProgramName() : 0;
  }
  void Close() {
    if (rs) rs->Destroy();
    rs.Reset();
  }
};

// The GL objects of one frame: target, data texture, origins, buffers.
class SplatScene {
 public:
  bool Init(GLuint program, const Cloud& cloud, const Camera& camera) {
    program_ = program;
    glGenTextures(1, &target_);
    glBindTexture(GL_TEXTURE_2D, target_);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSplatWidth, kSplatHeight);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;

    glGenTextures(1, &data_);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, data_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kDataWidth, cloud.data_height, 0, GL_RGBA, GL_FLOAT, cloud.words.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glActiveTexture(GL_TEXTURE0);

    glGenBuffers(1, &origins_);
    glBindBuffer(GL_UNIFORM_BUFFER, origins_);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(cloud.origins.size() * sizeof(float)), cloud.origins.data(),
                 GL_STATIC_DRAW);
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vertices_);
    glBindBuffer(GL_ARRAY_BUFFER, vertices_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cloud.vertices.size() * sizeof(float)), cloud.vertices.data(),
                 GL_DYNAMIC_DRAW);
    glGenBuffers(1, &indices_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(cloud.indices.size() * sizeof(uint32_t)),
                 cloud.indices.data(), GL_STATIC_DRAW);
    index_count_ = static_cast<GLsizei>(cloud.indices.size());
    const GLint position = glGetAttribLocation(program_, "position");
    const GLint key = glGetAttribLocation(program_, "key");
    if (position < 0 || key < 0) return false;
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, 12, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(key));
    glVertexAttribPointer(static_cast<GLuint>(key), 1, GL_FLOAT, GL_FALSE, 12, reinterpret_cast<const void*>(8));

    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "cov1"), 1);
    glUniform2f(glGetUniformLocation(program_, "dimensions"), kDataWidth, static_cast<float>(cloud.data_height));
    glUniformMatrix4fv(glGetUniformLocation(program_, "projection"), 1, GL_FALSE, camera.projection);
    glUniformMatrix4fv(glGetUniformLocation(program_, "view"), 1, GL_FALSE, kIdentityView);
    glUniform2f(glGetUniformLocation(program_, "focal"), camera.focal, camera.focal);
    glUniform2f(glGetUniformLocation(program_, "viewport"), kSplatWidth, kSplatHeight);
    glUniform1i(glGetUniformLocation(program_, "real_count"), kSplats);
    glUniform1i(glGetUniformLocation(program_, "flags"), 255);
    glUniform4f(glGetUniformLocation(program_, "grow_center_distance"), 0, 0, 0, 0);
    glUniform1i(glGetUniformLocation(program_, "rect_width"), kTileGrid);
    glUniform4f(glGetUniformLocation(program_, "scale_adaptive_ratios"), 1, 1, 1, 1);
    const GLuint block = glGetUniformBlockIndex(program_, "TileOriginBlock");
    if (block == GL_INVALID_INDEX) return false;
    glUniformBlockBinding(program_, block, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, origins_);
    return glGetError() == GL_NO_ERROR;
  }

  // New quads for the vertex buffer and the view they were sorted under.
  void Upload(const std::vector<float>& vertices, const float* view) {
    glBindBuffer(GL_ARRAY_BUFFER, vertices_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data());
    glUseProgram(program_);
    glUniformMatrix4fv(glGetUniformLocation(program_, "view"), 1, GL_FALSE, view);
  }

  void Frame() {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, kSplatWidth, kSplatHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program_);
    glBindVertexArray(vao_);
    glDrawElements(GL_TRIANGLES, index_count_, GL_UNSIGNED_INT, nullptr);
    glFinish();
  }

  // The share of target pixels the last frame touched (alpha above 0).
  double Coverage() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kSplatWidth) * kSplatHeight * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glReadPixels(0, 0, kSplatWidth, kSplatHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t touched = 0;
    for (size_t i = 3; i < pixels.size(); i += 4) touched += pixels[i] != 0 ? 1 : 0;
    return static_cast<double>(touched) / (static_cast<double>(kSplatWidth) * kSplatHeight);
  }

  void Destroy() {
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao_);
    glDeleteBuffers(1, &vertices_);
    glDeleteBuffers(1, &indices_);
    glDeleteBuffers(1, &origins_);
    glDeleteTextures(1, &data_);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &target_);
  }

 private:
  GLuint program_ = 0;
  GLuint target_ = 0, fbo_ = 0, data_ = 0, origins_ = 0, vao_ = 0, vertices_ = 0, indices_ = 0;
  GLsizei index_count_ = 0;
};

double MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The context, the technique's program, the cloud and its scene for a frame
// benchmark; false (the state skipped, everything released) when one is
// missing.
struct FrameSetup {
  SplatContext context;
  Cloud cloud;
  SplatScene scene;

  bool Open(benchmark::State& state) {
    if (!context.Open()) {
      state.SkipWithError("no OpenGL ES 3 context");
      return false;
    }
    const GLuint program = context.Program();
    if (program == 0) {
      state.SkipWithError("the splat technique has no program");
      context.Close();
      return false;
    }
    const Camera camera = MakeCamera();
    cloud = MakeCloud(camera);
    if (!cloud.sorted || !scene.Init(program, cloud, camera)) {
      state.SkipWithError("scene set-up failed");
      Close();
      return false;
    }
    scene.Frame();  // first frame: the stage code generated
    return true;
  }
  void Close() {
    scene.Destroy();
    context.Close();
  }
};

void BM_GaussianSplatFrame(benchmark::State& state) {
  FrameSetup setup;
  if (!setup.Open(state)) return;
  const double coverage = setup.scene.Coverage();
  for (auto _ : state) setup.scene.Frame();
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error in the frame");
  state.counters["splats"] = kSplats;
  state.counters["mean_quad_px"] = setup.cloud.mean_quad_px;
  state.counters["mean_major_px"] = setup.cloud.mean_major_px;
  state.counters["coverage"] = coverage;
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  setup.Close();
}

void BM_GaussianSplatSortedFrame(benchmark::State& state) {
  FrameSetup setup;
  if (!setup.Open(state)) return;
  const Cloud& cloud = setup.cloud;
  float views[2][16];
  TurnedView(-kSortedFrameTurn / 2, views[0]);
  TurnedView(kSortedFrameTurn / 2, views[1]);
  vitrel::SplatDepthSorter sorter;
  std::vector<uint32_t> order(kSplats);
  std::iota(order.begin(), order.end(), 0u);
  std::vector<float> vertices(cloud.vertices.size());
  sorter.Reserve(kSplats);
  double sort_ms = 0, upload_ms = 0, alone_ms = 0;
  int64_t frame = 0;
  bool sorted = true;
  // The plain frame (the buffer and view of the last sorted one) goes
  // second in even iterations and first in odd ones, so that neither gains
  // from the other's warm caches.
  const auto draw_alone = [&setup, &alone_ms] {
    const auto at = std::chrono::steady_clock::now();
    setup.scene.Frame();
    alone_ms += MillisSince(at);
  };
  for (auto _ : state) {
    const bool alone_first = (frame & 1) != 0;
    const float* view = views[frame++ & 1];
    if (alone_first) draw_alone();
    const auto start = std::chrono::steady_clock::now();
    sorted = sorted &&
             sorter.KeysFromRecords(cloud.words.data(), cloud.words.size(), kSplats, cloud.origins.data(),
                                    cloud.origins.size(), kTileGrid, view) &&
             sorter.SortOrder(order.data(), kSplats);
    const auto sorted_at = std::chrono::steady_clock::now();
    sort_ms += std::chrono::duration<double, std::milli>(sorted_at - start).count();
    sorted = sorted && vitrel::WriteSplatQuads(order.data(), kSplats, vertices.data(), vertices.size());
    setup.scene.Upload(vertices, view);
    upload_ms += MillisSince(sorted_at);
    setup.scene.Frame();
    state.SetIterationTime(MillisSince(start) / 1000.0);
    if (!alone_first) draw_alone();
  }
  if (!sorted) state.SkipWithError("the depth sort refused the cloud");
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error in the frame");
  const double frames = static_cast<double>(std::max<int64_t>(frame, 1));
  state.counters["sort_ms"] = sort_ms / frames;
  state.counters["upload_ms"] = upload_ms / frames;
  state.counters["alone_ms"] = alone_ms / frames;
  setup.Close();
}

void BM_GaussianSplatColdBuild(benchmark::State& state) {
  double first_draw = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    SplatContext context;
    if (!context.Open()) {
      state.SkipWithError("no OpenGL ES 3 context");
      return;
    }
    auto start = std::chrono::steady_clock::now();
    const GLuint program = context.Program();
    state.SetIterationTime(MillisSince(start) / 1000.0);
    if (program == 0) {
      state.SkipWithError("the splat technique has no program");
      context.Close();
      return;
    }
    // One splat quad, drawn once.
    static const float kVertices[] = {-2, -2, 0, 2, -2, 0, -2, 2, 0, 2, 2, 0};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof kVertices, kVertices, GL_STATIC_DRAW);
    glUseProgram(program);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 12, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, 12, reinterpret_cast<const void*>(8));
    start = std::chrono::steady_clock::now();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    first_draw += MillisSince(start);
    ++runs;
    glDeleteBuffers(1, &buffer);
    context.Close();
  }
  if (runs > 0) state.counters["first_draw_ms"] = first_draw / static_cast<double>(runs);
}

BENCHMARK(BM_GaussianSplatFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianSplatSortedFrame)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_GaussianSplatColdBuild)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(benchsmoke::Pick(10, 1));

class SplatFrameReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* sorted = Find("BM_GaussianSplatSortedFrame");
    if (sorted == nullptr) return;
    const double* alone_ms = sorted->counter("alone_ms");
    const double* sort_ms = sorted->counter("sort_ms");
    const double* upload_ms = sorted->counter("upload_ms");
    if (alone_ms == nullptr || sort_ms == nullptr || upload_ms == nullptr || *alone_ms <= 0) return;
    char line[256];
    snprintf(line, sizeof line,
             "splat frame: %.1f ms alone, %.1f ms with the depth sort (keys and sort %.2f ms, quads and upload "
             "%.2f ms), ratio %.3f\n",
             *alone_ms, sorted->real_time, *sort_ms, *upload_ms, sorted->real_time / *alone_ms);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A cold build compiles: no shader cache unless asked for.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  SplatFrameReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
