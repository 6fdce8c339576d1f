// Colour parameters: records by kind and version, random and HSV colours,
// easing, curves and the inheritance and fade steps.
#include "particle/runtime/nodes/colour_param.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/node_record_constants.h"
#include "particle/runtime/play_state.h"

namespace particle {
namespace {

// Each test compares whole packed colours, with red in the lowest byte and alpha in the highest,
// so one wrong channel fails the check. Random draws run between two equal ends, which leaves a
// single possible result whatever the sequence gives. Creation and update run in turn on one
// shared state, and the record reader is fed byte lists built by hand.
constexpr uint32_t kRed = 0xFF0000FFu;  // (255, 0, 0, 255)
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

TEST(ColourParamTest, RandomAndHsvColours) {
  PlayState random(3);
  EXPECT_EQ(DrawRandomColour(RandomColour{kColourModeRgb, kRed, kRed}, random), kRed);
  struct Case {
    uint32_t hsv;
    uint32_t rgb;
  };
  // Hue runs over 252 steps, so a third of the circle is 84 and gives green, while 252 comes back
  // round to red. Alpha passes through the conversion unchanged.
  const Case cases[] = {
      {PackColour(0, 255, 255, 128), PackColour(255, 0, 0, 128)},
      {PackColour(84, 255, 255, 255), PackColour(0, 255, 0, 255)},
      {PackColour(255, 255, 255, 255), PackColour(255, 0, 0, 255)},  // 255 counts as 252
      {PackColour(100, 0, 200, 7), PackColour(200, 200, 200, 7)},    // no saturation: grey
  };
  for (const Case& c : cases) EXPECT_EQ(HsvToRgb(c.hsv), c.rgb) << std::hex << c.hsv;
  const uint32_t hsv = PackColour(0, 255, 255, 128);
  EXPECT_EQ(DrawRandomColourConverted(RandomColour{kColourModeHsv, hsv, hsv}, random), PackColour(255, 0, 0, 128));
}

TEST(ColourParamTest, EasingCurvesInheritanceAndFade) {
  PlayState random(1);
  // Black to white at half the life.
  EXPECT_EQ(EaseColour(EasingCoefficients{0, 0, 1}, kBlack, kWhite, false, 5.0f, 10.0f),
            PackColour(127, 127, 127, 255));

  // A curve base of 200 and a curve of 100 clamp to 255.
  KeyCurveColour curves;
  curves.Init();
  // Red gives 200 + 100 = 300 and is cut to 255, green and blue give 0 + 100, and alpha reaches
  // 155 + 100 = 255 exactly.
  for (KeyCurve* c : {&curves.r, &curves.g, &curves.b, &curves.a}) c->defaultValue = 100.0f;
  const float base[4] = {200, 0, 0, 155};
  EXPECT_EQ(CurveColour(curves, base, 3.5f), PackColour(255, 100, 100, 255));

  // A fixed white colour inheriting a parent's alpha of 128.
  ColourParam white;
  white.fixed = kWhite;
  ColourContext context;
  context.inheritance = kInheritAtCreation;
  context.inheritedColour = PackColour(255, 255, 255, 128);
  ColourState state;
  InitColour(white, random, context, &state);
  EXPECT_EQ(state.colour, PackColour(255, 255, 255, 128));
  // A fade of one half halves the alpha before inheritance.
  context.inheritance = kInheritNone;
  context.fade = 0.5f;
  // The update starts again from the parameter's own alpha: 255 * 0.5 = 127.5, cut to 127. Scaling
  // the inherited 128 left by InitColour would give 64.
  UpdateColour(white, context, &state);
  EXPECT_EQ(state.colour, PackColour(255, 255, 255, 127));
}

TEST(ColourParamTest, RecordsByKindAndVersion) {
  struct Case {
    const char* name;
    int32_t version;
    bool curvesAllowed;
    std::vector<uint8_t> bytes;
    bool ok;
    // Checked for failing records too, so the reader must store the kind before it rejects the
    // rest.
    int32_t kind;
    size_t consumed;
  };
  auto le = [](std::initializer_list<uint32_t> words, std::vector<uint8_t> tail = {}) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  };
  std::vector<uint8_t> randomV4 = le({kColourRandom});
  // The mode byte sits between the kind and the two colours: 4 + 1 + 4 + 4 = 13 bytes, against 12
  // without it.
  randomV4.push_back(kColourModeHsv);
  for (uint32_t w : {kWhite, kBlack})
    for (int i = 0; i < 4; ++i) randomV4.push_back(static_cast<uint8_t>(w >> (8 * i)));
  const Case cases[] = {
      {"fixed", 13, true, le({kColourFixed, kRed}), true, kColourFixed, 8},
      {"random before v4 has no mode", 3, true, le({kColourRandom, kWhite, kBlack}), true, kColourRandom, 12},
      {"random v4 has a mode byte", 4, true, randomV4, true, kColourRandom, 13},
      {"curves of a ribbon read nothing", 13, false, le({kColourCurves}), true, kColourCurves, 4},
      {"curves cut short", 13, true, le({kColourCurves, 0, 0}), false, kColourCurves, 0},
      {"a kind outside the table", 13, true, le({7, 0}), false, 7, 0},
      {"easing cut short", 13, true, le({kColourEasing, kWhite}), false, kColourEasing, 0},
  };
  for (const Case& c : cases) {
    // A fresh copy normally has no spare capacity, so a memory checker can catch a read past the
    // last byte.
    std::vector<uint8_t> exact(c.bytes);
    bmd::ByteCursor cursor(exact.data(), exact.size());
    ColourParam param;
    EXPECT_EQ(ReadColourParam(cursor, c.version, c.curvesAllowed, &param), c.ok) << c.name;
    EXPECT_EQ(param.kind, c.kind) << c.name;
    if (c.ok) EXPECT_EQ(exact.size() - cursor.left(), c.consumed) << c.name;
  }
}

}  // namespace
}  // namespace particle
