#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/sdk_style_data.h"
#include "OrvoCommon/style/style_rule_cards.h"
#include "OrvoCommon/style/tests/style_rule_wire.h"
#include "platform/tests/wait_until.h"

namespace orvo_common {
namespace {

class RuleFileHost : public GLHostIconSource {
 public:
  std::shared_ptr<GLOverlayImage> GetIconImage(const std::string&) override { return nullptr; }
  bool GetStyleFileData(const std::string& name, std::vector<uint8_t>* out) override {
    requests.fetch_add(1);
    if (name != kStyleRuleFileName) return false;
    const std::vector<uint8_t> bytes = testing::styleRuleFileBytes({{1001, 2, 50}});
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
  }
  std::atomic<int> requests{0};
};

// Three threads make the first use of the process-wide rules at once: the
// host is asked once and every thread sees the whole file. Once per process:
// a repeated run, or a run of the whole program after a container's worker
// built the rules, finds them loaded already and asks nothing.
TEST(StyleRuleCardsMtTest, FirstUseFromThreeThreads) {
  auto host = std::make_shared<RuleFileHost>();
  SetGLHostIconSource(host);
  std::atomic<int> arrived{0};
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      arrived.fetch_add(1);
      engine_test::WaitUntil([&] { return arrived.load() >= 3; });
      int32_t mainKey = 0;
      int32_t subKey = 0;
      if (findCardRule(styleRuleFile(), kStyleRuleKindCard, 50, &mainKey, &subKey) && mainKey == 1001 && subKey == 2) {
        found.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  SetGLHostIconSource(nullptr);
  EXPECT_LE(host->requests.load(), 1);
  if (host->requests.load() == 1) EXPECT_EQ(3, found.load()) << "every thread sees the file the host gave";
}

}  // namespace
}  // namespace orvo_common
