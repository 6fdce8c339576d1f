#include "scene/animation/map_animations_listeners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Listener : public veld::MapAnimationsListener {
 public:
  explicit Listener(std::vector<std::string>* log, const char* tag) : m_log(log), m_tag(tag) {}
  void onMapAnimationsState(const std::string& name, int32_t state, void* /*userData*/) override {
    m_log->push_back(m_tag + name + std::to_string(state));
    if (onCall) onCall();
  }
  std::function<void()> onCall;

 private:
  std::vector<std::string>* m_log;
  std::string m_tag;
};

TEST(MapAnimationsListenersTest, ListenersAreCalledOnceInOrderAndMayClearFromTheirCallback) {
  std::vector<std::string> log;
  Listener first(&log, "1:");
  Listener second(&log, "2:");
  veld::MapAnimationsListenerList list;
  EXPECT_TRUE(list.add(&first));
  EXPECT_FALSE(list.add(&first));
  EXPECT_FALSE(list.add(nullptr));
  EXPECT_TRUE(list.add(&second));
  list.notify("a", 0, nullptr);
  EXPECT_EQ((std::vector<std::string>{"1:a0", "2:a0"}), log);

  // The first clears the list from its callback: it does not wait for
  // itself, and the removed second listener is not called.
  log.clear();
  first.onCall = [&list]() { list.clear(); };
  list.notify("b", 1, nullptr);
  EXPECT_EQ((std::vector<std::string>{"1:b1"}), log);
  EXPECT_EQ(0u, list.size());
}

}  // namespace
