/*
 * Checks that a style listener proxy passes calls to its target until Detach, then drops them and
 * answers not ready. The recording target keeps the arguments it receives, so the tests compare
 * both what arrived and how often. A proxy built on null must act like a detached one.
 */
#include "labels/scene/style_listener_proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class RecordingListener : public IStyleListener {
 public:
  void OnStaticStyleChanged(maco::StyleManager* manager) override { managers.push_back(manager); }
  void OnStyleStateText(const std::string* text) override { texts.push_back(text != nullptr ? *text : "<null>"); }
  bool IsStyleListenerReady() override { return ready; }

  std::vector<maco::StyleManager*> managers;
  std::vector<std::string> texts;
  bool ready = true;
};

TEST(StyleListenerProxyTest, ForwardsUntilDetachedAndNothingAfter) {
  RecordingListener target;
  auto proxy = std::make_shared<veld::StyleListenerProxy>(&target);
  // The recording target only stores and compares this pointer, so the address of an unrelated
  // object will do as a non-null manager.
  auto* manager = reinterpret_cast<maco::StyleManager*>(&target);
  const std::string text = "day";
  proxy->OnStaticStyleChanged(manager);
  proxy->OnStyleStateText(&text);
  proxy->OnStyleStateText(nullptr);
  EXPECT_TRUE(proxy->IsStyleListenerReady());
  target.ready = false;
  EXPECT_FALSE(proxy->IsStyleListenerReady());
  EXPECT_EQ((std::vector<maco::StyleManager*>{manager}), target.managers);
  EXPECT_EQ((std::vector<std::string>{"day", "<null>"}), target.texts);

  // Ready again, so that the false answer after Detach cannot come from the target itself.
  target.ready = true;
  proxy->Detach();
  EXPECT_FALSE(proxy->IsAttached());
  proxy->OnStaticStyleChanged(manager);
  proxy->OnStyleStateText(&text);
  EXPECT_FALSE(proxy->IsStyleListenerReady());
  EXPECT_EQ(1u, target.managers.size());
  EXPECT_EQ(2u, target.texts.size());
}

TEST(StyleListenerProxyTest, AProxyWithoutTargetIsInert) {
  veld::StyleListenerProxy proxy(nullptr);
  proxy.OnStaticStyleChanged(nullptr);
  proxy.OnStyleStateText(nullptr);
  EXPECT_FALSE(proxy.IsStyleListenerReady());
  EXPECT_FALSE(proxy.IsAttached());
}

}  // namespace
