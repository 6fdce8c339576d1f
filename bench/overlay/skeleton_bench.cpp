// The skeleton benchmarks, on one headless ES 3 context where they need one:
//
// One skeleton item pick: the pick ray of a tap through the inverse of the
// model-view-projection matrix (one inverse, two point transforms) and the
// ray-against-box test, against the same work with glm (glm::inverse and
// glm's matrix-vector product) in the same run.
//
// The per-frame work of one skeleton model on the logic thread: the pose
// of 33 bones and the layout of 10 meshes with every pass of the plain path
// (border, the extra passes and the depth clear before them) into a layout
// parameter's queues, which then let the items go as a frame's queues do.
// The model is made here: a chain of 33 bones, each turning about z over
// its animation, and 10 bars of four rows, each row weighted to two bones,
// so that every bone of the palette skins some vertex. Created once on a
// headless ES 3 context. After the warm-up frames the program counts the
// heap allocations of the timed frames (goal: none) and prints the time
// per frame against the goal of 0.2 ms.
//
// Reading and uploading one skeleton model: the fixture converted from
// glTF with a 1024 x 1024 emissive texture (an sRGB image: its colour is
// turned linear on the CPU) given to the skeleton parser as its compressed
// file, then created on a headless ES 3 context (texture decode, the sRGB
// conversion, the buffers and the upload with the mip chain the PBR
// sampler needs), against the plain work over the same bytes in the same
// run. The file stores the texture as PNG, so the plain work is zlib's
// inflate of the file, libpng's decode of that PNG (the table alone, over a
// buffer of the texture's size, would leave out the decode that every
// reader of the file does) and a 256-entry sRGB table over the decoded
// colour bytes,
// plus the same upload by direct GL calls (glTexImage2D, glGenerateMipmap),
// timed on its own: on llvmpipe that is CPU work too, the same on both
// sides. The program prints the ratio of the two (goal: at most 2) and the
// ratio with the upload taken out of both.
//
// After the table one line per figure: the time per pick and its ratio to
// glm's, the time and allocations of a skeleton frame, the parse ratios.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <math.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "devkit/model_fixture/skeleton_model.h"
#include "model/skeleton/skeleton_anim_mesh.h"
#include "model/skeleton/skeleton_animation.h"
#include "model/skeleton/skeleton_parser.h"
#include "model/skeleton/skeleton_render_effect.h"
#include "overlay/core/overlay_picking.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/math.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::SmartPtr;

// The program's render system (null without an ES 3 context).
SmartPtr<vitrel::OGLRenderSystem>* g_rs = nullptr;

// --- pick ----------------------------------------------------------------------------

constexpr int kRepetitions = 5;
constexpr float kViewport[2] = {1080.0f, 2160.0f};
// Taps walk over the screen so that no two picks are the same.
constexpr int kTapCount = 64;

// A model placed, rotated and scaled in front of a perspective camera.
vitrel::Matrix4x4f ModelViewProjection() {
  vitrel::Matrix4x4f model = vitrel::Matrix4x4f::RotationX(1.5707963f);
  vitrel::Matrix4x4f::Multiply(model, model, vitrel::Matrix4x4f::RotationZ(0.6f));
  for (int i = 0; i < 12; ++i) model.m[i] *= 40.0f;
  vitrel::Matrix4x4f::Multiply(model, model, vitrel::Matrix4x4f::Translation(30.0, -12.0, 0.0));
  vitrel::Matrix4x4f view;
  vitrel::Matrix4x4f::LookAtRH(view, vitrel::Vector3f(0, -600, 900), vitrel::Vector3f(0, 0, 0),
                               vitrel::Vector3f(0, 0, 1));
  vitrel::Matrix4x4f projection;
  vitrel::Matrix4x4f::PerspectiveOffCenterRH(projection, -0.5f, 0.5f, -1.0f, 1.0f, 1.0f, 5000.0f);
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, model, view);
  vitrel::Matrix4x4f::Multiply(mvp, mvp, projection);
  return mvp;
}

// Taps on an 8 x 8 grid of 12-pixel steps centred where the model's box
// centre shows, so that some picks hit and some miss.
void Tap(int i, float out[2]) {
  static const float* centre = [] {
    static float c[2];
    const float p[4] = {0.0f, 0.5f, 0.0f, 1.0f};
    const vitrel::Vector4f clip = vitrel::Matrix4x4f::TransformVector4(p, ModelViewProjection());
    c[0] = (clip.x / clip.w + 1.0f) * 0.5f * kViewport[0];
    c[1] = (1.0f - clip.y / clip.w) * 0.5f * kViewport[1];
    return c;
  }();
  out[0] = centre[0] + 12.0f * static_cast<float>(i % 8 - 4);
  out[1] = centre[1] + 12.0f * static_cast<float>(i / 8 - 4);
}

void BM_SkeletonPick(benchmark::State& state) {
  const vitrel::Matrix4x4f mvp = ModelViewProjection();
  veld::PickBox box;
  box.min = vitrel::Vector3f(-1.0f, -1.0f, -0.5f);
  box.max = vitrel::Vector3f(1.0f, 2.0f, 0.5f);
  int i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    float tap[2];
    Tap(i++ % kTapCount, tap);
    const veld::PickRay ray = veld::buildPickRay(tap, kViewport, mvp);
    hits += veld::intersectRayBox(ray, box) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// The same pick written with glm.
bool GlmRayBox(const glm::vec3& origin, const glm::vec3& dir, const glm::vec3& mn, const glm::vec3& mx) {
  const glm::vec3 c = (mn + mx) * 0.5f;
  const glm::vec3 e = (mx - mn) * 0.5f;
  const glm::vec3 d = origin - c;
  for (int k = 0; k < 3; ++k) {
    if (fabsf(d[k]) > e[k] && d[k] * dir[k] >= 0.0f) return false;
  }
  const glm::vec3 w = glm::cross(dir, d);
  if (fabsf(w.x) > e.y * fabsf(dir.z) + e.z * fabsf(dir.y)) return false;
  if (fabsf(w.y) > e.x * fabsf(dir.z) + e.z * fabsf(dir.x)) return false;
  if (fabsf(w.z) > e.x * fabsf(dir.y) + e.y * fabsf(dir.x)) return false;
  return true;
}

void BM_GlmPick(benchmark::State& state) {
  const vitrel::Matrix4x4f source = ModelViewProjection();
  glm::mat4 mvp;
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) mvp[col][row] = source.m[col * 4 + row];
  }
  const glm::vec3 mn(-1.0f, -1.0f, -0.5f), mx(1.0f, 2.0f, 0.5f);
  int i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    float tap[2];
    Tap(i++ % kTapCount, tap);
    const float ndcX = static_cast<float>(2.0 * tap[0] / kViewport[0] - 1.0);
    const float ndcY = static_cast<float>(2.0 * (kViewport[1] - tap[1]) / kViewport[1] - 1.0);
    const glm::mat4 inverse = glm::inverse(mvp);
    const glm::vec4 n = inverse * glm::vec4(ndcX, ndcY, 0.0f, 1.0f);
    const glm::vec4 f = inverse * glm::vec4(ndcX, ndcY, 1.0f, 1.0f);
    const glm::vec3 origin = glm::vec3(n) / n.w;
    const glm::vec3 dir = glm::normalize(glm::vec3(f) / f.w - origin);
    hits += GlmRayBox(origin, dir, mn, mx) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_SkeletonPick)
    ->Unit(benchmark::kNanosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GlmPick)
    ->Unit(benchmark::kNanosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// --- frame ---------------------------------------------------------------------------

constexpr char kFrameName[] = "BM_SkeletonFrame";
constexpr int kBones = 33;
constexpr int kMeshes = 10;
constexpr int kRowsPerMesh = 4;
constexpr int kWarmUpFrames = 8;
constexpr int64_t kFrameMicros = 40000;
// Goals (bench/goals.tsv): at most 0.2 ms a frame, no allocations.
constexpr double kFrameGoalMs = 0.2;

double g_allocations_per_frame = -1.0;

vitrel::Matrix4x4f Raised(float y) {
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
  m.m[13] = y;
  return m;
}

// The fixture's material and clip rate with 33 bones and 10 meshes.
Skeleton::SceneInfo MakeFrameScene() {
  Skeleton::SceneInfo scene = model_fixture::MakeSkeletonFixtureScene();
  Skeleton::DataSegment& s = scene.segments[0];
  s.nodes.resize(1);
  s.nodes[0].children = {1};
  s.nodes[0].meshes.clear();
  for (int m = 0; m < kMeshes; ++m) s.nodes[0].meshes.push_back(m);
  Skeleton::DataAnimation& animation = s.animations[0];
  const Skeleton::DataAnimationChannel turn = animation.channels[0];
  animation.channels.clear();
  for (int b = 1; b <= kBones; ++b) {
    Skeleton::DataNode node;
    node.name = "bone_" + std::to_string(b);
    node.id = b;
    node.local = Raised(b > 1 ? 0.1f : 0.0f);
    if (b < kBones) node.children = {b + 1};
    node.has_offset_matrix = 1;
    node.offset_matrix = Raised(-0.1f * static_cast<float>(b - 1));
    s.nodes.push_back(node);
    Skeleton::DataAnimationChannel channel = turn;
    channel.node_name = node.name;
    channel.translation_keys[0].value = Skeleton::Vec3{0.0f, b > 1 ? 0.1f : 0.0f, 0.0f};
    animation.channels.push_back(channel);
  }
  const Skeleton::DataMesh bar = s.meshes[0];
  s.meshes.clear();
  for (int m = 0; m < kMeshes; ++m) {
    Skeleton::DataMesh mesh = bar;
    mesh.name = "bar_" + std::to_string(m);
    mesh.vertices.clear();
    for (int row = 0; row < kRowsPerMesh; ++row) {
      const int first = (m * kRowsPerMesh + row) % kBones + 1;
      const uint16_t a = static_cast<uint16_t>(first);
      const uint16_t b = static_cast<uint16_t>(first % kBones + 1);
      for (float x : {-0.5f, 0.5f}) {
        mesh.vertices.push_back(
            model_fixture::FixtureVertex(x + static_cast<float>(m), static_cast<float>(row), {a, b}, {0.5f, 0.5f}));
      }
    }
    s.meshes.push_back(mesh);
  }
  return scene;
}

struct FrameRig {
  bool Open() {
    if (g_rs == nullptr || !*g_rs) return false;
    rs = *g_rs;
    if (!framework.Init()) return false;
    framework.SetRenderSystem(rs.Get());
    const std::vector<uint8_t> bytes = model_fixture::WriteSkeletonFile(MakeFrameScene());
    mesh = vitrel::MakeSmart<Skeleton::SkeletonAnimMesh>();
    animation = vitrel::MakeSmart<Skeleton::SkeletonAnimationImpl>(0, [this] { return now; });
    animation->SetModelResource(mesh.Get());
    if (!Skeleton::SkeletonParser::ParseInflated(mesh.Get(), bytes.data(), bytes.size())) return false;
    if (!mesh->CreateWith(rs.Get())) return false;
    mesh->SetState(Skeleton::kSkeletonStateCreated);
    const float blue[4] = {0.1f, 0.2f, 0.9f, 1.0f};
    animation->SetBorder(blue, 0.05f);
    animation->SetExtraPasses(true);
    animation->SetAlpha(0.8f);
    if (animation->SetActionPlayList({{model_fixture::kSkeletonClipBend, 0}}) != Skeleton::kAnimationOk) return false;
    effect = vitrel::MakeSmart<Skeleton::SkeletonRenderEffect>();
    return true;
  }
  void Close() {
    effect.Reset();
    animation.Reset();
    mesh.Reset();
    framework.SetRenderSystem(nullptr);
    framework.Uninit();
    rs.Reset();
  }
  // One frame; the number of items laid out.
  size_t Frame(vitrel::LayoutParameter* lp) {
    now += kFrameMicros;
    animation->Update(rs.Get());
    effect->Layout(lp, rs.Get(), animation.Get());
    const size_t items = plain.Size() + blended.Size();
    plain.Clear();
    blended.Clear();
    return items;
  }

  SmartPtr<vitrel::OGLRenderSystem> rs;
  vitrel::Framework framework;
  int64_t now = 0;
  SmartPtr<Skeleton::SkeletonAnimMesh> mesh;
  SmartPtr<Skeleton::SkeletonAnimationImpl> animation;
  SmartPtr<Skeleton::SkeletonRenderEffect> effect;
  vitrel::RefQueue<vitrel::Renderer> plain;
  vitrel::RefQueue<vitrel::Renderer> blended;
};

void BM_SkeletonFrame(benchmark::State& state) {
  FrameRig rig;
  if (!rig.Open()) {
    state.SkipWithError("no ES 3 context or the model was refused");
    rig.Close();
    return;
  }
  vitrel::LayoutParameter lp(&rig.framework);
  lp.SetQueues(&rig.plain, &rig.blended);
  size_t items = 0;
  for (int i = 0; i < kWarmUpFrames; ++i) items = rig.Frame(&lp);
  const uint64_t before = benchalloc::AllocationCount();
  int64_t frames = 0;
  for (auto _ : state) {
    items = rig.Frame(&lp);
    ++frames;
  }
  const uint64_t allocations = benchalloc::AllocationCount() - before;
  g_allocations_per_frame = frames > 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : -1.0;
  state.counters["items"] = static_cast<double>(items);
  state.counters["allocations"] = g_allocations_per_frame;
  lp.SetQueues(nullptr, nullptr);
  rig.Close();
}

BENCHMARK(BM_SkeletonFrame)->Unit(benchmark::kMillisecond);

// --- parse and create -----------------------------------------------------------------

constexpr char kParseName[] = "BM_SkeletonParseAndCreate";
constexpr char kPlainName[] = "BM_InflateAndSrgbTable";
constexpr char kUploadName[] = "BM_PlainTextureUpload";
const uint32_t kTextureSide = benchsmoke::Pick(1024u, 64u);
// Goal (bench/goals.tsv): at most twice the plain work.
constexpr double kRatioGoal = 2.0;

struct ModelFile {
  std::vector<uint8_t> compressed;
  size_t inflated_size = 0;
  size_t texel_bytes = 0;
  // The emissive texture as the file stores it.
  std::string png;
};

// A smooth pattern, as a painted texture is: PNG compresses it as it would.
const ModelFile& TheFile() {
  static const ModelFile file = [] {
    ModelFile f;
    std::vector<uint8_t> texels(static_cast<size_t>(kTextureSide) * kTextureSide * 4);
    for (uint32_t y = 0; y < kTextureSide; ++y) {
      for (uint32_t x = 0; x < kTextureSide; ++x) {
        uint8_t* p = &texels[(static_cast<size_t>(y) * kTextureSide + x) * 4];
        p[0] = static_cast<uint8_t>(x * 255 / kTextureSide);
        p[1] = static_cast<uint8_t>(y * 255 / kTextureSide);
        p[2] = static_cast<uint8_t>((x + y) * 127 / kTextureSide);
        p[3] = 255;
      }
    }
    devkit::EncodePngRgba(texels.data(), kTextureSide, kTextureSide, kTextureSide * 4, devkit::PngRowOrder::kTopDown,
                          &f.png);
    Skeleton::SceneInfo scene = model_fixture::MakeSkeletonFixturePbrScene();
    Skeleton::DataImageContent& emissive = scene.segments[0].images[0].contents[2];
    emissive.bytes.assign(f.png.begin(), f.png.end());
    emissive.byte_count = static_cast<int32_t>(emissive.bytes.size());
    const std::vector<uint8_t> inflated = model_fixture::WriteSkeletonFile(scene);
    f.inflated_size = inflated.size();
    f.compressed = model_fixture::DeflateBytes(inflated);
    f.texel_bytes = texels.size();
    return f;
  }();
  return file;
}

void BM_SkeletonParseAndCreate(benchmark::State& state) {
  const ModelFile& file = TheFile();
  vitrel::RenderSystem* rs = g_rs != nullptr ? g_rs->Get() : nullptr;
  if (rs == nullptr) {
    state.SkipWithError("no ES 3 context");
    return;
  }
  for (auto _ : state) {
    auto mesh = vitrel::MakeSmart<Skeleton::SkeletonAnimMesh>();
    vitrel::ParserParameter param;
    param.resource = mesh.Get();
    param.bytes = file.compressed.data();
    param.byte_count = static_cast<int32_t>(file.compressed.size());
    Skeleton::SkeletonParser parser;
    if (parser.DoParse(&param) == nullptr || !mesh->CreateWith(rs)) {
      state.SkipWithError("the model was refused");
      return;
    }
    // The upload is asked for here; waiting for it makes it part of the
    // time, as it is on the plain side.
    glFinish();
    mesh->releaseGpuObjects();
  }
  state.counters["file_kb"] = static_cast<double>(file.compressed.size()) / 1024.0;
}

// The PNG decoded with libpng's own reader into a buffer the caller gives.
bool DecodePlainPng(const std::string& png, std::vector<uint8_t>* texels) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return false;
  image.format = PNG_FORMAT_RGBA;
  if (PNG_IMAGE_SIZE(image) != texels->size()) {
    png_image_free(&image);
    return false;
  }
  return png_image_finish_read(&image, nullptr, texels->data(), 0, nullptr) != 0;
}

// The CPU side of the plain work over the same bytes: zlib's inflate of the
// file, libpng's decode of the texture it holds (the stored PNG: its own
// inflate, checksum and filters) and the 256-entry sRGB table over the
// decoded colour bytes, into buffers made once.
void BM_InflateAndSrgbTable(benchmark::State& state) {
  const ModelFile& file = TheFile();
  std::array<uint8_t, 256> table;
  for (size_t c = 0; c < table.size(); ++c) table[c] = Skeleton::SrgbToLinear(static_cast<uint8_t>(c));
  std::vector<uint8_t> inflated(file.inflated_size);
  std::vector<uint8_t> texels(file.texel_bytes);
  for (auto _ : state) {
    uLongf size = static_cast<uLongf>(inflated.size());
    if (uncompress(inflated.data(), &size, file.compressed.data(), static_cast<uLong>(file.compressed.size())) !=
        Z_OK) {
      state.SkipWithError("inflate failed");
      return;
    }
    if (!DecodePlainPng(file.png, &texels)) {
      state.SkipWithError("libpng refused the texture");
      return;
    }
    for (size_t i = 0; i < texels.size(); i += 4) {
      texels[i] = table[texels[i]];
      texels[i + 1] = table[texels[i + 1]];
      texels[i + 2] = table[texels[i + 2]];
    }
    benchmark::DoNotOptimize(texels.data());
    benchmark::DoNotOptimize(inflated.data());
  }
}

// The GPU side of the plain work: the same texels uploaded into a new
// texture with its mip chain by direct GL calls, as Create uploads the
// emissive texture for the PBR preset's trilinear filter.
void BM_PlainTextureUpload(benchmark::State& state) {
  if (g_rs == nullptr || !*g_rs) {
    state.SkipWithError("no ES 3 context");
    return;
  }
  const ModelFile& file = TheFile();
  std::vector<uint8_t> texels(file.texel_bytes);
  if (!DecodePlainPng(file.png, &texels)) {
    state.SkipWithError("libpng refused the texture");
    return;
  }
  const GLsizei side = static_cast<GLsizei>(kTextureSide);
  for (auto _ : state) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glFinish();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
  }
}

BENCHMARK(BM_SkeletonParseAndCreate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateAndSrgbTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextureUpload)->Unit(benchmark::kMillisecond);

class SkeletonBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    PrintPick(out);
    PrintFrame(out);
    PrintParse(out);
  }

 private:
  void PrintPick(std::ostream& out) const {
    const benchsummary::RunFigures* ours = Find("BM_SkeletonPick", "");
    const benchsummary::RunFigures* glm = Find("BM_GlmPick", "");
    if (ours == nullptr || glm == nullptr || glm->cpu_time <= 0) return;
    const double* oursHits = ours->counter("hit_share");
    const double* glmHits = glm->counter("hit_share");
    char line[240];
    snprintf(line, sizeof line,
             "skeleton pick: %.1f ns per pick, glm::inverse %.1f ns, ratio %.2f (hit share %.3f, glm %.3f)\n",
             ours->cpu_time, glm->cpu_time, ours->cpu_time / glm->cpu_time, oursHits != nullptr ? *oursHits : 0.0,
             glmHits != nullptr ? *glmHits : 0.0);
    out << line;
  }
  void PrintFrame(std::ostream& out) const {
    const benchsummary::RunFigures* frame = Find(kFrameName, "");
    if (frame == nullptr) {
      out << "skeleton frame, 33 bones, 10 meshes: not measured\n";
      return;
    }
    out << "skeleton frame, 33 bones, 10 meshes: " << frame->real_time << " ms a frame, " << g_allocations_per_frame
        << " allocations (goal <= " << kFrameGoalMs << " ms, 0 allocations: "
        << (frame->real_time <= kFrameGoalMs && g_allocations_per_frame == 0.0 ? "met" : "NOT MET") << ")\n";
  }
  void PrintParse(std::ostream& out) const {
    const benchsummary::RunFigures* parse = Find(kParseName, "");
    const benchsummary::RunFigures* plain = Find(kPlainName, "");
    const benchsummary::RunFigures* upload = Find(kUploadName, "");
    if (parse == nullptr || plain == nullptr || upload == nullptr || plain->real_time <= 0.0) {
      out << "skeleton parse and create: not measured\n";
      return;
    }
    const double same_work = plain->real_time + upload->real_time;
    const double ratio = parse->real_time / same_work;
    out << "skeleton parse and create, " << kTextureSide << " x " << kTextureSide << " texture: " << parse->real_time
        << " ms, the plain work over the same bytes " << same_work << " ms (inflate, libpng and sRGB table "
        << plain->real_time << " ms, GL upload with mip chain " << upload->real_time << " ms), ratio " << ratio
        << " (goal <= " << kRatioGoal << ": " << (ratio <= kRatioGoal ? "met" : "NOT MET") << ")\n";
    // The upload's share taken out of both sides (it is the same GL work).
    out << "skeleton parse and create less the upload: " << parse->real_time - upload->real_time << " ms against "
        << plain->real_time << " ms, " << (parse->real_time - upload->real_time) / plain->real_time << " x\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  devkit::HeadlessEgl egl;
  SmartPtr<vitrel::OGLRenderSystem> rs;
  if (vitrel::gl_test::OpenGles3RenderSystem(&egl, 64, &rs)) {
    rs->GetRenderManager()->AddTechniqueLibrary(vitrel::MakeSmart<vitrel::BuiltinTechniqueLibrary>().Get());
    rs->GetRenderManager()->AddTechniqueLibrary(
        SmartPtr<vitrel::TechniqueLibrary>::Adopt(vitrel::CreateRendererTechniqueLibrary()).Get());
    g_rs = &rs;
  }
  SkeletonBenchReporter reporter;
  const int result = benchsummary::RunBenchmarks(argc, argv, reporter);
  g_rs = nullptr;
  if (rs) rs->Destroy();
  return result;
}
