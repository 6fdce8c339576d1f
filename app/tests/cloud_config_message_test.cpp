/*
 * Checks how a message key is cut out of a constructor signature, and how the cloud config service
 * and the message registry use such keys. Subscribing a listener to "engine_pos" on the service
 * puts an entry in the shared registry under the key of the config-changed message, and the tests
 * read that list back to see the effect. Because the registry outlives a single test, sizes are
 * compared with a count taken beforehand. The last test looks at the default services that a fresh
 * context installs.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/cloud_config_service.h"

namespace {

// The callback does nothing; only the listener's address matters, as the observer the registry
// records.
class CloudMsgListener : public orvo_app::ICloudConfigListener {
 public:
  void onCloudConfigChanged(const std::string& /*text*/) override {}
};

std::vector<orvo_app::MessageRegistry::Subscription> CloudMsgEnginePosSubscriptions() {
  return orvo_app::MessageRegistry::instance().subscriptions(lbs::adapter::LBSEngineCloudConfigChangedMsg::Key());
}

TEST(CloudConfigMessageTest, KeyIsTheQualifiedClassName) {
  EXPECT_EQ(lbs::adapter::LBSEngineCloudConfigChangedMsg().key(), "lbs::adapter::LBSEngineCloudConfigChangedMsg");
  EXPECT_EQ(lbs::adapter::LBSEngineCloudConfigChangedMsg::Key(), "lbs::adapter::LBSEngineCloudConfigChangedMsg");

  // The key is what precedes the constructor's own name, provided the class name stands there too:
  // a::b::Msg::Msg() gives a::b::Msg. Another class, or a constructor without its class in front,
  // gives an empty key.
  struct Case {
    const char* signature;
    const char* className;
    const char* key;
  } cases[] = {
      {"a::b::Msg::Msg()", "Msg", "a::b::Msg"}, {"Msg::Msg()", "Msg", "Msg"}, {"a::Msg::Msg(int)", "Msg", "a::Msg"},
      {"a::Other::Other()", "Msg", ""},         {"Msg()", "Msg", ""},         {"", "Msg", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orvo_app::MessageKeyFromSignature(c.signature, c.className), c.key) << c.signature;
  }
  EXPECT_EQ(orvo_app::MessageKeyFromSignature(nullptr, "Msg"), "");
}

TEST(CloudConfigMessageTest, DefaultValueOnlyForTts) {
  orvo_app::DefaultCloudConfigService service;
  std::string text = "unchanged";
  // The match is exact: other case, a trailing blank, a longer or shorter word and an empty key
  // all fail, and a failure leaves the output untouched.
  for (const char* key : {"TTS", "tts ", "ttsx", "tt", "", "engine_pos"}) {
    EXPECT_FALSE(service.getDefaultValue(key, &text)) << key;
    EXPECT_EQ(text, "unchanged");
  }
  EXPECT_FALSE(service.getDefaultValue(nullptr, &text));
  ASSERT_TRUE(service.getDefaultValue("tts", &text));
  EXPECT_EQ(text, "{\"online_tts_switch\":1,\"play_network_timeout\":1200}");
}

TEST(CloudConfigMessageTest, EnginePosSubscribesToTheMessageOnce) {
  orvo_app::DefaultCloudConfigService service;
  CloudMsgListener listener;
  const size_t before = CloudMsgEnginePosSubscriptions().size();

  EXPECT_FALSE(service.subscribe("engine_render", &listener, 296));
  EXPECT_FALSE(service.subscribe("tts", &listener, 296));
  EXPECT_EQ(CloudMsgEnginePosSubscriptions().size(), before);

  EXPECT_TRUE(service.subscribe("engine_pos", &listener, 296));
  // Subscribing the same listener again with another number succeeds but adds no second registry
  // entry, hence before + 1 below.
  EXPECT_TRUE(service.subscribe("engine_pos", &listener, 7));
  std::vector<orvo_app::MessageRegistry::Subscription> subs = CloudMsgEnginePosSubscriptions();
  ASSERT_EQ(subs.size(), before + 1);
  EXPECT_EQ(subs.back().group, 16u);
  EXPECT_EQ(subs.back().priority, 1);
  EXPECT_EQ(subs.back().observer, static_cast<void*>(&listener));

  EXPECT_TRUE(service.unsubscribe(&listener));
  EXPECT_EQ(CloudMsgEnginePosSubscriptions().size(), before);
  // Unsubscribing a listener that is already gone still reports true.
  EXPECT_TRUE(service.unsubscribe(&listener));
}

TEST(CloudConfigMessageTest, RegistryMatchesGroupPriorityAndObserver) {
  orvo_app::MessageRegistry& registry = orvo_app::MessageRegistry::instance();
  const std::string key = "test::RegistryMatchMsg";
  int a = 0;
  int b = 0;
  registry.unsubscribe("test::NoSuchKey", 1, 1, &a);  // no list: nothing happens
  registry.subscribe(key, 1, 1, &a, nullptr);
  registry.subscribe(key, 1, 2, &a, nullptr);  // other priority: a second subscription
  registry.subscribe(key, 2, 1, &a, nullptr);  // other group
  registry.subscribe(key, 1, 1, &b, nullptr);  // other observer
  registry.subscribe(key, 1, 1, &a, nullptr);  // duplicate
  // Five subscribe calls leave four entries, because only the last repeats group, priority and
  // observer together.
  ASSERT_EQ(registry.subscriptions(key).size(), 4u);

  registry.unsubscribe(key, 1, 2, &a);
  std::vector<orvo_app::MessageRegistry::Subscription> left = registry.subscriptions(key);
  ASSERT_EQ(left.size(), 3u);
  // The removal takes out the second entry alone and keeps the order of the rest: (1, 1, a), (2,
  // 1, a), (1, 1, b).
  EXPECT_EQ(left[0].priority, 1);
  EXPECT_EQ(left[1].group, 2u);
  EXPECT_EQ(left[2].observer, static_cast<void*>(&b));
  EXPECT_TRUE(registry.subscriptions("test::NoSuchKey").empty());
}

}  // namespace

namespace {

TEST(CloudConfigMessageTest, ContextDefaultsOfTheEighthAndEleventhSlots) {
  orvo_app::AppContext context;
  // dynamic_cast yields null for any other class, so the null checks below also verify which
  // default class fills the slot.
  auto* eighth = dynamic_cast<orvo_app::DefaultEighthService*>(context.getServices().eighthService);
  auto* eleventh = dynamic_cast<orvo_app::DefaultEleventhService*>(context.getServices().eleventhService);
  ASSERT_NE(eighth, nullptr);
  ASSERT_NE(eleventh, nullptr);
  EXPECT_EQ(eighth->firstValue(), 0);
  EXPECT_EQ(eighth->secondValue(), 10);
  EXPECT_EQ(eleventh->firstText(), "");
  EXPECT_EQ(eleventh->secondText(), "");
  EXPECT_EQ(eleventh->thirdText(), "");
  EXPECT_NE(dynamic_cast<orvo_app::DefaultCloudConfigService*>(context.getServices().cloudConfigService), nullptr);
}

}  // namespace
