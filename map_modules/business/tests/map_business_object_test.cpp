/*
 * Checks the objects that hold a map setting from the moment it is requested until a view takes it
 * over. A set call stores the value as pending, take hands it out and clears the pending state,
 * and process does the same but applies the value to a view. The value tests pass a null view to
 * set and look at the result with take, so they need no map; the last test runs process on a real
 * CMapView. What a second set does before the take differs by object: it may replace the value,
 * merge a flag, or touch one texture type only.
 */
#include "map_modules/business/map_business_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/business/messages/map_message.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {
namespace {

// The argument list is empty until the first call, so a call with three zeros can be told from no
// call.
class BusinessTestObserver : public IMapBusinessDataObserver {
 public:
  void onBusinessData(int32_t code, int32_t arg1, int32_t arg2) override {
    ++calls;
    lastArgs = {code, arg1, arg2};
  }
  int calls = 0;
  std::vector<int32_t> lastArgs;
};

TEST(MapBusinessObjectTest, CreatorMakesEveryNumberButSix) {
  // Runs one step past both ends: -1, 6 and 8 must give null, the other seven an object with
  // nothing pending.
  for (int32_t i = -1; i <= 8; ++i) {
    std::unique_ptr<MapBusinessObject> object(CreateMapBusinessObject(i));
    const bool expected = i >= 0 && i <= 7 && i != 6;
    EXPECT_EQ(expected, object != nullptr) << "number " << i;
    if (object) {
      EXPECT_FALSE(object->isPending());
    }
  }
}

TEST(MapBusinessObjectTest, LatestValueWins) {
  Business_SetDynamicSky sky;
  MsgDataDynamicSky first;
  first.isOn = 0;
  first.sunDirection[0] = 1.0f;
  MsgDataDynamicSky second;
  second.isOn = 1;
  second.bMakeCubeMap = 0;
  second.sunDirection[0] = 2.0f;
  // The second set replaces the whole value, so switch, cube map flag and direction all come from
  // it.
  sky.set(nullptr, first);
  sky.set(nullptr, second);
  MsgDataDynamicSky taken;
  ASSERT_TRUE(sky.take(&taken));
  EXPECT_EQ(1, taken.isOn);
  EXPECT_EQ(0, taken.bMakeCubeMap);
  EXPECT_FLOAT_EQ(2.0f, taken.sunDirection[0]);
  EXPECT_FALSE(sky.take(&taken));  // taken once

  Business_SetLanguage language;
  MsgDataLanguage taken2;
  // With nothing pending, take returns false and leaves the target as it was, here with its own
  // default language.
  EXPECT_FALSE(language.take(&taken2));
  EXPECT_EQ("zh-Hans", taken2.language);  // the default
  language.set(nullptr, MsgDataLanguage{"en", 1});
  language.set(nullptr, MsgDataLanguage{"de", 2});
  ASSERT_TRUE(language.take(&taken2));
  EXPECT_EQ("de", taken2.language);
  EXPECT_EQ(2, taken2.value);
}

TEST(MapBusinessObjectTest, CustomPathLengthsOutsideOneTo255AreRefused) {
  Business_SetCustomPath path;
  struct Case {
    size_t length;
    // Both limits are tested from each side: 1 and 255 pass, 0 and 256 don't.
    bool accepted;
  } cases[] = {{0, false}, {1, true}, {255, true}, {256, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.accepted, path.set(nullptr, CustomStylePath{std::string(c.length, 'p')})) << c.length;
    CustomStylePath taken;
    // The row before has already been taken, so a refused length finds nothing pending and take
    // fails too.
    EXPECT_EQ(c.accepted, path.take(&taken)) << c.length;
    if (c.accepted) {
      EXPECT_EQ(c.length, taken.path.size());
    }
  }
  // A refused request leaves an earlier pending path alone.
  ASSERT_TRUE(path.set(nullptr, CustomStylePath{"/style/a"}));
  EXPECT_FALSE(path.set(nullptr, CustomStylePath{""}));
  CustomStylePath taken;
  ASSERT_TRUE(path.take(&taken));
  EXPECT_EQ("/style/a", taken.path);
}

TEST(MapBusinessObjectTest, ForceFlagsAreOredUntilTaken) {
  Business_SetMapModeState modeState;
  BusinessTestObserver first;
  BusinessTestObserver second;
  SetMapModeState forced;
  forced.state = MapModeState{1, 1, 1, 0};
  forced.force = 1;
  SetMapModeState plain;
  plain.state = MapModeState{2, 0, 5, 7};
  plain.fadeOut = 1;
  plain.force = 0;
  modeState.set(nullptr, forced, &first);
  // The state and the listener come from this later request, but the force flag is combined with
  // the earlier one: 1 | 0 stays 1.
  modeState.set(nullptr, plain, &second);

  SetMapModeState taken;
  IMapBusinessDataObserver* listener = nullptr;
  ASSERT_TRUE(modeState.take(&taken, &listener));
  EXPECT_EQ(2, taken.state.mapMode);
  EXPECT_EQ(0, taken.state.mapTime);
  EXPECT_EQ(5, taken.state.mapState);
  EXPECT_EQ(7, taken.state.bResignActive);
  EXPECT_EQ(1, taken.fadeOut);
  EXPECT_EQ(1, taken.force);  // forced stays forced
  // Only the last listener is kept; the first one is replaced along with its request.
  EXPECT_EQ(&second, listener);

  // Once taken the force is gone: a later unforced request stays unforced,
  // and nothing is written when nothing is pending.
  modeState.set(nullptr, plain, nullptr);
  ASSERT_TRUE(modeState.take(&taken, &listener));
  EXPECT_EQ(0, taken.force);
  EXPECT_EQ(nullptr, listener);
  // A marker value: if the failing take wrote anything, 99 would be gone.
  taken.state.mapMode = 99;
  EXPECT_FALSE(modeState.take(&taken, &listener));
  EXPECT_EQ(99, taken.state.mapMode);
}

TEST(MapBusinessObjectTest, InternalTexturesPerTypeAndEmptyCancels) {
  Business_SetInternalTexture textures;
  const uint8_t bytesA[] = {1, 2, 3};
  const uint8_t bytesB[] = {4, 5};
  const uint8_t bytesC[] = {6};
  // The request only points at the caller's bytes, so the arrays must live at least until set
  // returns.
  auto request = [](int32_t type, const char* name, const uint8_t* bytes, size_t length) {
    MsgDataInternalTexture texture;
    texture.type = type;
    texture.name = name;
    texture.buffer = bytes;
    texture.bufferLen = length;
    return texture;
  };

  // Two types: both kept, ascending by type; the same type: the last wins.
  textures.set(nullptr, request(30, "b", bytesB, sizeof bytesB));
  // Set after type 30 but expected first below, which shows that the order follows the type and
  // not the calls.
  textures.set(nullptr, request(12, "a", bytesA, sizeof bytesA));
  textures.set(nullptr, request(30, "c", bytesC, sizeof bytesC));
  std::vector<InternalTextureRecord> taken;
  ASSERT_TRUE(textures.take(&taken));
  ASSERT_EQ(2u, taken.size());
  EXPECT_EQ(12, taken[0].type);
  EXPECT_EQ("a", taken[0].name);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), taken[0].bytes);
  EXPECT_EQ(30, taken[1].type);
  EXPECT_EQ("c", taken[1].name);
  EXPECT_EQ((std::vector<uint8_t>{6}), taken[1].bytes);

  // An empty request cancels the pending texture of its type only.
  textures.set(nullptr, request(12, "a", bytesA, sizeof bytesA));
  textures.set(nullptr, request(30, "b", bytesB, sizeof bytesB));
  textures.set(nullptr, request(12, "a", nullptr, 0));
  ASSERT_TRUE(textures.take(&taken));
  ASSERT_EQ(1u, taken.size());
  EXPECT_EQ(30, taken[0].type);

  // Cancelling the only pending texture leaves nothing pending.
  textures.set(nullptr, request(12, "a", bytesA, sizeof bytesA));
  // The pointer is valid here and only the length is zero, which is enough to cancel.
  textures.set(nullptr, request(12, "a", bytesA, 0));
  EXPECT_FALSE(textures.isPending());
  EXPECT_FALSE(textures.take(&taken));
}

// The tables are copied in set, and the stored length leaves out the extra zero: four bytes give a
// vector of five and a length of 4.
TEST(MapBusinessObjectTest, FilterCopiesTablesWithTrailingZeroAndSkipsEmptyOnes) {
  Business_Set3DFilter filter;
  std::vector<uint8_t> night = {9, 8, 7, 6};
  MsgData3DFilter request;
  request.isOn = 1;
  request.bufferDayLUT = night.data();
  request.bufferDayLUTLen = 0;  // length 0: not copied
  request.bufferNightLUT = night.data();
  request.bufferNightLUTLen = 4;
  request.colors = 16;
  filter.set(nullptr, request);
  // Changes the caller's buffer after set; the 9 expected below can only come from a copy.
  night[0] = 0;  // the object holds its own copy

  Pending3DFilter taken;
  ASSERT_TRUE(filter.take(&taken));
  EXPECT_TRUE(taken.dayLUT.empty());
  EXPECT_EQ(0, taken.dayLUTLen);
  EXPECT_EQ((std::vector<uint8_t>{9, 8, 7, 6, 0}), taken.nightLUT);
  EXPECT_EQ(4, taken.nightLUTLen);
  EXPECT_EQ(16, taken.colors);
  EXPECT_FALSE(filter.take(&taken));
}

// Applying needs a view: with one, the pending values reach it; without
// one, process does nothing and the value stays pending.
TEST(MapBusinessObjectTest, ProcessAppliesOnceToTheView) {
  vitrel::SmartPtr<CMapView> view = vitrel::MakeSmart<CMapView>(4);
  Business_SetCustomPath path;
  ASSERT_TRUE(path.set(view.Get(), CustomStylePath{"/styles/custom"}));
  path.process(nullptr);
  EXPECT_TRUE(path.isPending());
  path.process(view.Get());
  EXPECT_FALSE(path.isPending());
  // Reads the path back from the view, which proves it was applied and not merely dropped from the
  // pending state.
  EXPECT_EQ("/styles/custom", view->parts().styling.getCustomStylePath());

  Business_SetMapModeState modeState;
  BusinessTestObserver observer;
  SetMapModeState value;
  value.state.mapMode = 3;
  modeState.set(view.Get(), value, &observer);
  modeState.process(view.Get());
  // The second run finds nothing pending, so the observer is called once in total.
  modeState.process(view.Get());
  EXPECT_EQ(1, observer.calls);
  // The observer is told three zeros, not the mode 3 that was applied.
  EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), observer.lastArgs);
}

}  // namespace
}  // namespace veld
