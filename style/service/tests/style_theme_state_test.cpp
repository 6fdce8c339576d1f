// The theme state of the style service: the restore of the custom theme
// around the theme's light state, and when a theme change drops the custom
// theme's skin slots.
#include "style/service/style_theme_state.h"

#include <gtest/gtest.h>

#include "style/framework/zv_skin_config.h"

namespace {

using style_service::StyleThemeState;

TEST(StyleThemeStateTest, LightStateRestoresTheCustomThemeOnlyWhenTheLastBaseStyleUsedIt) {
  struct Case {
    bool runtimeCustom;   // runtime state before the light state goes on
    bool baseWithCustom;  // the last base style was loaded with the custom theme
    bool restored;        // the light state going off asks for the custom theme again
  };
  const Case cases[] = {
      {true, true, true},
      {true, false, false},
      {false, true, false},
      {false, false, false},
  };
  for (const Case& c : cases) {
    StyleThemeState theme;
    theme.SetTheme(true, 7);
    ASSERT_TRUE(theme.DecideRuntime(c.baseWithCustom));
    theme.NoteBaseStyleLoaded();
    if (c.runtimeCustom != c.baseWithCustom) {
      ASSERT_TRUE(theme.DecideRuntime(c.runtimeCustom));
    }

    bool custom = true;
    ASSERT_TRUE(theme.TakeLightParam(true, &custom));
    EXPECT_FALSE(custom) << "the light state always turns to the default theme";
    ASSERT_TRUE(theme.DecideRuntime(false) || !c.runtimeCustom);

    custom = false;
    EXPECT_EQ(c.restored, theme.TakeLightParam(false, &custom)) << c.runtimeCustom << c.baseWithCustom;
    if (c.restored) {
      EXPECT_TRUE(custom);
      ASSERT_TRUE(theme.DecideRuntime(true));
      // The restore happens once: the next change of the light state
      // starts over.
      EXPECT_FALSE(theme.TakeLightParam(false, &custom));
    }
  }
}

TEST(StyleThemeStateTest, ThemeChangeUndecidesAndDropsCustomSlotsOnlyForANewCustomTheme) {
  StyleThemeState theme;
  EXPECT_EQ(style_service::kThemeUndecided, theme.GetRuntimeState());
  EXPECT_EQ(style_service::kThemeCurrent, theme.RuntimeSelection()) << "undecided counts as the current theme";
  EXPECT_TRUE(theme.SetTheme(true, 42));
  EXPECT_TRUE(theme.IsCustomTheme());
  EXPECT_FALSE(theme.SetTheme(true, 42)) << "the same custom theme keeps its slots";
  EXPECT_FALSE(theme.SetTheme(false, 43)) << "the default theme drops nothing";
  EXPECT_TRUE(theme.SetTheme(true, 43));

  ASSERT_TRUE(theme.DecideRuntime(true));
  EXPECT_FALSE(theme.DecideRuntime(true));
  EXPECT_EQ(kSkinSlotCustomTheme, theme.RuntimeSlot(false));
  EXPECT_EQ(kSkinSlotCustomStyleCustom, theme.RuntimeSlot(true));
  theme.SetTheme(true, 43);
  EXPECT_EQ(style_service::kThemeUndecided, theme.GetRuntimeState());
  EXPECT_EQ(kSkinSlotDefault, theme.RuntimeSlot(false));
  EXPECT_EQ(kSkinSlotCustomStyleDefault, theme.RuntimeSlot(true));
}

}  // namespace
