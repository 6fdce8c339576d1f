// Reading a Lottie document into a composition (layer records with their
// transforms, keyframes, easing, masks and visibility spans), against
// cJSON's parse alone of the same text in the same run. The document is the
// test fixture's kind scaled to 50 layers. After the table a line gives the
// ratio (composition read time / cJSON parse time, best of the repetitions)
// next to its goal.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <stdio.h>

#include <memory>
#include <string>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "lottie/lottie_composition.h"

namespace {

// Sets the size of the generated document and is printed in the summary, so changing it changes
// the workload both timings stand for.
constexpr int kLayers = 50;

// The lambda runs once, on the first call, and later calls return the same string. Both benchmarks
// fetch it before their loops, so building the text is not timed and they parse identical bytes.
const std::string& DocumentText() {
  static const std::string text = [] {
    std::string s = R"({"v":"5.7.0","ip":0,"op":90,"fr":30,"w":256,"h":256,"layers":[)";
    char buf[1024];
    for (int i = 0; i < kLayers; ++i) {
      if (i != 0) s += ',';
      // The remainders vary the layers: i = 7 gives ind 8, ty 2 and ip 7. A layer must fit in buf,
      // since snprintf would cut a longer one short and leave broken JSON.
      snprintf(buf, sizeof(buf),
               R"({"ind":%d,"ty":%d,"nm":"layer %d","sc":"#ff8000","sw":64,"sh":64,"ip":%d,"op":80,"st":0,"sr":1,)"
               R"("ks":{"a":{"k":[32,32]},"p":{"k":[{"t":0,"s":[0,0],"e":[100,50],"to":[0,20],"ti":[0,-20],)"
               R"("o":{"x":0.3,"y":0},"i":{"x":0.7,"y":1}},{"t":45,"s":[100,50],"e":[0,0]},{"t":90}]},)"
               R"("s":{"k":[{"t":0,"s":[100,100],"e":[150,150]},{"t":90}]},"r":{"k":[{"t":0,"s":0,"e":360},{"t":90}]},)"
               R"("o":{"k":[{"t":0,"s":0,"e":100,"h":0},{"t":30}]}},)"
               R"("masksProperties":[{"mode":"a","o":{"k":100},"pt":{"k":{"c":true,)"
               R"("v":[[0,0],[64,0],[64,64],[0,64]],"i":[[0,0],[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0],[0,0]]}}}]})",
               i + 1, i % 5, i, i % 10);
      s += buf;
    }
    s += R"(],"assets":[{"id":"img","p":"a.png","w":64,"h":64}],)"
         R"("markers":[{"cm":"in","tm":0,"dr":30},{"cm":"out","tm":30,"dr":60}]})";
    return s;
  }();
  return text;
}

void BM_CJsonParse(benchmark::State& state) {
  const std::string& text = DocumentText();
  for (auto _ : state) {
    cJSON* root = cJSON_ParseWithLength(text.data(), text.size());
    benchmark::DoNotOptimize(root);
    // Freeing the tree is inside the timed loop here and in BM_CompositionRead, so it weighs on
    // both sides of the ratio.
    cJSON_Delete(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CJsonParse)->Repetitions(benchsmoke::Repeats(5));

void BM_CompositionRead(benchmark::State& state) {
  const std::string& text = DocumentText();
  for (auto _ : state) {
    // Parses the text again rather than reusing a tree, so this time includes cJSON's share. A
    // goal of 3 thus leaves about two parse times for the composition itself.
    cJSON* root = cJSON_ParseWithLength(text.data(), text.size());
    std::unique_ptr<orvo::lottie::Composition> composition = orvo::lottie::Composition::Parse(root);
    benchmark::DoNotOptimize(composition.get());
    // Destroys the composition while the tree still exists; left to the end of the scope, it would
    // go after cJSON_Delete. Its teardown is timed too.
    composition.reset();
    cJSON_Delete(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CompositionRead)->Repetitions(benchsmoke::Repeats(5));

class Reporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* json = Find("BM_CJsonParse");
    const benchsummary::RunFigures* read = Find("BM_CompositionRead");
    // A run filtered to one of the two benchmarks has no ratio to print, and a zero parse time
    // must not become the divisor.
    if (json == nullptr || read == nullptr || json->cpu_time <= 0) return;
    char line[256];
    snprintf(line, sizeof(line), "lottie parse: %d layers at %.2fx the time of cJSON_Parse alone (goal <= 3)\n",
             kLayers, read->cpu_time / json->cpu_time);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
