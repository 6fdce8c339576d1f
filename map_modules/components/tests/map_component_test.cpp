// The map component base: the display-state record it creates lazily and
// accepts once, the redraw request after an asynchronous resource, and the
// byte copy of its resource holder.
#include "map_modules/components/map_component.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_base/common/common_constants.h"
#include "map_base/core/param/core_user_parameter.h"
#include "qtk/host_hooks.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

// A kind that keeps every base answer; it opens acceptInitialState.
class BareComponent : public MapComponent {
 public:
  BareComponent() : MapComponent(kComponentKindNone, nullptr) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  using MapComponent::acceptInitialState;
};

// The engine logger: keeps "module/tag: text" of every line.
class LogCapture : public qtk::IHostLogger {
 public:
  LogCapture() {
    hooks_.SetLogger(this);
    qtk::HostHooks::Install(&hooks_);
  }
  ~LogCapture() override { qtk::HostHooks::Install(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  void Log(uint32_t, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back(std::string(module) + "/" + tag + ": " + text);
  }
  std::vector<std::string> lines;

 private:
  qtk::HostHooks hooks_;
};

TEST(MapComponentTest, TheFirstCreationFilesOneInitialDisplayStateAndASecondAddsNothing) {
  BareComponent component;
  EXPECT_EQ(nullptr, component.getAnimationAttributes());
  component.createAnimationAttributes();
  ASSERT_NE(nullptr, component.getAnimationAttributes());
  EXPECT_EQ(1u, component.getAnimationAttributes()->Count());
  AnimationAttribute* state = component.findAnimationAttribute(kAnimAttrKeyState);
  ASSERT_NE(nullptr, state);
  EXPECT_EQ(kAnimAttrKeyState, state->getKey());
  EXPECT_EQ(kAnimAttrStateInitial, state->getState());
  EXPECT_EQ(0, state->getFlags());

  // A driver changed the record: a second creation neither replaces nor
  // resets it.
  state->setState(kAnimAttrStateRunning);
  component.createAnimationAttributes();
  EXPECT_EQ(1u, component.getAnimationAttributes()->Count());
  EXPECT_EQ(state, component.findAnimationAttribute(kAnimAttrKeyState));
  EXPECT_EQ(kAnimAttrStateRunning, state->getState());
}

TEST(MapComponentTest, ARecordADriverHoldsOutlivesTheComponent) {
  vitrel::SmartPtr<AnimationAttribute> held;
  {
    BareComponent component;
    component.createAnimationAttributes();
    held = vitrel::SmartPtr<AnimationAttribute>(component.findAnimationAttribute(kAnimAttrKeyState));
    // A record under a key that is taken is refused and stays the caller's.
    vitrel::SmartPtr<AnimationAttribute> other = vitrel::MakeSmart<AnimationAttribute>(kAnimAttrKeyState);
    EXPECT_FALSE(component.addAnimationAttribute(other.Get()));
    EXPECT_FALSE(component.addAnimationAttribute(nullptr));
  }
  ASSERT_TRUE(held);
  held->setFlag(kAnimAttrFlagState);
  EXPECT_EQ(kAnimAttrStateInitial, held->getState());
}

TEST(MapComponentTest, OnlyAnInitialDisplayStateIsAcceptedAsAChangeToReady) {
  struct Case {
    const char* what;
    int32_t state;  // -1: no record
    int32_t stateAfter;
    int32_t flagsAfter;
  };
  const Case cases[] = {
      {"initial state becomes a pending change to ready", kAnimAttrStateInitial, kAnimAttrStateReady,
       kAnimAttrFlagState},
      {"ready stays", kAnimAttrStateReady, kAnimAttrStateReady, 0},
      {"running stays", kAnimAttrStateRunning, kAnimAttrStateRunning, 0},
      {"no record: nothing", -1, -1, 0},
  };
  for (const Case& c : cases) {
    BareComponent component;
    if (c.state >= 0) {
      component.createAnimationAttributes();
      component.findAnimationAttribute(kAnimAttrKeyState)->setState(c.state);
    }
    component.acceptInitialState();
    AnimationAttribute* state = component.findAnimationAttribute(kAnimAttrKeyState);
    if (c.state < 0) {
      EXPECT_EQ(nullptr, state) << c.what;
      EXPECT_EQ(nullptr, component.getAnimationAttributes()) << c.what;
      continue;
    }
    ASSERT_NE(nullptr, state) << c.what;
    EXPECT_EQ(c.stateAfter, state->getState()) << c.what;
    EXPECT_EQ(c.flagsAfter, state->getFlags()) << c.what;
  }

  // Accepted once: the second application sees no change.
  BareComponent twice;
  twice.createAnimationAttributes();
  twice.acceptInitialState();
  twice.findAnimationAttribute(kAnimAttrKeyState)->clearFlags();
  twice.acceptInitialState();
  EXPECT_EQ(0, twice.findAnimationAttribute(kAnimAttrKeyState)->getFlags());
}

TEST(MapComponentTest, ARefreshIsAskedOnlyOfAViewWithItsUserParameters) {
  LogCapture log;
  BareComponent component;
  component.requireRefresh(nullptr);
  vitrel::Framework framework;
  framework.Init();
  framework.GetStateMachine()->SetupEntries();
  component.requireRefresh(&framework);  // no user parameters in its slot
  EXPECT_TRUE(log.lines.empty());

  vitrel::SmartPtr<CoreUserParameter> user = vitrel::MakeSmart<CoreUserParameter>(&framework);
  framework.GetUserSlots()[maco::kCoreUserParameterUserSlot] = user.Get();
  component.requireRefresh(&framework);
  size_t refreshLines = 0;
  for (const std::string& line : log.lines) {
    if (line == "map/texture.async: CMapEffectComponent Required for Render For Times:30") ++refreshLines;
  }
  EXPECT_EQ(1u, refreshLines);
  framework.GetUserSlots()[maco::kCoreUserParameterUserSlot] = nullptr;
  user->DetachFramework();
  framework.Uninit();
}

TEST(MapComponentTest, TheHolderReplacesItsByteCopyOnlyWithBytes) {
  const uint8_t first[] = {1, 2, 3};
  const uint8_t second[] = {9, 8};
  struct Case {
    const char* what;
    const uint8_t* bytes;
    int32_t length;
    const uint8_t* expected;
    int32_t expectedLength;
  };
  const Case cases[] = {
      {"length 0 keeps the copy", second, 0, first, 3},
      {"a negative length keeps the copy", second, -1, first, 3},
      {"null keeps the copy", nullptr, 2, first, 3},
      {"bytes replace the copy", second, 2, second, 2},
  };
  for (const Case& c : cases) {
    ComponentResourceHolder holder;
    holder.setBytes(first, 3);
    holder.setBytes(c.bytes, c.length);
    ASSERT_EQ(c.expectedLength, holder.getLength()) << c.what;
    ASSERT_NE(nullptr, holder.getBytes()) << c.what;
    EXPECT_EQ(0, memcmp(c.expected, holder.getBytes(), static_cast<size_t>(c.expectedLength))) << c.what;
  }

  // The copy is the holder's own: the caller's buffer may change.
  uint8_t buffer[] = {4, 5};
  ComponentResourceHolder holder;
  holder.setBytes(buffer, 2);
  buffer[0] = 0;
  EXPECT_EQ(4, holder.getBytes()[0]);
  holder.clearBytes();
  EXPECT_EQ(nullptr, holder.getBytes());
  EXPECT_EQ(0, holder.getLength());
}

}  // namespace
}  // namespace veld
