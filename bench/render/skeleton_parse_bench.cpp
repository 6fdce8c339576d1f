// Reading and uploading one skeleton model: the fixture converted from
// glTF with a 1024 x 1024 emissive texture (an sRGB image: its colour is
// turned linear on the CPU) given to the skeleton parser as its compressed
// file, then created on a headless ES 3 context (texture decode, the sRGB
// conversion, the buffers and the upload), against the plain work over the
// same bytes in the same run: zlib's inflate of the file and a 256-entry
// sRGB table over the texture's colour bytes. The program prints the ratio
// of the two (goal: at most 2).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "devkit/model_fixture/skeleton_model.h"
#include "model/skeleton/skeleton_anim_mesh.h"
#include "model/skeleton/skeleton_animation.h"
#include "model/skeleton/skeleton_parser.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/gles/tests/gles3_test_context.h"

namespace {

using vitrel::SmartPtr;

constexpr char kParseName[] = "BM_SkeletonParseAndCreate";
constexpr char kPlainName[] = "BM_InflateAndSrgbTable";
const uint32_t kTextureSide = benchsmoke::Pick(1024u, 64u);
// Goal (bench/goals.tsv): at most twice the plain work.
constexpr double kRatioGoal = 2.0;

struct ModelFile {
  std::vector<uint8_t> compressed;
  size_t inflated_size = 0;
  size_t texel_bytes = 0;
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
    std::string png;
    devkit::EncodePngRgba(texels.data(), kTextureSide, kTextureSide, kTextureSide * 4, devkit::PngRowOrder::kTopDown,
                          &png);
    Skeleton::SceneInfo scene = model_fixture::MakeSkeletonFixturePbrScene();
    Skeleton::DataImageContent& emissive = scene.segments[0].images[0].contents[2];
    emissive.bytes.assign(png.begin(), png.end());
    emissive.byte_count = static_cast<int32_t>(emissive.bytes.size());
    const std::vector<uint8_t> inflated = model_fixture::WriteSkeletonFile(scene);
    f.inflated_size = inflated.size();
    f.compressed = model_fixture::DeflateBytes(inflated);
    f.texel_bytes = texels.size();
    return f;
  }();
  return file;
}

SmartPtr<vitrel::OGLRenderSystem>* g_rs = nullptr;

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
    mesh->releaseGpuObjects();
  }
  state.counters["file_kb"] = static_cast<double>(file.compressed.size()) / 1024.0;
}

void BM_InflateAndSrgbTable(benchmark::State& state) {
  const ModelFile& file = TheFile();
  std::array<uint8_t, 256> table;
  for (size_t c = 0; c < table.size(); ++c) table[c] = Skeleton::SrgbToLinear(static_cast<uint8_t>(c));
  std::vector<uint8_t> inflated(file.inflated_size);
  std::vector<uint8_t> texels(file.texel_bytes, 128);
  for (auto _ : state) {
    uLongf size = static_cast<uLongf>(inflated.size());
    if (uncompress(inflated.data(), &size, file.compressed.data(), static_cast<uLong>(file.compressed.size())) !=
        Z_OK) {
      state.SkipWithError("inflate failed");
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

BENCHMARK(BM_SkeletonParseAndCreate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateAndSrgbTable)->Unit(benchmark::kMillisecond);

class ParseBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* parse = Find(kParseName, "");
    const benchsummary::RunFigures* plain = Find(kPlainName, "");
    if (parse == nullptr || plain == nullptr || plain->real_time <= 0.0) {
      out << "skeleton parse and create: not measured\n";
      return;
    }
    const double ratio = parse->real_time / plain->real_time;
    out << "skeleton parse and create, " << kTextureSide << " x " << kTextureSide << " texture: " << parse->real_time
        << " ms, inflate and sRGB table " << plain->real_time << " ms, ratio " << ratio << " (goal <= " << kRatioGoal
        << ": " << (ratio <= kRatioGoal ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  devkit::HeadlessEgl egl;
  SmartPtr<vitrel::OGLRenderSystem> rs;
  if (vitrel::gl_test::OpenGles3RenderSystem(&egl, 64, &rs)) {
    g_rs = &rs;
  }
  ParseBenchReporter reporter;
  const int result = benchsummary::RunBenchmarks(argc, argv, reporter);
  if (rs) rs->Destroy();
  g_rs = nullptr;
  return result;
}
