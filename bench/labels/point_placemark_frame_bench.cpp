// The logic frame of 1,000 smart-map point placemarks, each an icon, a
// text and a card: every point component's update (its items laid out
// against the camera, icons and texts handed to the view's sinks), its
// collision fill and the application of a collision result, with the
// camera still and with the camera panning 4 pixels a frame (back and
// forth). The view's textures, card images and glyph builds are stand-ins
// that answer at once (ready textures, texts given a size when queued);
// the components, their label items, card containers and map card
// components are the engine's. After the table, one line per camera gives the frame's time
// and, still, its allocations beside the goals.
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/summary_reporter.h"
#include "qtk/geo_converter.h"
#include "render/framework/layout/layout_parameter.h"
#include "scene/placemark/map_point_component.h"

namespace {

constexpr int kPlacemarks = 1000;
constexpr int32_t kScreen = 1024;
constexpr double kCentreLon = 116.4;
constexpr double kCentreLat = 39.9;
constexpr double kPanPixels = 4.0;
constexpr int64_t kPanFramesEachWay = 32;
constexpr double kGoalMs = 2.0;
constexpr const char* kStillName = "BM_PointPlacemarksStill";
constexpr const char* kPanName = "BM_PointPlacemarksPanning";

uint64_t g_stillAllocations = 0;

class ReadyTexture : public veld::PlacemarkTexture {
 public:
  bool isReady() const override { return true; }
  uint16_t width() const override { return 32; }
  uint16_t height() const override { return 32; }
};

// Every image the placemarks name is loaded and ready.
class ReadyImages : public veld::LabelImageList, public veld::CardFactory {
 public:
  bool hasTexture(const std::string&) const override { return true; }
  veld::PlacemarkTexturePtr getTexture(const std::string&, const veld::PlacemarkImageRequest&, bool) override {
    return texture;
  }
  bool findImage(const std::string&, bool& loadable) override {
    loadable = true;
    return true;
  }
  veld::PlacemarkTexturePtr loadImage(const std::string&, const veld::PlacemarkImageRequest&) override {
    return texture;
  }
  veld::ICardTemplateCache* templateCache() override { return nullptr; }
  veld::PlacemarkTexturePtr texture = std::make_shared<ReadyTexture>();
};

// One style record for every placemark: an icon, a text and a card.
class PlacemarkStyles : public smartmap::StyleSource {
 public:
  PlacemarkStyles() {
    record = vitrel::MakeSmart<smartmap::CZvSmartMapStyleRecord>();
    auto icon = vitrel::MakeSmart<smartmap::CZvSmartMapCardStyle>();
    icon->styleType = smartmap::CZvSmartMapCardStyle::kTypeIcon;
    icon->textureName = "pin.png";
    auto text = vitrel::MakeSmart<smartmap::CZvSmartMapCardStyle>();
    text->styleType = smartmap::CZvSmartMapCardStyle::kTypeText;
    text->fontSize = 14.0f;
    auto card = vitrel::MakeSmart<smartmap::CZvSmartMapCardStyle>();
    card->styleType = smartmap::CZvSmartMapCardStyle::kTypeCard;
    card->cardXmlTemplate = "<card><text value=\"$[name]\"/><img src=\"card_bg.png\"/></card>";
    card->anchor[0] = 0.5;
    card->anchor[1] = 1.0;
    record->styles = {icon, text, card};
  }
  void getStyleRecords(int64_t, const std::string&, std::vector<smartmap::StyleRecordRef>& out) override {
    out.push_back(record);
  }
  smartmap::StyleRecordRef record;
};

class CountingIcons : public veld::IconQuadSink {
 public:
  void submit(const veld::IconQuad&) override { ++quads; }
  uint64_t quads = 0;
};

class CountingTexts : public veld::PlacemarkTextSink {
 public:
  void drawTexts(const std::vector<veld::PlacemarkTextRequest>& texts, float) override { drawn += texts.size(); }
  uint64_t drawn = 0;
};

// The camera the components read: a flat view, one level-20 world unit per
// pixel, around a centre that a pan moves.
struct Camera {
  double cx = 0.0;
  double cy = 0.0;
};

class PlacemarkScene {
 public:
  PlacemarkScene() {
    double cz = 0.0;
    veld::LonLatToPixel20WithHeight(kCentreLon, kCentreLat, 0.0, camera.cx, camera.cy, cz);
    view.zoom = 15.0f;
    view.viewportWidth = kScreen;
    view.viewportHeight = kScreen;
    view.density = 2.0f;
    view.origin[0] = camera.cx;
    view.origin[1] = camera.cy;
    const Camera* c = &camera;
    view.project = [c](const double world[3], double screen[2]) {
      screen[0] = world[0] - c->cx + kScreen / 2;
      screen[1] = world[1] - c->cy + kScreen / 2;
      return true;
    };
    view.icons = &icons;
    view.texts = &texts;
    view.refreshLabels = [this] { ++refreshes; };
    // A 40 x 25 grid of placemarks 24 pixels apart over the screen.
    for (int i = 0; i < kPlacemarks; ++i) {
      auto point = vitrel::MakeSmart<veld::PointData>();
      point->setName("Place " + std::to_string(i));
      point->placemarkId = "p" + std::to_string(i);
      point->styleKey = 1;
      double lon = 0.0;
      double lat = 0.0;
      veld::PixelToLonLat(20, camera.cx - 480.0 + 24.0 * (i % 40), camera.cy - 300.0 + 24.0 * (i / 40), lon, lat);
      point->position.x = lon;
      point->position.y = lat;
      auto component = std::make_unique<veld::MapPointComponent>(point);
      component->setViewState(view);
      component->setViewResources(&images, &images);
      component->bindScene(veld::PointSceneBinding{&queue, &styles});
      components.push_back(std::move(component));
      collisionItems.emplace_back();
    }
    // Collision shows every point with its icon leading, its text and card
    // placed in their first candidates.
    for (const auto& component : components) {
      veld::PlacemarkCollisionResult result;
      result.visible = true;
      for (const auto& item : component->labels()->items()) {
        veld::PlacemarkCollisionRecord record;
        record.itemId = item->itemId();
        record.direction = 0;
        if (item->itemId() == component->labels()->items().front()->itemId()) {
          result.itemId = record.itemId;
          result.main = record;
        } else {
          result.further[0].push_back(record);
        }
      }
      results.push_back(std::move(result));
    }
    placement.direction = 0;
  }

  // One logic frame: the texts queued since the last one are built (the
  // glyph builder's stand-in), then every component updates, fills its
  // collision item and takes its result.
  size_t Frame() {
    if (queue.size() != 0) {
      for (auto& queued : queue.take()) {
        smartmap::TextLabelElement* text = queued.second.Get();
        text->state = smartmap::TextLabelElement::kBuilt;
        text->width = 60.0f;
        text->height = 14.0f;
        text->boxWidth = 60.0f;
      }
    }
    size_t filled = 0;
    for (size_t i = 0; i < components.size(); ++i) {
      veld::MapPointComponent& component = *components[i];
      component.update(&layout);
      if (component.fillCollisionItem(collisionItems[i])) ++filled;
      component.applyCollisionResult(results[i], placement);
    }
    return filled;
  }
  // Pans 4 pixels a frame, 32 frames one way and 32 back, so that the
  // placemarks stay on the screen however many frames run.
  void Pan() {
    camera.cx += (panFrame++ / kPanFramesEachWay) % 2 == 0 ? kPanPixels : -kPanPixels;
    view.origin[0] = camera.cx;
  }

  Camera camera;
  int64_t panFrame = 0;
  veld::PointViewState view;
  ReadyImages images;
  PlacemarkStyles styles;
  smartmap::TextBuildQueue queue;
  CountingIcons icons;
  CountingTexts texts;
  int refreshes = 0;
  vitrel::LayoutParameter layout;
  std::vector<std::unique_ptr<veld::MapPointComponent>> components;
  std::vector<veld::PlacemarkCollisionItem> collisionItems;
  std::vector<veld::PlacemarkCollisionResult> results;
  veld::PlacemarkCollisionRecord placement;
};

void RunFrames(benchmark::State& state, bool pan, uint64_t* allocations) {
  PlacemarkScene scene;
  // The first frames queue and build the texts, request the card images
  // and let every item settle.
  for (int i = 0; i < 4; ++i) scene.Frame();
  if (scene.Frame() != static_cast<size_t>(kPlacemarks)) {
    state.SkipWithError("not every placemark filled its collision item");
    return;
  }
  const uint64_t quadsBefore = scene.icons.quads;
  const uint64_t before = benchalloc::AllocationCount();
  uint64_t frames = 0;
  for (auto _ : state) {
    if (pan) scene.Pan();
    benchmark::DoNotOptimize(scene.Frame());
    ++frames;
  }
  if (allocations != nullptr) *allocations = frames > 0 ? (benchalloc::AllocationCount() - before) / frames : 0;
  state.counters["icons"] = frames > 0 ? static_cast<double>(scene.icons.quads - quadsBefore) / frames : 0.0;
  if (scene.icons.quads == quadsBefore && frames > 0) state.SkipWithError("no icon was drawn");
}

void BM_PointPlacemarksStill(benchmark::State& state) {
  RunFrames(state, false, &g_stillAllocations);
  state.counters["allocations"] = static_cast<double>(g_stillAllocations);
}
void BM_PointPlacemarksPanning(benchmark::State& state) { RunFrames(state, true, nullptr); }

BENCHMARK(BM_PointPlacemarksStill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointPlacemarksPanning)->Unit(benchmark::kMicrosecond);

class PlacemarkBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* still = Find(kStillName, "");
    const benchsummary::RunFigures* pan = Find(kPanName, "");
    if (still == nullptr || pan == nullptr) {
      out << "point placemarks logic frame, 1000 placemarks: not measured\n";
      return;
    }
    const double stillMs = still->cpu_time / 1000.0;
    const double panMs = pan->cpu_time / 1000.0;
    out << "point placemarks logic frame, 1000 placemarks, still: " << stillMs << " ms, " << g_stillAllocations
        << " allocations a frame (goal <= " << kGoalMs << " ms and 0 allocations, "
        << (stillMs <= kGoalMs && g_stillAllocations == 0 ? "met" : "NOT MET") << ")\n";
    out << "point placemarks logic frame, 1000 placemarks, panning: " << panMs << " ms (goal <= " << kGoalMs << " ms, "
        << (panMs <= kGoalMs ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  PlacemarkBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
