// A tap on a smart-map POI and content pushed into a scene: the input is
// up to three texts separated by lines of "---": the POI's extend
// information, the map-events text and a KML content text. The message
// proxy handles the tap for a card placemark and a plain one and applies
// the content; the touch selection builds the extend information and map
// events of a point whose card-jump value and close-section parameter are
// the first two texts.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "map_modules/framework/smart_touch/smart_map_gesture.h"
#include "map_modules/framework/smart_touch/smart_message_proxy.h"
#include "smartmap/smart_map_helper.h"
#include "smartmap/tests/smart_controller_test_support.h"

namespace {

class FuzzProxyHost : public smartmap::SmartProxyHost {
 public:
  bool postPosture(uint32_t, const veld::SmartPostureDesc&) override { return true; }
  bool setSelectedAliasId(const std::string&) override { return true; }
  bool notifyImmersiveClick(const std::string&) override { return true; }
};

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (parts.size() < 2) {
    const size_t at = text.find("\n---\n", from);
    if (at == std::string::npos) break;
    parts.push_back(text.substr(from, at - from));
    from = at + 5;
  }
  parts.push_back(text.substr(from));
  parts.resize(3);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> texts = Split(fuzz::AsText(data, size));
  smartmap::controllertest::FakeControllerHost host;
  auto controller = smartmap::controllertest::SetUpController(host);
  smartmap::SceneConfig config = smartmap::controllertest::Named("s1");
  config.guid = smartmap::SmartMapHelper::NextSceneGuid();
  smartmap::SmartSceneNode* scene = controller->createKMLSceneNode(config);

  FuzzProxyHost sink;
  smartmap::CZvSmartMapInterfaceMessageProxy proxy;
  for (int32_t subType : {4, 1}) {
    veld::MapPoi poi;
    poi.poiId = "pm";
    poi.poiType = 7;
    poi.subType = subType;
    poi.info = texts[0];
    proxy.handleSelectedPoi(&poi, texts[1], &sink, controller.get(), smartmap::controllertest::kEngine);
  }
  proxy.setKMLContent(scene, controller.get(), 1, texts[2]);

  auto point = vitrel::MakeSmart<veld::PointData>();
  point->placemarkId = "pm";
  point->mainKey = 1;
  point->events["cardjump"] = texts[0];
  point->events["tab$d1"] = texts[1];
  point->smartEvents["smart_closeDiv"] = texts[1];
  point->clickParams["smartmap_clickDivId"] = "d1";
  point->properties["immersiveEntrace"] = texts[2];
  smartmap::ClickData click;
  click.item = point;
  click.sceneKey = texts[2];
  smartmap::CZvSmartMapGestureImpl gesture;
  uint8_t immersive = 0;
  bool closed = false;
  gesture.getExtendInfo(click, 4, immersive);
  gesture.getMapEventInfo(click.item, closed);
  return 0;
}
