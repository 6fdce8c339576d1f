// A view for the route item tests: the flat posture of the point item
// tests with a settable world scale, a framework whose render system makes
// fake GPU buffers and whose resource queue takes the uploads, a theme
// service and a state machine.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "map_modules/components/theme_handler_factory.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace veld {
namespace route_item_test {

constexpr double kCentre = 100000000.0;

class RoutePosture : public point_test::FlatPosture {
 public:
  float getPixelUnit() const override { return units; }
  float getGlobalZoomScale() const override { return global; }
  float units = 1.0f;
  float global = 1.0f;
};

class RouteThemes : public ThemeHandlerFactory, public IThemeHandler {
 public:
  IThemeHandler* create(int64_t, const std::string&, int32_t) override {
    ++created;
    return this;
  }
  void release(IThemeHandler*) override { ++released; }
  std::string getValue(const std::string& token) override {
    auto it = values.find(token);
    return it == values.end() ? std::string() : it->second;
  }
  std::string getImageValue(const std::string&) override { return std::string(); }
  std::map<std::string, std::string> values;
  int32_t created = 0;
  int32_t released = 0;
};

class RouteTestView : public point_test::PointTestView {
 public:
  RouteTestView() {
    framework.SetRenderSystem(&rs);
    framework.Init();
    framework.GetStateMachine()->SetupEntries();
  }
  ~RouteTestView() override { framework.SetRenderSystem(nullptr); }
  IMapViewPosture* getPosture() const override { return const_cast<RoutePosture*>(&route); }
  vitrel::Framework* GetMapEnv() const override { return const_cast<vitrel::Framework*>(&framework); }
  vitrel::StateMachine* getStateMachine() override { return framework.GetStateMachine(); }
  ThemeHandlerFactory* getThemeHandlerFactory() const override { return themes; }
  void getCurrentTheme(std::string* theme, int32_t* mode) const override {
    if (theme != nullptr) *theme = "day";
    if (mode != nullptr) *mode = 1;
  }
  // The render side of a frame: creates the committed buffers.
  void CreateCommitted() { framework.GetResourceQueue()->Process(0); }

  RoutePosture route;
  vitrel::geometry_fakes::FakeBufferRenderSystem rs;
  vitrel::Framework framework;
  ThemeHandlerFactory* themes = nullptr;
};

// Points in world coordinates at screen pixel offsets from the view centre.
inline Coord3D<double> Pixel(double x, double y, double z = 0.0) { return {kCentre + x, kCentre + y, z}; }

// Cumulative distances along the points (x and y only).
inline std::vector<float> Distances(const std::vector<Coord3D<double>>& points) {
  std::vector<float> out;
  double d = 0.0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i > 0) d += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    out.push_back(static_cast<float>(d));
  }
  return out;
}

}  // namespace route_item_test
}  // namespace veld
