/*
 * GoogleTest cases that drive the scrolling sky effect through an in-memory texture source. A test
 * registers textures by id, describes the wanted sky in a ScrollSkyTypes value and hands it to
 * LoadScrollSkyRes, which asks the source for textures and returns replaced ones through Recycle.
 * Layout then turns the loaded state into a draw description that the test inspects. The effect
 * keeps its textures and its looping mode between loads, so the order of loads within a test
 * matters. The last test covers the separate decision whether a map state uses the scroll sky.
 */
#include "map_base/sky/sky_scroll_effect.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using maco::MapSkyScrollRenderEffect;
using maco::ScrollSkyTypes;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

// The fields stay public and mutable so that a test can change readiness after the effect has
// already seen the texture.
class FakeTexture : public maco::SkyTexture {
 public:
  FakeTexture(int32_t w, int32_t h, bool ready) : width(w), height(h), ready(ready) {}
  bool IsReady() const override { return ready; }
  int32_t GetWidth() const override { return width; }
  int32_t GetHeight() const override { return height; }
  int32_t width;
  int32_t height;
  bool ready;
};

// Sky textures by id; records what comes back to the recycler.
class FakeSource : public maco::SkyTextureSource {
 public:
  // The request is logged before the lookup, so a miss counts as well. An empty kinds list
  // therefore proves that the source was not asked at all.
  SmartPtr<maco::SkyTexture> GetTexture(int32_t kind, int32_t id) override {
    kinds.push_back(kind);
    auto found = textures.find(id);
    if (found == textures.end()) return nullptr;
    return SmartPtr<maco::SkyTexture>(found->second.Get());
  }
  // Only the pointer is noted; the map keeps its entry, so a recycled texture stays alive and can
  // be requested again.
  void Recycle(int32_t kind, maco::SkyTexture* texture) override {
    EXPECT_EQ(kind, maco::kSkyTextureKind);
    recycled.push_back(texture);
  }
  FakeTexture* Add(int32_t id, int32_t w = 1024, int32_t h = 512, bool ready = true) {
    textures[id] = MakeSmart<FakeTexture>(w, h, ready);
    return textures[id].Get();
  }
  std::map<int32_t, SmartPtr<FakeTexture>> textures;
  std::vector<int32_t> kinds;
  std::vector<maco::SkyTexture*> recycled;
};

// Both mix switches are on, so the tests control the cross-fade through the previous type and the
// start time alone. A start of -1 means no fade is running.
ScrollSkyTypes Types(int32_t current, int32_t previous = 0, int64_t mixStart = -1) {
  ScrollSkyTypes types;
  types.currentType = current;
  types.previousType = previous;
  types.mixEnabled = true;
  types.mixAllowed = true;
  types.mixStartMs = mixStart;
  return types;
}

maco::ScrollSkyView View() {
  maco::ScrollSkyView view;
  view.viewportWidth = 800.0f;
  view.viewportHeight = 600.0f;
  view.skyHeight = 150.0f;
  return view;
}

// The array index is the sky type. An id of 0 means no texture, which holds for type 0 and for
// types 7 and 8.
TEST(SkyScrollEffectTest, SkyTypesMapToTheirTextures) {
  const int32_t ids[] = {0, 1203, 1201, 1204, 1202, 1221, 1222, 0, 0};
  for (int32_t type = 0; type <= 8; ++type) EXPECT_EQ(maco::SkyTextureIdForType(type), ids[type]) << type;
}

TEST(SkyScrollEffectTest, MissingOrUnknownSkyFallsBackToTheRegularSky) {
  FakeSource source;
  source.Add(1201, 0, 0, /*ready=*/false);
  MapSkyScrollRenderEffect effect(&source);
  // Type 7 has no texture; type 0 asks nothing; a texture not ready is none.
  EXPECT_EQ(effect.RequireTextureBySkyType(7), nullptr);
  EXPECT_EQ(effect.RequireTextureBySkyType(0), nullptr);
  EXPECT_TRUE(source.kinds.empty());
  EXPECT_FALSE(effect.LoadScrollSkyRes(Types(7)));
  // The day texture exists but is not ready, and no earlier sky is loaded to stay on show, so the
  // load fails.
  EXPECT_FALSE(effect.LoadScrollSkyRes(Types(maco::kSkyDay)));
  maco::ScrollSkyDraw draw;
  EXPECT_FALSE(effect.Layout(View(), 0.9f, 1.0f, &draw));
  EXPECT_EQ(draw.geometry, nullptr);
}

TEST(SkyScrollEffectTest, ATextureWithoutSizeCountsAs1024By512) {
  FakeSource source;
  source.Add(1201, 0, 0);
  MapSkyScrollRenderEffect effect(&source);
  ASSERT_TRUE(effect.LoadScrollSkyRes(Types(maco::kSkyDay)));
  EXPECT_EQ(effect.GetTextureWidth(), 1024);
  EXPECT_EQ(effect.GetTextureHeight(), 512);
  maco::ScrollSkyDraw draw;
  ASSERT_TRUE(effect.Layout(View(), 0.9f, 1.0f, &draw));
  ASSERT_NE(draw.geometry, nullptr);
  EXPECT_EQ(draw.textureCount, 1);
  // A single sky fills both texture slots, so the second slot is not left empty.
  EXPECT_EQ(draw.textures[0], draw.textures[1]);
  EXPECT_EQ(draw.drawKey, 211013);
  // Tile 1 (band i = -1) spans x from 0 to the texture width.
  EXPECT_FLOAT_EQ(draw.geometry->positions[(6 + 3) * 3], 1024.0f);
  // Positions are x, y, z triples, so index 2 is the depth of the first vertex, taken from the
  // second argument of Layout. The index above, (6 + 3) * 3 = 27, skips the six vertices of tile 0
  // and three of tile 1.
  EXPECT_FLOAT_EQ(draw.geometry->positions[2], 0.9f);
}

TEST(SkyScrollEffectTest, ACrossFadeDrawsBothSkiesAndRecyclesWhatDropsOut) {
  FakeSource source;
  FakeTexture* day = source.Add(1201);
  FakeTexture* dusk = source.Add(1204);
  FakeTexture* night = source.Add(1202);
  MapSkyScrollRenderEffect effect(&source);
  ASSERT_TRUE(effect.LoadScrollSkyRes(Types(maco::kSkyDay)));
  EXPECT_EQ(effect.GetPreviousTexture(), nullptr);

  // Day -> dusk while the fade runs: dusk over day, weighted by the fade.
  ASSERT_TRUE(effect.LoadScrollSkyRes(Types(maco::kSkyDusk, maco::kSkyDay, 5000)));
  EXPECT_EQ(effect.GetCurrentTexture(), dusk);
  EXPECT_EQ(effect.GetPreviousTexture(), day);
  // Day moved from current to previous and is still in use, so nothing may go back yet.
  EXPECT_TRUE(source.recycled.empty());
  maco::ScrollSkyDraw draw;
  ASSERT_TRUE(effect.Layout(View(), 0.5f, 0.25f, &draw));
  EXPECT_EQ(draw.textureCount, 2);
  EXPECT_EQ(draw.textures[0], dusk);
  EXPECT_EQ(draw.textures[1], day);
  // The weight is one minus the fade value given to Layout: 1 - 0.25 = 0.75.
  EXPECT_FLOAT_EQ(draw.blendWeight, 0.75f);

  // Without a running fade the previous sky is not asked for and goes back.
  ASSERT_TRUE(effect.LoadScrollSkyRes(Types(maco::kSkyDusk, maco::kSkyDay, -1)));
  EXPECT_EQ(effect.GetPreviousTexture(), nullptr);
  ASSERT_EQ(source.recycled.size(), 1u);
  EXPECT_EQ(source.recycled[0], day);

  // A night sky that is not ready yet keeps dusk on show.
  night->ready = false;
  // The load still succeeds because dusk remains usable, unlike a first load with an unready
  // texture.
  EXPECT_TRUE(effect.LoadScrollSkyRes(Types(maco::kSkyNight)));
  EXPECT_EQ(effect.GetCurrentTexture(), dusk);
  night->ready = true;
  ASSERT_TRUE(effect.LoadScrollSkyRes(Types(maco::kSkyNight)));
  EXPECT_EQ(effect.GetCurrentTexture(), night);
  // The list accumulates over the whole test: day is entry 0, and dusk follows as entry 1 only
  // once night has replaced it.
  ASSERT_EQ(source.recycled.size(), 2u);
  EXPECT_EQ(source.recycled[1], dusk);
}

TEST(SkyScrollEffectTest, AnOverrideLoopsFourBandsForGood) {
  FakeSource source;
  source.Add(1201);
  source.Add(1221);
  MapSkyScrollRenderEffect effect(&source);
  ScrollSkyTypes types = Types(maco::kSkyDay, maco::kSkyDusk, 5000);
  types.skyOverride = maco::kSkyExtraFirst;
  ASSERT_TRUE(effect.LoadScrollSkyRes(types));
  EXPECT_TRUE(effect.IsLooping());
  EXPECT_EQ(effect.GetBandCount(), 4);
  EXPECT_EQ(effect.GetPreviousTexture(), nullptr);
  // Clearing the override does not undo looping: the same effect keeps its four bands although it
  // now loads the regular day sky.
  types.skyOverride = 0;
  ASSERT_TRUE(effect.LoadScrollSkyRes(types));
  EXPECT_TRUE(effect.IsLooping());
  EXPECT_EQ(effect.GetBandCount(), 4);
}

TEST(SkyScrollEffectTest, ScrollSkyIsUsedInItsStatesOnly) {
  maco::ScrollSkyConfig config = maco::DefaultCloudScrollSkyConfig();
  // The two keys differ only in the last argument: the default config lists the state with 22 but
  // not the one with 0.
  const int32_t navi = veld::MapModeTimeStateKey(0, 0, 22);
  const int32_t browse = veld::MapModeTimeStateKey(0, 0, 0);
  struct Case {
    bool parameter;
    uint8_t enable;
    bool anyState;
    int32_t key;
    bool uses;
  };
  const Case cases[] = {{true, 1, false, navi, true},
                        {true, 1, false, browse, false},
                        {true, 1, true, browse, true},
                        {false, 1, true, navi, false},
                        {true, 0, true, navi, false}};
  // The parameter, the enable flag and a matching state must all hold. Each case edits its own
  // copy of the config, so a cleared list cannot leak into the next one.
  for (const Case& c : cases) {
    maco::ScrollSkyConfig used = config;
    used.enable = c.enable;
    // An empty state list admits every state, which is why browse passes in the third case. It
    // does not override a disabled config, as the last case shows.
    if (c.anyState) used.states.clear();
    EXPECT_EQ(maco::UsesScrollSky(c.parameter, used, c.key), c.uses)
        << c.parameter << " " << int(c.enable) << " " << c.anyState << " " << c.key;
  }
}

}  // namespace
