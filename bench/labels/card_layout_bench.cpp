// A card of 20 views (groups, labels, images, a rich text, a progress bar
// and a line, each with a style text) inflated, styled and laid out by the
// card toolkit, against TinyXML-2 parsing the same layout text alone. After
// the table: the card's time as a multiple of the parse alone, against its
// goal. Both sides are timed in processor time of the benchmark's thread:
// the work is the same single-threaded loop, and wall time swings with
// whatever else the machine runs.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <ostream>
#include <string>

#include "bench/summary_reporter.h"
#include "map_modules/components/card/card.h"

namespace {

constexpr char kCardLayoutOursName[] = "BM_CardInflateAndLayout";
constexpr char kCardLayoutParseName[] = "BM_TinyXmlParseAlone";
// Goals (bench/goals.tsv): at most 4 times the parse alone.
constexpr double kCardLayoutGoalRatio = 4.0;

// 20 views: the root group, three row groups of five views each, a line
// and a progress bar between them.
std::string TwentyViewCard() {
  std::string text =
      "<div id='card' style='flex-direction:column;padding:6px 8px;background-color:#FFFFFFFF;"
      "border-radius:8px;border:1px solid #FFDDDDDD'>";
  for (int row = 0; row < 3; ++row) {
    text += "<div style='flex-direction:row;align-items:center;margin-top:4px;justify-content:space-between'>";
    text += "<img src='https://kqs.img.veld.example/p" + std::to_string(row) +
            ".png' serviceresize='true' style='width:24px;height:24px;margin-right:4px'/>";
    text += "<label style='font-size:14px;color:#FF222222;font-weight:bold;flex-grow:1'>${name}</label>";
    text += "<richtext style='font-size:11px;color:#FF888888'>Cafe<b>4.8</b></richtext>";
    text += "<label style='font-size:11px;min-width:30px;text-align:right'>12 min</label>";
    text += "</div>";
  }
  text += "<line path='(0,0) (6,10) (12,0)' style='width:12px;height:10px;position:absolute;left:50%;bottom:-10px'/>";
  text += "<process value='0.35' style='width:80px;height:4px;background-color:#FFEEEEEE'/>";
  text += "</div>";
  return text;
}

void BM_CardInflateAndLayout(benchmark::State& state) {
  const std::string text = TwentyViewCard();
  veld::card::Card card;
  card.setDensity(2.0f);
  for (auto _ : state) {
    const bool ok = card.setLayout(text, {"${name}"});
    card.layout();
    benchmark::DoNotOptimize(ok);
  }
}

void BM_TinyXmlParseAlone(benchmark::State& state) {
  const std::string text = TwentyViewCard();
  for (auto _ : state) {
    tinyxml2::XMLDocument document(false, tinyxml2::PRESERVE_WHITESPACE);
    benchmark::DoNotOptimize(document.Parse(text.data(), text.size()));
  }
}

BENCHMARK(BM_CardInflateAndLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TinyXmlParseAlone)->Unit(benchmark::kMicrosecond);

class CardLayoutBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* ours = Find(kCardLayoutOursName, "");
    const benchsummary::RunFigures* parse = Find(kCardLayoutParseName, "");
    if (ours == nullptr || parse == nullptr || parse->cpu_time <= 0) {
      out << "card layout, 20 views: not measured\n";
      return;
    }
    const double ratio = ours->cpu_time / parse->cpu_time;
    out << "card layout, 20 views: " << ratio << "x TinyXML-2 parsing alone (" << ours->cpu_time
        << " us of processor time, goal <= " << kCardLayoutGoalRatio << "x, "
        << (ratio <= kCardLayoutGoalRatio ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  CardLayoutBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
