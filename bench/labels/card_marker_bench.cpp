// The frame of 200 card markers whose infos do not change: every frame each
// marker is given its (unchanged) info deferred and laid out, as a deep-info
// overlay does. An unchanged info must not rebuild its card from XML: the
// rebuilds are counted through the cards and must stay at one per marker
// (the first build). After the table, one line gives the time per frame and
// the rebuilds seen after the first frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "overlay/point/map_deepinfo_marker.h"
#include "qtk/geo_converter.h"

namespace {

constexpr int kCardMarkerBenchMarkers = 200;
constexpr const char* kCardMarkerBenchName = "BM_CardMarkersUnchanged";

// A view that puts every marker on screen and drops the published records.
class CardMarkerBenchHost : public veld::ICardMarkerHost {
 public:
  CardMarkerBenchHost() { veld::LonLatToPixel20(116.39, 39.91, originX_, originY_); }
  bool getCurrentZoom(float& zoom) override {
    zoom = 12.0f;
    return true;
  }
  void getTheme(std::string& name, int32_t& mode) override {
    name.clear();
    mode = 0;
  }
  veld::ThemeHandlerFactory* getThemeHandlerFactory() override { return nullptr; }
  float getDensity() override { return 2.0f; }
  void getViewSize(int32_t& width, int32_t& height) override {
    width = 1080;
    height = 1920;
  }
  bool projectWorld(double x, double y, double, double& sx, double& sy) override {
    sx = (x - originX_) * 0.01 + 540.0;
    sy = (y - originY_) * 0.01 + 960.0;
    return true;
  }
  void setCardRecord(int32_t, const veld::CardMarkerRecord&) override {}
  int32_t findMarkerTexture(int32_t, vitrel::SmartPtr<vitrel::Texture>&, int32_t&, int32_t&, int32_t&) override {
    return 0;
  }
  veld::ICardTemplateCache* getCardTemplateCache() override { return nullptr; }

 private:
  double originX_ = 0.0;
  double originY_ = 0.0;
};

int64_t g_rebuildsAfterFirstFrame = -1;

void BM_CardMarkersUnchanged(benchmark::State& state) {
  CardMarkerBenchHost host;
  std::vector<std::unique_ptr<veld::MapDeepInfoMarker>> markers;
  std::vector<veld::CardMarkerInfo> infos(kCardMarkerBenchMarkers);
  for (int i = 0; i < kCardMarkerBenchMarkers; ++i) {
    markers.push_back(std::make_unique<veld::MapDeepInfoMarker>(i, false));
    markers.back()->implementation()->setHost(&host);
    veld::CardMarkerInfo& info = infos[static_cast<size_t>(i)];
    info.xml =
        "<div style='flex-direction:row'><label id='name'>${name}</label><label id='rating'>${rating}</label></div>";
    info.params = {{"${name}", "Place " + std::to_string(i)}, {"${rating}", "4.5"}, {"${open}", "true"}};
    info.paramsAsContent = true;
  }
  const vitrel::Vector3d at{116.39, 39.91, 0.0};
  auto frame = [&] {
    for (int i = 0; i < kCardMarkerBenchMarkers; ++i) {
      veld::MapDeepInfoMarker& marker = *markers[static_cast<size_t>(i)];
      marker.setCardMarkerInfoDeferred(infos[static_cast<size_t>(i)], 2.0f);
      marker.setPosition(at, 0);
      marker.implementation()->layout(nullptr, 0);
    }
  };
  frame();
  auto builds = [&] {
    int64_t total = 0;
    for (const auto& marker : markers) {
      const veld::CMapCardComponent* card = marker->implementation()->currentCard();
      total += card->record().xmlBuildCount() + static_cast<int64_t>(card->record().paramUpdates().size());
    }
    return total;
  };
  const int64_t first = builds();
  for (auto _ : state) frame();
  g_rebuildsAfterFirstFrame = builds() - first;
  state.counters["rebuilds"] = static_cast<double>(g_rebuildsAfterFirstFrame);
}
BENCHMARK(BM_CardMarkersUnchanged)->Unit(benchmark::kMicrosecond);

class CardMarkerBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* run = Find(kCardMarkerBenchName, "");
    if (run == nullptr || g_rebuildsAfterFirstFrame < 0) {
      out << "card markers: not measured\n";
      return;
    }
    out << "card markers: " << kCardMarkerBenchMarkers << " unchanged infos at " << run->real_time / 1000.0
        << " ms per frame, " << g_rebuildsAfterFirstFrame << " rebuilds after the first frame (goal 0, "
        << (g_rebuildsAfterFirstFrame == 0 ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  CardMarkerBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
