// The placemark visibility command a host sends a KML scene (JSON text),
// applied to a scene controller with two data sources, followed by the
// cullings that enforce it.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "smartmap/scene/kml_scene_controller.h"
#include "smartmap/scene/smart_data_loader.h"
#include "smartmap/scene_component_manager.h"

namespace {

// Fills a controller with two grids of line items, applies the input to it once as a command, then
// culls twice. FuzzItem is the bare component registered for each line, under that line's object
// id. FuzzHost gives the controller access to those components through the API object and ignores
// the other callbacks.
class FuzzItem : public veld::MapComponent {
 public:
  explicit FuzzItem(const veld::MapDataPtr& data) : veld::MapComponent(data) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
};

// Keeps a plain pointer to the API object, which must outlive the host; the entry point declares
// it first for that reason.
class FuzzHost : public smartmap::KmlSceneControllerHost {
 public:
  explicit FuzzHost(smartmap::DynamicSceneApi* api) : m_api(api) {}
  smartmap::DynamicSceneApi* controllerComponents() override { return m_api; }
  void fillBoundRequest(smartmap::SceneRequestParam&) override {}
  void postureData(const vitrel::SmartPtr<smartmap::CZvSmartMapPostureData>&) override {}
  void contentChanged() override {}

 private:
  smartmap::DynamicSceneApi* m_api;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  smartmap::SceneComponentManager manager;
  smartmap::DynamicSceneApi api(&manager);
  FuzzHost host(&api);
  smartmap::KMLSceneController controller(&host, nullptr, smartmap::SmartResourceManagerPtr());
  // Both grids get the same three ids, so one id occurs in two sources, and the empty one covers
  // placemarks without a name.
  const char* ids[] = {"shop", "park", ""};
  for (int source = 0; source < 2; ++source) {
    auto grid = vitrel::MakeSmart<smartmap::SmartGrid>(nullptr, nullptr);
    grid->m_dataSourceId = source == 0 ? "a&3-18" : "b";
    for (const char* id : ids) {
      auto line = vitrel::MakeSmart<veld::LineData>();
      line->placemarkId = id;
      manager.RegisterComponent(static_cast<int32_t>(line->getObjectId()), std::make_shared<FuzzItem>(line));
      grid->m_items.push_back(line);
    }
    controller.handleKMLDataSource("77", grid);
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Comes after both sources are loaded, so the command meets existing items.
  controller.ApplyPlacemarkVisibility(text);
  smartmap::KmlCullView view;
  view.zoom = 15;
  view.screen = {0.0, 0.0, 1000.0, 1000.0};
  for (int pass = 0; pass < 2; ++pass) {
    smartmap::SmartCullFrame frame;
    // The first pass culls with showAll off, the second with it on, each into a fresh frame.
    view.showAll = pass == 1;
    controller.OnCulling(view, frame);
  }
  return 0;
}
