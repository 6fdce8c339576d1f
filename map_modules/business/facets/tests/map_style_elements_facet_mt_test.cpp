// The style-elements facet under concurrent callers: host threads update a
// business and read the facet's style name while the view's logic thread
// runs the updates and the view switches its style; every read is the name
// of a whole update's mark, and every update runs once on the logic thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/business/facets/map_style_elements_operator_impl.h"
#include "map_modules/business/facets/tests/business_facet_test_support.h"
#include "map_modules/business/map_style_elements_data.h"

namespace veld {
namespace {

TEST(MapStyleElementsFacetMtTest, HostReadsOfTheStyleNameMeetTheLogicThreadsUpdates) {
  biztest::FacetViewFixture fixture({});
  constexpr int kThreads = 2;
  constexpr int kRounds = 80;
  const char* const kNames[] = {"day_style", "night_style"};
  std::atomic<int> shown{0};
  std::atomic<int> runs{0};
  StyleElementsViewServices services;
  services.loader = [&runs](const std::vector<uint8_t>&, const std::string&, std::vector<StyleElementPoint>& points) {
    runs.fetch_add(1);
    points.clear();
    return true;
  };
  // Called on the logic thread as each update runs; the view switches
  // between its day and night styles every few updates.
  services.styleName = [&shown, &kNames] { return std::string(kNames[(shown.fetch_add(1) / 3) % 2]); };
  MapStyleElementsOperatorImpl facet(nullptr);
  facet.setViewServices(services);
  facet.bindView(&fixture.view());
  facet.openBusiness({"biz"});
  fixture.settle();

  std::atomic<int> odd{0};
  std::vector<std::thread> hosts;
  for (int t = 0; t < kThreads; ++t) {
    hosts.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        facet.updateElements("biz", kStyleElementsRecommendModule, {{"TWFu", "", ""}});
        const std::string name = facet.getStyleName();
        if (!name.empty() && name != kNames[0] && name != kNames[1]) odd.fetch_add(1);
      }
    });
  }
  for (std::thread& host : hosts) host.join();
  fixture.settle();
  EXPECT_EQ(odd.load(), 0);
  EXPECT_EQ(runs.load(), kThreads * kRounds);
  const std::string last = facet.getStyleName();
  EXPECT_TRUE(last == kNames[0] || last == kNames[1]) << last;
  facet.unbindView();
  fixture.settle();
}

}  // namespace
}  // namespace veld
