#include "map_modules/components/map_card_component_token.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/theme_handler_factory.h"

namespace veld {
namespace {

class FixedThemeHandler : public IThemeHandler {
 public:
  explicit FixedThemeHandler(std::string value) : m_value(std::move(value)) {}
  std::string getValue(const std::string& token) override {
    lastToken = token;
    return m_value;
  }
  std::string getImageValue(const std::string& token) override {
    lastImageToken = token;
    return "image:" + token;
  }
  std::string lastToken;
  std::string lastImageToken;

 private:
  std::string m_value;
};

// Records every creation and release; creation can be made to fail.
class RecordingFactory : public ThemeHandlerFactory {
 public:
  IThemeHandler* create(int64_t contextId, const std::string& theme, int32_t mode) override {
    creates.push_back({contextId, theme, mode});
    if (failCreate) return nullptr;
    handlers.push_back(std::make_unique<FixedThemeHandler>(value));
    return handlers.back().get();
  }
  void release(IThemeHandler* handler) override { released.push_back(handler); }

  struct Create {
    int64_t contextId;
    std::string theme;
    int32_t mode;
  };
  std::vector<Create> creates;
  std::vector<IThemeHandler*> released;
  std::vector<std::unique_ptr<FixedThemeHandler>> handlers;
  std::string value = "#11223344";
  bool failCreate = false;
};

TEST(CardTokenColor, ReordersOnlyColoursWithAlpha) {
  const struct {
    const char* value;
    const char* expected;
  } cases[] = {
      {"#RRGGBBAA", "#AARRGGBB"}, {"#11223344", "#44112233"}, {"#RRGGBBAAxy", "#AARRGGBB"},
      {"#RRGGBB", "#RRGGBB"},     {"12345678x", "12345678x"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReorderTokenColor(c.value), c.expected) << c.value;
}

TEST(CardTokenHandler, LooksUpThroughOneHandlerPerContext) {
  RecordingFactory factory;
  CMapCardComponentToken token;
  EXPECT_EQ(token.getTokenValue("color_a", 1), "") << "no factory, no value";
  token.setFactory(&factory);
  ASSERT_TRUE(token.setTheme("day", 1));
  EXPECT_EQ(token.getTokenValue("color_a", 7), "#44112233");
  EXPECT_EQ(token.getTokenValue("color_b", 7), "#44112233");
  ASSERT_EQ(factory.creates.size(), 1u);
  EXPECT_EQ(factory.creates[0].contextId, 7);
  EXPECT_EQ(factory.creates[0].theme, "day");
  EXPECT_EQ(factory.creates[0].mode, 1);

  // A new context releases the old handler and makes a new one for the same theme.
  EXPECT_EQ(token.getTokenValue("color_a", 8), "#44112233");
  ASSERT_EQ(factory.creates.size(), 2u);
  EXPECT_EQ(factory.creates[1].contextId, 8);
  ASSERT_EQ(factory.released.size(), 1u);
  EXPECT_EQ(factory.released[0], factory.handlers[0].get());

  // Image URIs go to the image look-up.
  EXPECT_EQ(token.getTokenValue("http://a/b.png", 8), "image:http://a/b.png");
  EXPECT_EQ(factory.handlers[1]->lastImageToken, "http://a/b.png");
}

TEST(CardTokenHandler, SetThemeKeepsOrDropsTheHandler) {
  RecordingFactory factory;
  CMapCardComponentToken token;
  EXPECT_FALSE(token.setTheme("day", 0)) << "no factory";
  token.setFactory(&factory);
  EXPECT_TRUE(token.setTheme("day", 0));
  EXPECT_TRUE(token.setTheme("day", 0)) << "no handler yet: accepted again";
  token.getTokenValue("k", 1);
  ASSERT_TRUE(token.hasHandler());
  EXPECT_FALSE(token.setTheme("day", 0));
  EXPECT_TRUE(token.hasHandler());
  EXPECT_TRUE(factory.released.empty());

  EXPECT_TRUE(token.setTheme("day", 1));
  EXPECT_FALSE(token.hasHandler());
  EXPECT_EQ(factory.released.size(), 1u);
  token.getTokenValue("k", 1);
  EXPECT_EQ(factory.creates.back().mode, 1);
}

TEST(CardTokenHandler, FailedCreationAndEmptyValuesGiveEmptyText) {
  RecordingFactory factory;
  factory.failCreate = true;
  CMapCardComponentToken token;
  token.setFactory(&factory);
  EXPECT_EQ(token.getTokenValue("k", 5), "");
  EXPECT_EQ(token.getContextId(), 0) << "the context is kept only once a handler exists";
  EXPECT_EQ(token.getTokenValue("k", 5), "");
  EXPECT_EQ(factory.creates.size(), 2u) << "each look-up tries again";

  factory.failCreate = false;
  factory.value.clear();
  EXPECT_EQ(token.getTokenValue("k", 5), "");
  EXPECT_EQ(token.getContextId(), 5);
}

TEST(CardTokenHandler, DestructorReleasesTheHandler) {
  RecordingFactory factory;
  {
    CMapCardComponentToken token;
    token.setFactory(&factory);
    token.getTokenValue("k", 1);
  }
  EXPECT_EQ(factory.released.size(), 1u);
}

TEST(CardTokenHandler, UrisAndThemeTokensAreTokensPlainWordsAreNot) {
  CMapCardComponentToken token;
  EXPECT_TRUE(token.isToken("http://host/a.png"));
  EXPECT_TRUE(token.isToken("HTTPS://host/a.png"));
  EXPECT_TRUE(token.isToken("@Color_Text_Primary"));
  EXPECT_FALSE(token.isToken("plain words"));
  EXPECT_FALSE(token.isToken(""));
}

TEST(CardTokenHandler, ThemeTokenKindIsTheIndexOfThePrefix) {
  struct Case {
    const char* name;
    int32_t kind;
  };
  const Case cases[] = {
      {"@Color_Bg", 0},         {"@Font_Title", 1}, {"@Shadow_Card", 2}, {"@Radius_S", 3},      {"@Space_M", 4},
      {"@Gradient_Top", 5},     {"@Img_Arrow", 6},  {"@Map_Water", 7},   {"@Shorthand_Pad", 8}, {"@LineHeight_L", 9},
      {"@FontWeight_Bold", 10}, {"@Color_", 0},     {"@Color", 11},      {"@color_Bg", 11},     {"Color_Bg", 11},
      {" @Color_Bg", 11},       {"", 11},           {"@Unknown_X", 11},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind, GetThemeTokenKind(c.name)) << c.name;
}

}  // namespace
}  // namespace veld
