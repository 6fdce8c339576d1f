/*
 * Checks what the map business factory hands out and how the engine version text is copied into a
 * caller's buffer. The first two tests fetch the factory by an integer argument, then inspect the
 * objects it creates through their getters; the tasks are built but not run. Raw pointers from the
 * create calls go straight into owning pointers, so each test frees what it made. The version test
 * uses a plain buffer and no factory.
 */
#include "map_modules/framework/device/map_business_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/device/render_device_tasks.h"
#include "map_modules/framework/view_framework/zv_view_host_settings.h"
#include "render/base/ref_counted.h"

namespace veld {
namespace {

TEST(MapBusinessFactoryTest, OverlayTextureHandlersKeyTheirViewsTexturesByEngine) {
  MapBusinessFactory* factory = GetMapBusinessFactory(3);
  // Arguments 3 and 0 must yield the same factory object.
  ASSERT_EQ(factory, GetMapBusinessFactory(0));
  // Adopt takes over the reference that comes with the new handler, so the count checked below is
  // still at its starting value.
  vitrel::SmartPtr<OverlayTextureHandler> engine2 =
      vitrel::SmartPtr<OverlayTextureHandler>::Adopt(factory->createOverlayTextureHandler(nullptr, 2));
  EXPECT_EQ(engine2->getInterfaceId(), veld::kFacetOverlayTextures);
  EXPECT_EQ(engine2->GetRefCount(), vitrel::kRefCountBias);
  // The engine id fills the high 32 bits and the view's own id the low ones: 2 * 2^32 + 7 =
  // 8589934599, so id 7 of another engine gets a different key.
  EXPECT_EQ(engine2->resourceId(7), 2ll * 4294967296ll + 7);
  // Without a view there is no cache: every texture operation fails.
  OverlayTextureParam param;
  param.resID = 7;
  EXPECT_EQ(engine2->createTexture(7, param), -1);
  EXPECT_FALSE(engine2->updateTexture(7, param));
  EXPECT_FALSE(engine2->findTexture(7));
  EXPECT_EQ(engine2->getOrCreateCache(), nullptr);
  engine2->shutdown(2);
  EXPECT_EQ(engine2->lastShutdownEngineId(), 2);
}

TEST(MapBusinessFactoryTest, SetUpOperations) {
  MapBusinessFactory* factory = GetMapBusinessFactory(0);
  std::unique_ptr<MapMessageFactory> messages(factory->createMessageFactory());
  EXPECT_NE(messages, nullptr);
  EXPECT_EQ(factory->createMessageExtension(), nullptr);
  EXPECT_EQ(factory->getViewBindHook(), nullptr);
  EXPECT_EQ(factory->getViewDestroyHook(), nullptr);
  EXPECT_NE(factory->getProfileSetup(), nullptr);
  // The empty registration hands its argument back.
  MapEffectRegistrationFunc none = factory->getEffectRegistrationNone();
  ASSERT_NE(none, nullptr);
  // A made-up address serves because the function should only return the pointer; it must not be
  // dereferenced.
  vitrel::Framework* marker = reinterpret_cast<vitrel::Framework*>(0x1000);
  EXPECT_EQ(none(marker), marker);
  EXPECT_EQ(none(nullptr), nullptr);
  // A copy of the map core's default document each time.
  std::string document = factory->getMapConfigDocument();
  EXPECT_EQ(document, std::string(CZvViewHostSettings::GetBuiltinMapConfig()));
  document.clear();
  EXPECT_FALSE(factory->getMapConfigDocument().empty());

  // Engine id comes first, device id second; distinct values expose a swap.
  std::unique_ptr<CRenderDeviceTask> destroy(factory->createViewDestroyTask(12, 4));
  EXPECT_EQ(destroy->getType(), kMapViewDestroyTaskKind);
  EXPECT_EQ(destroy->getDeviceId(), 4);
  EXPECT_EQ(static_cast<CMapViewDestroyTaskExecuteInLogical*>(destroy.get())->getEngineId(), 12);
  std::unique_ptr<CRenderDeviceTask> init(factory->createViewInitTask(nullptr, 5));
  EXPECT_EQ(init->getType(), kMapViewInitTaskKind);
  EXPECT_EQ(init->getDeviceId(), 5);
}

TEST(MapBusinessFactoryTest, VersionTextIsCutToTheBuffer) {
  char16_t buffer[32];
  EXPECT_EQ(GetMapEngineVersion(nullptr, 8), -1);
  EXPECT_EQ(GetMapEngineVersion(buffer, 0), -1);
  EXPECT_EQ(GetMapEngineVersion(buffer, -3), -1);

  // Fills every unit with a marker so that a write beyond the given count shows.
  for (char16_t& unit : buffer) unit = u'x';
  // The count includes the terminator: 6 leaves room for the five characters "16.10" and a zero.
  EXPECT_EQ(GetMapEngineVersion(buffer, 6), 0);
  EXPECT_EQ(std::u16string(buffer), u"16.10");
  EXPECT_EQ(buffer[6], u'x');  // nothing written past the count

  EXPECT_EQ(GetMapEngineVersion(buffer, 32), 0);
  EXPECT_EQ(std::u16string(buffer), u"16.10.0.5396");
  // With room for one unit, only the terminator is written, and the call still succeeds.
  EXPECT_EQ(GetMapEngineVersion(buffer, 1), 0);
  EXPECT_EQ(buffer[0], 0);
}

}  // namespace
}  // namespace veld
