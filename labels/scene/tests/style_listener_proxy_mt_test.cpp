#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "labels/scene/style_listener_proxy.h"
#include "platform/tests/wait_until.h"

namespace {

// A scene's listener that must never be reached once its scene detached
// the proxy: it is destroyed right after the detach.
class SceneListener : public IStyleListener {
 public:
  explicit SceneListener(std::atomic<int>* calls) : m_calls(calls) {}
  void OnStaticStyleChanged(maco::StyleManager*) override { Count(); }
  void OnStyleStateText(const std::string*) override { Count(); }
  bool IsStyleListenerReady() override {
    Count();
    return true;
  }

 private:
  void Count() { m_calls->fetch_add(1, std::memory_order_relaxed); }
  std::atomic<int>* m_calls;
};

TEST(StyleListenerProxyMtTest, NotificationsRaceTheDetachWithoutReachingAGoneTarget) {
  std::atomic<int> calls{0};
  auto listener = std::make_unique<SceneListener>(&calls);
  auto proxy = std::make_shared<veld::StyleListenerProxy>(listener.get());
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::thread notifier([&] {
    const std::string text = "night";
    while (!stop.load()) {
      proxy->OnStaticStyleChanged(nullptr);
      proxy->OnStyleStateText(&text);
      proxy->IsStyleListenerReady();
      rounds.fetch_add(1);
    }
  });
  // Wait until the notifier really runs, then detach and destroy the target
  // as a scene's destructor does (AddressSanitizer and ThreadSanitizer see
  // any later call into it).
  engine_test::WaitUntil([&] { return rounds.load() >= 100; });
  proxy->Detach();
  listener.reset();
  const int afterDetach = calls.load();
  const int after = rounds.load();
  engine_test::WaitUntil([&] { return rounds.load() >= after + 100; });
  stop = true;
  notifier.join();
  EXPECT_GT(afterDetach, 0);
  // At most the one round that was under way when the detach came.
  EXPECT_LE(calls.load(), afterDetach);
}

}  // namespace
