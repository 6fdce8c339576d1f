// Choosing a map theme: what is only recorded and what switches the theme.
#include <gtest/gtest.h>

#include "map_modules/framework/view/style/map_style.h"

namespace {

// An empty path must stay empty: a slash added to it would turn no path into the root directory.
// The last case shows that normalising twice changes nothing.
TEST(MapThemeChoiceTest, PathsGetATrailingSlashOnce) {
  EXPECT_EQ("", veld::NormaliseThemeResPath(""));
  EXPECT_EQ("/data/themes/night/", veld::NormaliseThemeResPath("/data/themes/night"));
  EXPECT_EQ("/data/themes/night/", veld::NormaliseThemeResPath("/data/themes/night/"));
}

TEST(MapThemeChoiceTest, TheCurrentThemeAtTheSamePlaceIsOnlyRecorded) {
  using veld::MapThemeChoice;
  veld::MapThemeResourceState ready;
  ready.exists = true;
  ready.ready = true;
  ready.path = "/t/";
  ready.storageMode = 2;
  veld::MapThemeResourceState missing;
  // Differs from the ready resource only in its flag, so the two rows with night, /t and mode 2
  // show what readiness alone decides: recorded when ready, switched when not.
  veld::MapThemeResourceState notReady = ready;
  notReady.ready = false;
  const struct {
    const char* id;
    const char* path;
    int32_t mode;
    const veld::MapThemeResourceState* resource;
    MapThemeChoice choice;
  } cases[] = {
      {"", "/t", 2, &ready, MapThemeChoice::kRefused},
      {"night", "/t", 2, &ready, MapThemeChoice::kRecordOnly},  // path compared with its slash
      {"night", "/t/", 2, &ready, MapThemeChoice::kRecordOnly},
      {"night", "/u", 2, &ready, MapThemeChoice::kSwitch},      // another path
      {"night", "/t", 0, &ready, MapThemeChoice::kSwitch},      // another storage mode
      {"day", "/t", 2, &ready, MapThemeChoice::kSwitch},        // another theme
      {"night", "", 0, &missing, MapThemeChoice::kRecordOnly},  // built in and current
      {"night", "", 0, &notReady, MapThemeChoice::kRecordOnly},
      {"night", "/t", 2, &notReady, MapThemeChoice::kSwitch},
      {"day", "", 0, &missing, MapThemeChoice::kSwitch},
  };
  // The current theme is night for each row, so a row with day must switch even where path and
  // mode match the resource.
  for (const auto& c : cases) {
    veld::MapThemeParameter theme;
    theme.themeId = c.id;
    theme.resPath = c.path;
    theme.storageMode = c.mode;
    // The message leaves out the resource: the ready and not-ready rows for night, /t, 2 print the
    // same text and differ only in the expected choice.
    EXPECT_EQ(c.choice, veld::ChooseMapTheme(theme, "night", *c.resource)) << c.id << " " << c.path << " " << c.mode;
  }
}

}  // namespace
