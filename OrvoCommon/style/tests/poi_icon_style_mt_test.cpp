#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/proto/CustomMapStyle/custom_style_file.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/poi_icon_style.h"
#include "OrvoCommon/style/sdk_style_data.h"
#include "platform/tests/wait_until.h"

namespace orvo_common {
namespace {

// Serves one style file with category (7, 8) and counts the requests.
class StyleFileHost : public GLHostIconSource {
 public:
  std::shared_ptr<GLOverlayImage> GetIconImage(const std::string&) override { return nullptr; }
  bool GetStyleFileData(const std::string& name, std::vector<uint8_t>* out) override {
    requests.fetch_add(1);
    if (name != kPoiStyleFileName) return false;
    CustomMapStyle::StyleContainer c;
    CustomMapStyle::StyleWrap* wrap = c.add_styles();
    wrap->set_id(1);
    CustomMapStyle::Style* style = wrap->add_style();
    style->set_type(CustomMapStyle::StyleTypeCard);
    style->mutable_basestyle()->mutable_layout()->set_minzoom(0);
    style->mutable_basestyle()->mutable_layout()->set_maxzoom(20);
    CustomMapStyle::StyleRecord* record = c.add_stylerecords();
    record->set_recordid(1);
    record->add_styleids(1);
    CustomMapStyle::StyleMap* map = c.add_stylemap();
    map->set_mainkey(7);
    map->set_subkey(8);
    CustomMapStyle::StylePair* pair = map->add_stylepair();
    pair->set_state(0);
    pair->set_dim(CustomMapStyle::StyleDim2D);
    pair->set_recordid(1);
    CustomMapStyle::StyleFile file;
    CustomMapStyle::StyleContainerWrap* container = file.add_styledatas();
    container->set_type(CustomMapStyle::StyleTypeCard);
    container->set_contents(c.SerializeAsString());
    const std::string bytes = file.SerializeAsString();
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
  }
  std::atomic<int> requests{0};
};

// What goes wrong when three threads make the first use of the
// process-wide table at once, each on a line of its own on stderr; 0 when
// nothing.
int FirstUseProblems() {
  auto host = std::make_shared<StyleFileHost>();
  SetGLHostIconSource(host);
  std::atomic<int> ready{0};
  std::atomic<int> incomplete{0};
  std::vector<std::thread> threads;
  std::vector<const PoiIconStyleTable*> seen(3, nullptr);
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      engine_test::WaitUntil([&] { return ready.load() >= 3; });
      const PoiIconStyleTable& table = poiIconStyleTable();
      seen[static_cast<size_t>(i)] = &table;
      std::shared_ptr<const PoiIconStyleEntry> entry = findPoiIconStyle(table, 7, 8);
      if (entry == nullptr || entry->styleAt(12) == nullptr) incomplete.fetch_add(1);
    });
  }
  for (std::thread& t : threads) t.join();
  SetGLHostIconSource(nullptr);
  int problems = 0;
  if (host->requests.load() != 1) {
    fprintf(stderr, "the host was asked %d times\n", host->requests.load());
    ++problems;
  }
  if (incomplete.load() != 0) {
    fprintf(stderr, "%d threads saw no style for (7, 8) at zoom 12\n", incomplete.load());
    ++problems;
  }
  if (seen[0] != seen[1] || seen[1] != seen[2]) {
    fprintf(stderr, "the threads saw different tables\n");
    ++problems;
  }
  return problems;
}

// Three threads make the first use of the process-wide table at once: the
// host is asked once and every thread sees the whole table. The first use
// must be the process's: the check runs in a fresh copy of this program (a
// repeat, a shuffle or another test of the program would have made the
// table before).
TEST(PoiIconStyleMtTest, FirstUseFromThreeThreads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(FirstUseProblems() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvo_common
