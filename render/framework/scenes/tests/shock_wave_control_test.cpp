// The host's shock-wave message: refused when short, otherwise handed to
// the framework's controller (made once through the installed factory):
// on with a positive duration, off with the enable byte cleared or a
// duration of 0 or less.
#include "render/framework/scenes/shock_wave_control.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace vitrel {
namespace {

// Logs each call as text, so one vector comparison shows which calls came and in what order. The
// parameters are kept apart, since their values are checked field by field.
class SwcRecorder : public ShockWaveControl {
 public:
  void Enable(int32_t id, int32_t category) override {
    calls.push_back("enable " + std::to_string(id) + " " + std::to_string(category));
  }
  void SetParameters(const ShockWaveParams& p) override {
    params = p;
    calls.push_back("parameters");
  }
  void Update() override { calls.push_back("update"); }
  void Disable() override { calls.push_back("disable"); }
  std::vector<std::string> calls;
  ShockWaveParams params;
};

// Counts the factory's calls: refused messages must make nothing, and later messages must reuse
// the first controller.
int g_swc_made = 0;
SmartPtr<ShockWaveControl> SwcMake(Framework*) {
  ++g_swc_made;
  return MakeSmart<SwcRecorder>();
}

std::vector<uint8_t> SwcMessage(float duration, uint8_t enable) {
  ShockWaveParams p;
  p.duration_ms = duration;
  p.fade_ms = 300.0f;
  // The buffer is 3 bytes longer than a full message, so an accepted one also shows that trailing
  // bytes are tolerated.
  std::vector<uint8_t> bytes(kShockWaveMessageBytes + 3, 0);
  memcpy(bytes.data(), &p, sizeof p);
  bytes[kShockWaveRecordBytes] = enable;
  return bytes;
}

TEST(ShockWaveControlTest, MessagesAreLengthCheckedAndSwitchTheWave) {
  const ShockWaveControlFactory installed = GetShockWaveControlFactory();
  SetShockWaveControlFactory(&SwcMake);
  g_swc_made = 0;
  {
    Framework framework;
    ASSERT_TRUE(framework.Init());
    std::vector<uint8_t> on = SwcMessage(1200.0f, 1);
    // This length ends just before index kShockWaveRecordBytes, where the enable byte sits, so the
    // message counts as short although the buffer holds more.
    EXPECT_FALSE(HandleShockWaveMessage(&framework, on.data(), kShockWaveRecordBytes)) << "no enable byte";
    EXPECT_FALSE(HandleShockWaveMessage(&framework, nullptr, on.size()));
    EXPECT_EQ(g_swc_made, 0);

    ASSERT_TRUE(HandleShockWaveMessage(&framework, on.data(), on.size()));
    auto* control = dynamic_cast<SwcRecorder*>(ServiceTable(&framework).Find(kShockWaveService).Get());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->calls, (std::vector<std::string>{"enable 614 71", "parameters", "update"}));
    EXPECT_FLOAT_EQ(control->params.fade_ms, 300.0f);
    // SwcMessage does not set the colour, so this is the default of ShockWaveParams carried
    // through the message bytes.
    EXPECT_FLOAT_EQ(control->params.color[1], 0.6f);

    struct Case {
      float duration;
      uint8_t enable;
    };
    for (const Case& c : {Case{1200.0f, 0}, Case{0.0f, 1}, Case{-5.0f, 1}}) {
      // The same recorder serves the whole loop, so its log is emptied to leave just this
      // message's calls.
      control->calls.clear();
      std::vector<uint8_t> off = SwcMessage(c.duration, c.enable);
      EXPECT_TRUE(HandleShockWaveMessage(&framework, off.data(), off.size()));
      EXPECT_EQ(control->calls, std::vector<std::string>{"disable"}) << c.duration << " " << int{c.enable};
    }
    EXPECT_EQ(g_swc_made, 1) << "one controller per framework";
    framework.Uninit();
  }
  SetShockWaveControlFactory(installed);
}

}  // namespace
}  // namespace vitrel
