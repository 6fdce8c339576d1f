// Frames of the Lottie shapes fixture with 1, 10 and 50 animations on a
// headless OpenGL ES 3 context (256 x 256, Mesa's llvmpipe here): the
// logic-thread record pass (every animation updated to the frame's
// progress; the players keep what a frame recorded, so the animations are
// loaded again, untimed, whenever the frames start over: every timed frame
// is recorded for the first time), the render pass (every animation drawn, then glFinish) with
// its draw calls counted in an untimed frame, each with the engine's
// logger on (the default sink) and off (a sink that drops the lines); and
// librlottie rendering the same frames at the same size in the same run (in
// software, into one ARGB buffer per animation). A last benchmark times
// preRender of the fixture's frames and reports the resident memory it
// holds (heap bytes in use with the player against before it). After the table, lines give the record time per frame
// for 10 animations next to its goal.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <malloc.h>
#include <rlottie_capi.h>
#include <stdio.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "lottie/lottie_animation_impl.h"
#include "lottie/lottie_render_param.h"
#include "render/base/engine_types.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles3_test_context.h"

namespace {

constexpr int kSide = 256;
constexpr int kPreRenderFrames = 120;

std::string Fixture(const char* name) {
  std::ifstream in(std::string(LOTTIE_FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string& ShapesText() {
  static const std::string text = Fixture("shapes.json");
  return text;
}

std::unique_ptr<orvo::lottie::LottieAnimationImpl> LoadShapes() {
  cJSON* document = cJSON_Parse(ShapesText().c_str());
  auto player = std::make_unique<orvo::lottie::LottieAnimationImpl>();
  player->setClock([] { return int64_t{1000}; });
  const bool loaded = document != nullptr && player->loadComposition(document);
  cJSON_Delete(document);
  if (!loaded) return nullptr;
  player->getState().repeatCount = orvo::lottie::kLottieRepeatForever;
  return player;
}

// Drops every line (the logger "off").
class SilentLogger : public vitrel::EngineLogger {
 public:
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char*, ...) override {}
};

class LoggerScope {
 public:
  explicit LoggerScope(bool on) : m_previous(vitrel::GetLogger()) {
    if (!on) vitrel::SetLogger(&m_silent);
  }
  ~LoggerScope() { vitrel::SetLogger(m_previous); }

 private:
  SilentLogger m_silent;
  vitrel::EngineLogger* m_previous;
};

struct Context {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  bool open = false;
  Context() {
    open = vitrel::gl_test::OpenGles3RenderSystem(&egl, kSide, &rs);
    if (open) {
      vitrel::Viewport viewport;
      viewport.width = kSide;
      viewport.height = kSide;
      rs->SetViewport(viewport);
    }
  }
  orvo::lottie::LottieRenderParam Params() const {
    orvo::lottie::LottieRenderParam params;
    params.renderSystem = rs.Get();
    params.viewportWidth = static_cast<float>(kSide);
    params.viewportHeight = static_cast<float>(kSide);
    params.wideIndexes = true;
    return params;
  }
};

Context& SharedContext() {
  static Context context;
  return context;
}

struct Animations {
  std::vector<std::unique_ptr<orvo::lottie::LottieAnimationImpl>> players;
  orvo::lottie::LottieState placement;
  int32_t start = 0, end = 0, frame = 0;

  bool Load(int count) {
    for (int i = 0; i < count; ++i) {
      players.push_back(LoadShapes());
      if (!players.back()) return false;
    }
    start = players[0]->getStartFrame();
    end = players[0]->getEndFrame();
    const float side = static_cast<float>(std::max(players[0]->getWidth(), players[0]->getHeight()));
    placement.scale = side > 0.0f ? static_cast<float>(kSide) / side : 1.0f;
    return true;
  }
  // Whether the next frame starts the animation over.
  bool Wraps() const { return frame >= end; }
  float NextProgress() {
    frame = frame >= end ? start : frame + 1;
    return end > start ? static_cast<float>(frame - start) / static_cast<float>(end - start) : 0.0f;
  }
  void Record(const orvo::lottie::LottieRenderParam& params) {
    const float progress = NextProgress();
    for (auto& player : players) player->update(&params, 1000, progress);
  }
  void Draw(const orvo::lottie::LottieRenderParam& params) {
    for (auto& player : players) player->draw(&params, placement);
    glFinish();
  }
};

void BM_LottieRecord(benchmark::State& state) {
  Context& context = SharedContext();
  Animations animations;
  if (!context.open || !animations.Load(static_cast<int>(state.range(0)))) {
    state.SkipWithError("no ES 3 context or fixture");
    return;
  }
  LoggerScope logger(state.range(1) != 0);
  const orvo::lottie::LottieRenderParam params = context.Params();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (animations.Wraps()) {
      state.PauseTiming();
      animations.players.clear();
      animations.Load(count);
      animations.frame = animations.end;
      state.ResumeTiming();
    }
    animations.Record(params);
  }
}
BENCHMARK(BM_LottieRecord)
    ->ArgsProduct({{1, 10, 50}, {0, 1}})
    ->ArgNames({"animations", "logger"})
    ->Unit(benchmark::kMillisecond);

void BM_LottieRender(benchmark::State& state) {
  Context& context = SharedContext();
  Animations animations;
  if (!context.open || !animations.Load(static_cast<int>(state.range(0)))) {
    state.SkipWithError("no ES 3 context or fixture");
    return;
  }
  LoggerScope logger(state.range(1) != 0);
  const orvo::lottie::LottieRenderParam params = context.Params();
  animations.Record(params);
  animations.Draw(params);  // first frame: programs and textures made
  const vitrel::draw_test::DrawCounts counts = vitrel::draw_test::CountCalls([&] { animations.Draw(params); });
  for (auto _ : state) {
    state.PauseTiming();
    animations.Record(params);
    state.ResumeTiming();
    animations.Draw(params);
  }
  state.counters["draw_calls"] = counts.draw_arrays + counts.draw_elements;
  state.counters["gl_calls"] = counts.Total();
}
BENCHMARK(BM_LottieRender)
    ->ArgsProduct({{1, 10, 50}, {0, 1}})
    ->ArgNames({"animations", "logger"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RlottieRender(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<Lottie_Animation*> animations;
  for (int i = 0; i < count; ++i) {
    animations.push_back(lottie_animation_from_data(ShapesText().c_str(), ("shapes" + std::to_string(i)).c_str(), ""));
    if (animations.back() == nullptr) {
      state.SkipWithError("librlottie refused the fixture");
      return;
    }
  }
  const size_t frames = lottie_animation_get_totalframe(animations[0]);
  std::vector<uint32_t> argb(static_cast<size_t>(kSide) * kSide * static_cast<size_t>(count));
  size_t frame = 0;
  for (auto _ : state) {
    frame = frames > 0 ? (frame + 1) % frames : 0;
    for (int i = 0; i < count; ++i) {
      lottie_animation_render(animations[static_cast<size_t>(i)], frame,
                              argb.data() + static_cast<size_t>(i) * kSide * kSide, kSide, kSide, kSide * 4);
    }
    benchmark::DoNotOptimize(argb.data());
  }
  for (Lottie_Animation* animation : animations) lottie_animation_destroy(animation);
}
BENCHMARK(BM_RlottieRender)->Arg(1)->Arg(10)->Arg(50)->ArgName("animations")->Unit(benchmark::kMillisecond);

// Heap bytes in use.
size_t HeapBytes() { return mallinfo2().uordblks; }

void BM_LottiePreRender(benchmark::State& state) {
  Context& context = SharedContext();
  if (!context.open) {
    state.SkipWithError("no ES 3 context");
    return;
  }
  const orvo::lottie::LottieRenderParam params = context.Params();
  double added = 0.0;
  int32_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<orvo::lottie::LottieAnimationImpl> player = LoadShapes();
    if (!player) {
      state.SkipWithError("no fixture");
      return;
    }
    // The range of 120 frames (the fixture's own when shorter).
    player->getState().minFrame = player->getStartFrame();
    player->getState().maxFrame = std::min(player->getEndFrame(), player->getStartFrame() + kPreRenderFrames - 1);
    frames = player->getState().maxFrame - player->getState().minFrame + 1;
    const size_t before = HeapBytes();
    state.ResumeTiming();
    player->preRender(&params);
    state.PauseTiming();
    added = static_cast<double>(HeapBytes()) - static_cast<double>(before);
    player.reset();
    state.ResumeTiming();
  }
  state.counters["frames"] = frames;
  state.counters["heap_added_kb"] = added / 1024.0;
}
BENCHMARK(BM_LottiePreRender)->Unit(benchmark::kMillisecond)->Iterations(benchsmoke::On() ? 1 : 10);

class Reporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* record = Find("BM_LottieRecord", "animations:10/logger:1");
    if (record == nullptr) return;
    char line[256];
    snprintf(line, sizeof(line), "lottie record: 10 animations at %.3f ms per frame (goal <= 1)\n", record->cpu_time);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
