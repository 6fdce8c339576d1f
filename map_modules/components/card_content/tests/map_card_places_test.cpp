// The placeholder and text elements: places made from URIs, their
// parameters and animation answers; text bounds, flips and rolling numbers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "glyph/resource/uri.h"
#include "map_modules/components/card_content/map_placeholder_marker.h"
#include "map_modules/components/card_content/map_text_marker.h"

namespace veld {
namespace {

// Places that count their pauses; "lottie" places refuse animations.
class CountingPlace : public MapCardPlaceBase {
 public:
  // The constructor and destructor keep a count shared by all instances, which lets a test see
  // that a replaced place was really destroyed. Tests that compare it with an exact number need
  // earlier places to be gone already.
  CountingPlace(const zrc::Uri& uri, bool lottie) : MapCardPlaceBase(uri, 1), lottie_(lottie) { ++alive; }
  ~CountingPlace() override { --alive; }
  void pause() override { ++pauses; }
  void draw(vitrel::LayoutParameter*, MapMarkerDrawState*, MapMarkerRenderCtx*, const float*) override { ++draws; }
  bool acceptsAnimation(int32_t) const override { return !lottie_; }
  static int alive;
  int pauses = 0;
  int draws = 0;

 private:
  bool lottie_;
};
int CountingPlace::alive = 0;

class UriPlaceFactory : public IMapCardPlaceFactory {
 public:
  // Counts every request, including those answered with null for an unknown scheme. The caller
  // owns the returned place.
  std::unique_ptr<MapCardPlaceBase> createPlace(const zrc::Uri& uri) override {
    ++made;
    const std::string scheme = uri.GetScheme();
    if (scheme == "lottie") return std::make_unique<CountingPlace>(uri, true);
    if (scheme == "skeleton") return std::make_unique<CountingPlace>(uri, false);
    return nullptr;
  }
  int made = 0;
};

TEST(MapPlaceholderMarkerTest, EachSetDataMakesANewPlaceAndUnknownUrisKeepTheOldOne) {
  UriPlaceFactory factory;
  MapPlaceholderMarker marker;
  // A marker that has no place yet accepts animations and reports itself visible.
  EXPECT_TRUE(marker.acceptsAnimation(kCardAnimatedAlpha));
  EXPECT_TRUE(marker.updateVisibility(nullptr));
  marker.setData("skeleton://a/b?speed=1&loop=0", 7, 3, &factory);
  MapCardPlaceBase* first = marker.place();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(7, first->value());
  EXPECT_EQ(3, first->tag());
  EXPECT_EQ(1, CountingPlace::alive);
  // Identical arguments still rebuild the place. The test relies on the two counters instead of
  // comparing addresses, because a new place may be allocated where the old one was.
  marker.setData("skeleton://a/b?speed=1&loop=0", 7, 3, &factory);
  EXPECT_NE(nullptr, marker.place());
  EXPECT_EQ(2, factory.made);
  EXPECT_EQ(1, CountingPlace::alive);  // the old place is gone
  MapCardPlaceBase* second = marker.place();
  // When the factory returns null, the marker keeps both its place and its earlier URI. A null
  // factory, tried below, also leaves the place as it was.
  marker.setData("unknown://x", 1, 1, &factory);
  EXPECT_EQ(second, marker.place());
  EXPECT_EQ("skeleton://a/b?speed=1&loop=0", marker.uri());
  marker.setData("lottie://x", 1, 1, nullptr);
  EXPECT_EQ(second, marker.place());
  EXPECT_TRUE(marker.acceptsAnimation(kCardAnimatedAlpha));
  // The answer now comes from the new place, which refuses animations. The pointer in second
  // dangles from here on and must not be used again.
  marker.setData("lottie://x?a=1", 1, 1, &factory);
  EXPECT_FALSE(marker.acceptsAnimation(kCardAnimatedAlpha));
}

TEST(MapPlaceholderMarkerTest, OnlyParametersOfTheUriChangeAndAPausedPlaceKeepsItsRectangle) {
  UriPlaceFactory factory;
  MapPlaceholderMarker marker;
  marker.setId("ext");
  marker.setRect(1, 2, 30, 40);
  // With no place there is nothing to prepare, so the result is false.
  EXPECT_FALSE(marker.prepare(nullptr, nullptr));
  marker.setData("skeleton://a?speed=1", 0, 0, &factory);
  MapCardPlaceBase* place = marker.place();
  EXPECT_TRUE(place->applyParams());
  // isChanged() reads true after the parameters have been applied, and false once setPlaceParam
  // has stored a new value.
  EXPECT_TRUE(place->isChanged());
  // The URI has no "other" in its query, so the call adds no entry and leaves the flag as it was.
  marker.setPlaceParam("other", "2");
  EXPECT_EQ(1u, place->params().size());
  EXPECT_TRUE(place->isChanged());
  marker.setPlaceParam("speed", "2");
  EXPECT_EQ("2", place->params().at("speed"));
  EXPECT_FALSE(place->isChanged());
  EXPECT_TRUE(marker.prepare(nullptr, nullptr));
  EXPECT_TRUE(place->isReady());

  MapMarkerDrawState state;
  // Visibility is looked up by the marker's id, "ext". A hidden place is paused but still receives
  // its draw call, so both counters reach 1.
  state.placeVisibility["ext"] = false;
  marker.draw(nullptr, &state, nullptr);
  auto* counting = static_cast<CountingPlace*>(place);
  EXPECT_EQ(1, counting->pauses);
  EXPECT_EQ(1, counting->draws);
  float bounds[4];
  // Bounds come out as edges, not as a size: 1 + 30 = 31 and 2 + 40 = 42.
  ASSERT_TRUE(marker.getBounds(nullptr, nullptr, bounds, true));
  EXPECT_EQ((std::vector<float>{1, 2, 31, 42}), std::vector<float>(bounds, bounds + 4));
}

TEST(CardRollingNumberTest, OnlyOneToNineDigitsRollInSixtyFourBits) {
  struct Case {
    std::u16string text;
    int64_t value;
  };
  const Case cases[] = {{u"120", 120},
                        {u"0", 0},
                        {u"999999999", 999999999},
                        {u"1234567890", kCardRollingNotANumber},
                        {u"", kCardRollingNotANumber},
                        {u"12a", kCardRollingNotANumber},
                        {u"-5", kCardRollingNotANumber}};
  for (const Case& c : cases) EXPECT_EQ(c.value, CardRollingNumber(c.text));
  struct Roll {
    int64_t number;
    float p;
    const char* text;
  };
  // The product is cut, not rounded: 7 × 0.99 = 6.93 gives "6". Nine digits need wider arithmetic
  // than float, where 999999999 would become 1000000000.
  const Roll rolls[] = {
      {120, 0.5f, "60"}, {120, 1.0f, "120"}, {120, 0.0f, "0"}, {999999999, 1.0f, "999999999"}, {7, 0.99f, "6"}};
  for (const Roll& r : rolls) EXPECT_EQ(r.text, CardRollingText(r.number, r.p)) << r.number << " " << r.p;
}

// Makes one glyph per UTF-16 unit and fills in only its character, leaving positions and widths at
// their defaults. It takes any text, so the tests also use it for non-numeric ones.
glyph::TextLayoutSpan Digits(const std::u16string& text) {
  glyph::TextLayoutSpan span;
  for (char16_t c : text) {
    glyph::TextLayoutGlyph g;
    g.character = glyph::GlyphCharacter(static_cast<uint16_t>(c));
    span.glyphs.push_back(g);
  }
  return span;
}

// The text factor of a frame rolls a numeric text only when it changes,
// and a factor of 1 gives the text back as it was laid out.
TEST(MapTextMarkerTest, TheTextFactorRollsANumberAndGivesItsTextBack) {
  MapTextMarker text;
  glyph::TextLayoutSpan laid = Digits(u"120");
  // This position and the width below mark the original layout. Finding them again at the end
  // proves the saved layout came back, rather than a new one built from the digits.
  laid.glyphs[1].x = 7.0f;
  laid.w = 21.0f;
  text.setLayout(laid);
  text.setTextFactor(1.0f);  // the text as it is
  EXPECT_EQ("", text.rolledText());
  text.setTextFactor(0.5f);
  EXPECT_EQ("60", text.rolledText());
  // Each roll starts from the original number: 120 × 0.25 = 30. Starting from the "60" on display
  // would give 15.
  text.setTextFactor(0.25f);
  EXPECT_EQ("30", text.rolledText());
  text.setTextFactor(1.0f);
  EXPECT_EQ("", text.rolledText());
  ASSERT_EQ(3u, text.layoutSpans().glyphs.size());
  EXPECT_FLOAT_EQ(7.0f, text.layoutSpans().glyphs[1].x);
  EXPECT_FLOAT_EQ(21.0f, text.layoutSpans().w);
  // A new layout starts unrolled.
  text.setTextFactor(0.5f);
  text.setLayout(Digits(u"8"));
  EXPECT_FLOAT_EQ(1.0f, text.textFactor());
  // The earlier "120" must not return here. One glyph shows that the new layout also replaced the
  // text kept for restoring.
  text.setTextFactor(1.0f);
  EXPECT_EQ(1u, text.layoutSpans().glyphs.size());
}

TEST(MapTextMarkerTest, AnimateNumberRollsNumericTextsAndLeavesOthers) {
  MapTextMarker text;
  text.setLayout(Digits(u"120"));
  text.animateNumber(1.0f);  // nothing rolled yet
  EXPECT_EQ("", text.rolledText());
  text.animateNumber(0.5f);
  EXPECT_EQ("60", text.rolledText());
  EXPECT_EQ(-1, text.layoutVersion());
  // Once a number has rolled, a factor of 1 here leaves "120" as rolled text, whereas
  // setTextFactor(1) clears it.
  text.animateNumber(1.0f);
  EXPECT_EQ("120", text.rolledText());

  MapTextMarker words;
  words.setLayout(Digits(u"12 km"));
  words.animateNumber(0.5f);
  EXPECT_EQ("", words.rolledText());
  MapTextMarker tooLong;
  // Eleven digits are past the limit of nine, so the text stays as laid out, just like one with
  // letters in it.
  tooLong.setLayout(Digits(u"12345678901"));
  tooLong.animateNumber(0.5f);
  EXPECT_EQ("", tooLong.rolledText());
}

TEST(MapTextMarkerTest, BoundsAnchorByTheBoxOrTheReferenceSizesAndBothAxesFlip) {
  MapTextMarker text;
  text.setRect(10, 5, 40, 20);
  text.setAnchor(0.5f, 0.5f);
  const float refW = 100.0f, refH = 60.0f;
  float out[4];
  // Empty box: bx = -0.5 × 100, by = 0.5 × 60.
  ASSERT_TRUE(text.getBounds(&refW, &refH, out, false));
  // Left is 10 - 50 = -40 and right is -40 + 40 = 0. With the last argument false y points up: 30
  // - 5 = 25 is the upper edge and 25 - 20 = 5 the lower, stored first.
  EXPECT_EQ((std::vector<float>{-40, 5, 0, 25}), std::vector<float>(out, out + 4));
  text.setTextBox(0, 0, 80, 40);
  // A text box that is set wins over the reference sizes. With the last argument true y points
  // down, so the vertical edges are 5 - 20 = -15 and -15 + 20 = 5.
  ASSERT_TRUE(text.getBounds(&refW, &refH, out, true));
  // bx = -40, by = 20: left -30, top -5.
  EXPECT_EQ((std::vector<float>{-30, -15, 10, 5}), std::vector<float>(out, out + 4));
  // Without a rectangle or text box there are no bounds to give, even with reference sizes.
  MapTextMarker empty;
  EXPECT_FALSE(empty.getBounds(&refW, &refH, out, false));

  struct Case {
    int32_t mode;
    float x, y;
  };
  // Axis 50: flipped x = 100 - 10 - 40 = 50, flipped y = 100 - 5 - 20 = 75.
  const Case cases[] = {{0, 10, 5}, {1, 50, 75}, {2, 50, 75}, {3, 50, 5}, {4, 10, 75}};
  // Modes 1 and 2 flip both axes, 3 only x and 4 only y. One marker serves all cases, so a flip
  // must not alter the stored rectangle: flipping x 50 again in mode 2 would give 100 - 50 - 40 =
  // 10.
  for (const Case& c : cases) {
    text.setFlipMode(c.mode);
    text.setFlipAxis(50.0f);
    EXPECT_EQ(c.x, text.getFlippedX()) << c.mode;
    EXPECT_EQ(c.y, text.getFlippedY()) << c.mode;
  }
}

}  // namespace
}  // namespace veld
