// Business data that ends in the view's framework: the 3D filter message
// (the settings kept in the user parameters, its colour tables as the
// internal textures 74 and 75) and internal textures, each set through the
// business-data facet and applied by the logic frame's business objects.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "devkit/fixture/fixture_icons.h"
#include "glyph/resource/texture_resource_manager.h"
#include "glyph/text/string_hash_key.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/tests/business_facet_test_support.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_binder_tables.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/resources/texture_resource.h"

namespace veld {
namespace {

// The key of a host texture of `type` whose resolved name is `name`.
uint64_t BizTexKey(const std::string& name, int32_t type) {
  return StringToHashKey("file:///texture_assets/" + name + "_" + std::to_string(type) + "_0");
}

class MapViewBusinessTexturesTest : public ::testing::Test {
 protected:
  MapViewBusinessTexturesTest() : m_fixture({}) {}
  void SetUp() override { ASSERT_TRUE(bmd::MakeFixtureIconPng(3, &m_png)); }

  CMapView& view() { return m_fixture.view(); }
  CZvOrvoFramework* framework() { return view().getFramework(); }
  // The framework's texture registered under `key` (null when none).
  maco::TextureResourceRef texture(uint64_t key) {
    zrc::MapTextureResourceManager* textures = framework()->GetTextureResourceManager();
    return textures != nullptr ? textures->Find(key) : maco::TextureResourceRef();
  }
  // A set from a host thread, then the logic frame's business objects.
  bool setAndApply(int32_t type, const void* valueIn) {
    const bool taken = GetMapBusinessDataOperator(&view())->set(type, valueIn, nullptr, nullptr);
    m_fixture.settle();
    m_fixture.logic().runSync([this] {
      view().getMessageManager()->processBusinessObjects(&view());
      view().getMessageManager()->processTextureObjects(&view());
    });
    return taken;
  }

  biztest::FacetViewFixture m_fixture;
  std::string m_png;
};

TEST_F(MapViewBusinessTexturesTest, AFilterReachesTheFrameworkWithItsTablesAsTextures) {
  ASSERT_NE(nullptr, framework());
  ASSERT_NE(nullptr, framework()->GetTextureResourceManager());
  // A new record starts with one colour and an image one pixel high.
  const MsgData3DFilter fresh;
  EXPECT_EQ(1, fresh.maxColors);
  EXPECT_EQ(1, fresh.imageHeight);
  EXPECT_EQ(0, fresh.colors);
  EXPECT_EQ(0, fresh.imageWidth);

  // Switched off: the settings are not kept and the tables are not made.
  std::string night = m_png;
  MsgData3DFilter request;
  request.isOn = 0;
  request.bufferNightLUT = reinterpret_cast<const uint8_t*>(night.data());
  request.bufferNightLUTLen = static_cast<int32_t>(night.size());
  request.colors = 4;
  ASSERT_TRUE(setAndApply(MAP_BUSINESSDATA_SET_3DFILTER, &request));
  EXPECT_EQ(nullptr, framework()->GetUserParameter()->Get3DFilter());
  ASSERT_TRUE(texture(BizTexKey("3DNightLUT", kInternalTextureNightLUT)));

  // Switched on with an empty day table: the settings are kept without the
  // tables, only the night table is handed on.
  request.isOn = 1;
  request.bufferDayLUT = reinterpret_cast<const uint8_t*>(m_png.data());
  request.bufferDayLUTLen = 0;
  request.colors = 16;
  request.maxColors = 64;
  request.imageWidth = 256;
  request.imageHeight = 16;
  ASSERT_TRUE(setAndApply(MAP_BUSINESSDATA_SET_3DFILTER, &request));
  night.assign(night.size(), '\0');  // the business object copied the table
  const MsgData3DFilter* kept = framework()->GetUserParameter()->Get3DFilter();
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(1, kept->isOn);
  EXPECT_EQ(16, kept->colors);
  EXPECT_EQ(64, kept->maxColors);
  EXPECT_EQ(256, kept->imageWidth);
  EXPECT_EQ(16, kept->imageHeight);
  EXPECT_EQ(nullptr, kept->bufferDayLUT);
  EXPECT_EQ(0, kept->bufferNightLUTLen);
  EXPECT_FALSE(texture(BizTexKey("3DDayLUT", kInternalTextureDayLUT)));
  maco::TextureResourceRef table = texture(BizTexKey("3DNightLUT", kInternalTextureNightLUT));
  ASSERT_TRUE(table);
  EXPECT_EQ(maco::kTextureStateLoaded, table->GetState());
  ASSERT_NE(nullptr, table->GetImage());
  EXPECT_LT(0, table->GetImage()->width);

  // A day table that does not decode leaves no texture; the settings follow.
  const uint8_t garbage[6] = {1, 2, 3, 4, 5, 6};
  request.bufferDayLUT = garbage;
  request.bufferDayLUTLen = sizeof garbage;
  request.bufferNightLUT = nullptr;
  request.bufferNightLUTLen = 0;
  request.colors = 8;
  ASSERT_TRUE(setAndApply(MAP_BUSINESSDATA_SET_3DFILTER, &request));
  EXPECT_EQ(8, framework()->GetUserParameter()->Get3DFilter()->colors);
  EXPECT_FALSE(texture(BizTexKey("3DDayLUT", kInternalTextureDayLUT)));
}

TEST_F(MapViewBusinessTexturesTest, InternalTexturesReachTheFrameworksTextures) {
  ASSERT_NE(nullptr, framework());
  // The sky texture of the day style, given by the host.
  MsgDataInternalTexture sky;
  sky.type = kInternalTextureSky;
  sky.buffer = reinterpret_cast<const uint8_t*>(m_png.data());
  sky.bufferLen = m_png.size();
  ASSERT_TRUE(setAndApply(MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, &sky));
  maco::TextureResourceRef made = texture(BizTexKey("3d_sky_day.data", kInternalTextureSky));
  ASSERT_TRUE(made);
  EXPECT_EQ(maco::kTextureStateLoaded, made->GetState());
  EXPECT_FALSE(view().getMessageManager()->getBusinessObject(kBusinessInternalTexture)->isPending());
}

}  // namespace
}  // namespace veld
