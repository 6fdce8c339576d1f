/*
 * Runs three threads against one manager to show that element updates, container creation and
 * removal, and frame reads can overlap. One thread refills a lasting container, one opens and
 * closes another, and one moves the view and collects. The final state is checked only after all
 * three have joined.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "map_modules/business/map_style_elements_manager.h"

namespace {

using veld::MapStyleElementsManager;
using veld::StyleElementRef;
using veld::StyleElementsRegion;

StyleElementRef ElementsMtItem(double x, double y) {
  StyleElementRef item = vitrel::MakeSmart<veld::BaseLabelItem>();
  item->world_x = x;
  item->world_y = y;
  return item;
}

// Update tasks replace elements and businesses open and close while the
// label system updates visibility and collects every frame.
TEST(MapStyleElementsMtTest, UpdatesBusinessesAndFramesMeet) {
  MapStyleElementsManager manager;
  manager.createBusinessContainers({"stay"});
  std::thread updater([&] {
    for (int round = 0; round < 300; ++round) {
      if (auto container = manager.FindContainer("stay")) {
        // The first element's x cycles through 0, 1 and 2, so it moves in and out of the regions
        // the frame thread uses.
        container->SetElements({ElementsMtItem(round % 3, 0.5), ElementsMtItem(0.5, 0.5)});
        container->SetText(std::to_string(round));
      }
    }
  });
  std::thread businesses([&] {
    for (int round = 0; round < 300; ++round) {
      manager.createBusinessContainers({"come-and-go"});
      if (auto container = manager.FindContainer("come-and-go")) container->SetElements({ElementsMtItem(0.1, 0.1)});
      manager.removeBusinessContainers({"come-and-go"});
    }
  });
  std::thread frames([&] {
    std::vector<StyleElementRef> out;
    for (int frame = 0; frame < 300; ++frame) {
      // The view starts at 0, 0.5, 1 and 1.5 in turn, so visibility keeps changing.
      const double shift = (frame % 4) * 0.5;
      manager.UpdateVisibility(StyleElementsRegion{shift, 0.0, shift + 1.0, 1.0});
      manager.CollectElements(out, frame % 2 == 0);
      // Every collected element is held while the businesses change.
      for (const StyleElementRef& element : out) EXPECT_NE(nullptr, element.Get());
    }
  });
  updater.join();
  businesses.join();
  frames.join();
  // The last step of the other thread is a removal, so just "stay" is left, with the text of round
  // 299.
  EXPECT_EQ(1u, manager.ContainerCount());
  std::vector<StyleElementRef> all;
  manager.FindContainer("stay")->GetElements(all);
  EXPECT_EQ(2u, all.size());
  EXPECT_EQ("299", manager.FindContainer("stay")->GetText());
}

}  // namespace
