// The rules of the devices facet that need no device: the effective context
// scale, the SDK level, the device type of a device-created event, the
// device modes, the engine table and the stored value pairs; and the init
// plugin and the language tags.
#include <gtest/gtest.h>

#include <cmath>

#include "map_modules/framework/controller/devices_operator_impl.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/controller/zv_language_controller.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/initplugin/map_init_plugin.h"
#include "map_modules/framework/initplugin/orvo_device_message_proxy.h"
#include "platform/properties.h"

namespace veld {
namespace {

// For SDK 26 and up without render-info, the rows agree with taking the larger of the request and
// 720 / short side, then clamping to 0.5..1. At 1080 the floor is 0.667 and beats a request of
// 0.5; at 2160 it is 0.333, so the lower clamp decides; at 600 it would be 1.2, so the result is
// capped at 1.
TEST(DevicesOperatorRules, EffectiveContextScale) {
  struct Case {
    int32_t sdk;
    bool renderInfo;
    int32_t width;
    int32_t height;
    float requested;
    float expected;
  };
  const Case cases[] = {
      {29, false, 1080, 2340, 0.5f, 720.0f / 1080.0f},  // the short side keeps 720 pixels
      {25, false, 1080, 2340, 0.5f, 1.0f},              // below SDK 26 never scaled
      {0, false, 1080, 2340, 0.5f, 1.0f},               // SDK unknown
      {29, false, 1080, 2340, 0.9f, 0.9f},              // above the floor the request holds
      {29, false, 2160, 4680, 0.1f, 0.5f},              // never below 0.5
      {29, false, 600, 800, 0.5f, 1.0f},                // a small surface is not scaled
      {29, false, 3000, 1000, 0.5f, 0.72f},             // the short side may be the height
      {29, false, 0, 0, 0.5f, 1.0f},                    // no surface yet
      {29, true, 1080, 2340, 0.3f, 0.5f},               // render-info: only the clamp
      {29, true, 1080, 2340, 0.6f, 0.6f},
      {29, true, 1080, 2340, 1.5f, 1.0f},
  };
  for (const Case& c : cases) {
    // The tolerance is needed because values such as 720 / 1080 have no exact float form, and the
    // function may round differently from the table.
    EXPECT_NEAR(c.expected, EffectiveContextScale(c.sdk, c.renderInfo, c.width, c.height, c.requested), 1e-4f)
        << c.sdk << " " << c.width << "x" << c.height << " " << c.requested;
  }
}

TEST(DevicesOperatorRules, SdkLevelFromTheSystemProperty) {
  // The whole text has to be a non-negative number that fits in int32_t. A trailing letter, a
  // minus sign or eleven digits give 0, the same answer as no text, and the scale table above
  // treats 0 as an SDK that is never scaled.
  const struct {
    const char* text;
    int32_t level;
  } cases[] = {{"29", 29}, {"25", 25}, {"", 0}, {"abc", 0}, {"-3", 0}, {"30x", 0}, {"99999999999", 0}};
  for (const auto& c : cases) {
    platform::SetSystemProperty("ro.build.version.sdk", c.text);
    EXPECT_EQ(c.level, ReadSdkLevel()) << c.text;
  }
  // Clearing removes the last row's text, so the check that follows covers an absent property and
  // not one that fails to parse.
  platform::ClearSystemProperty("ro.build.version.sdk");
  EXPECT_EQ(0, ReadSdkLevel());
}

TEST(DevicesOperatorRules, DeviceTypeOfRenderSystemVersion) {
  // The types do not follow the order of the versions (3 gives 1, 4 gives 3, 7 gives 2), so the
  // mapping cannot be replaced by arithmetic. The warning flag decides for version 2, which has
  // type 0 with it and -1 without; -1 stands for no type. Version 5 keeps its type without the
  // flag.
  const struct {
    int32_t version;
    bool warning;
    int32_t type;
  } cases[] = {{2, true, 0}, {2, false, -1}, {3, true, 1},  {4, true, 3},  {5, false, 4},
               {6, true, 5}, {7, true, 2},   {9, true, -1}, {0, true, -1}, {-1, false, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.type, DeviceTypeOfRenderSystem(c.version, c.warning)) << c.version << " " << c.warning;
  }
}

TEST(DevicesOperatorRules, DeviceModes) {
  // A made-up address that must not be dereferenced. It works because the mode check needs no more
  // than a non-null proxy; code that called through it here would crash the test.
  IThreadExecutorProxy* someProxy = reinterpret_cast<IThreadExecutorProxy*>(static_cast<uintptr_t>(0x10));
  // Modes 0 and 2 are threaded, modes 0 and 1 own their EGL. Mode 2 needs both a proxy and a
  // non-zero thread id, and the two rows that lack one of them are refused.
  const struct {
    int32_t mode;
    IThreadExecutorProxy* proxy;
    uint64_t threadId;
    bool ok;
    bool threaded;
    bool ownsEGL;
  } cases[] = {
      {0, nullptr, 0, true, true, true},    {1, nullptr, 0, true, false, true},
      {2, someProxy, 7, true, true, false}, {3, nullptr, 0, true, false, false},
      {2, nullptr, 7, false, true, false},  {2, someProxy, 0, false, true, false},
      {4, nullptr, 0, false, false, false}, {-1, nullptr, 0, false, false, false},
  };
  for (const auto& c : cases) {
    DeviceAttr attr;
    attr.threadProxy = c.proxy;
    attr.threadId = c.threadId;
    bool threaded = false;
    bool ownsEGL = false;
    EXPECT_EQ(c.ok, CDevicesOperatorImpl::getRenderDevicesMethod(c.mode, attr, &threaded, &ownsEGL)) << c.mode;
    // The two flags are compared on success alone. The refused mode 2 rows list threaded as true,
    // but nothing here promises what the outputs hold after a refusal.
    if (c.ok) {
      EXPECT_EQ(c.threaded, threaded) << c.mode;
      EXPECT_EQ(c.ownsEGL, ownsEGL) << c.mode;
    }
  }
}

TEST(DevicesOperatorEngines, BindingRules) {
  CRenderDevicesManager devices;
  CDevicesOperatorImpl facet(&devices, 0);
  EXPECT_TRUE(facet.bindMapEngineToDevice(2, 11, false));
  // The last argument differs from the first call, yet the pair of device and engine is what
  // counts as already bound.
  EXPECT_FALSE(facet.bindMapEngineToDevice(2, 11, true)) << "bound twice";
  EXPECT_FALSE(facet.unBindMapEngineFromDevice(2, 12)) << "never bound";
  EXPECT_FALSE(facet.bindMapEngineToDevice(9, 1, false));
  EXPECT_FALSE(facet.bindMapEngineToDevice(-1, 1, false));
  EXPECT_FALSE(facet.unBindMapEngineFromDevice(9, 11));
  // Eight engines fill a device.
  for (int32_t engine = 12; engine < 19; ++engine) EXPECT_TRUE(facet.bindMapEngineToDevice(2, engine, false));
  // Engine 11 from the start plus 12 to 18 from the loop make eight. The limit is per device:
  // engine 19 is refused here and accepted by device 5 on the next line.
  EXPECT_FALSE(facet.bindMapEngineToDevice(2, 19, false)) << "full";
  EXPECT_TRUE(facet.bindMapEngineToDevice(5, 19, false));

  int32_t out[16] = {};
  ASSERT_EQ(2, facet.getBoundDevices(out, 16));
  EXPECT_EQ(2, out[0]);
  EXPECT_EQ(5, out[1]);
  // The result is the number of entries written, capped by the capacity passed in, not the total.
  // With two devices bound and room for one it answers 1, so a caller must pass a large enough
  // array to see them all.
  EXPECT_EQ(1, facet.getBoundDevices(out, 1));
  EXPECT_EQ(8, facet.getBoundEngines(2, out, 16));
  EXPECT_EQ(3, facet.getBoundEngines(2, out, 3));
  EXPECT_EQ(0, facet.getBoundEngines(9, out, 16));

  // A freed slot is taken by the next engine: slot order, not binding order.
  EXPECT_TRUE(facet.unBindMapEngineFromDevice(2, 13));
  EXPECT_TRUE(facet.bindMapEngineToDevice(2, 30, false));
  // The engines were bound as 11, 12, 13 and so on, so removing 13 opened index 2 and engine 30
  // lands there, between 12 and 14, instead of at the end.
  ASSERT_EQ(8, facet.getBoundEngines(2, out, 16));
  EXPECT_EQ(11, out[0]);
  EXPECT_EQ(12, out[1]);
  EXPECT_EQ(30, out[2]);

  // The last engine of a device leaves the list of bound devices.
  EXPECT_TRUE(facet.unBindMapEngineFromDevice(5, 19));
  ASSERT_EQ(1, facet.getBoundDevices(out, 16));
  EXPECT_EQ(2, out[0]);
  // Clearing drops the engines of device 2 in one call, which also takes it off the list of bound
  // devices. The slots are usable again afterwards, even for engine 11, which was bound before.
  facet.clearBoundEngines(2);
  EXPECT_EQ(0, facet.getBoundDevices(out, 16));
  EXPECT_EQ(0, facet.getBoundEngines(2, out, 16));
  EXPECT_TRUE(facet.bindMapEngineToDevice(2, 11, false));
}

TEST(DevicesOperatorEngines, ValuePairsAndNeutralAnswers) {
  CRenderDevicesManager devices;
  CDevicesOperatorImpl facet(&devices, 42);
  EXPECT_EQ(42u, facet.getValue());
  // A key that was never set reads as 0, so it cannot be told apart from a stored pair of two
  // zeros.
  EXPECT_EQ(0, facet.getDeviceValuePair(7));
  facet.setDeviceValuePair(7, 1, 2);
  // The first value goes in the low 32 bits and the second in the high 32 bits: 1 and 2 give
  // 0x200000001.
  EXPECT_EQ(int64_t{1} | (int64_t{2} << 32), facet.getDeviceValuePair(7));
  facet.setDeviceValuePair(7, -1, 0);
  // The low value has to be widened as unsigned. Sign extension of -1 would fill the high half too
  // and overwrite the second value, giving -1 instead of 0xFFFFFFFF.
  EXPECT_EQ(int64_t{0xFFFFFFFF}, facet.getDeviceValuePair(7)) << "a stays in the low half";

  // Ids without a device: neutral answers, nothing posted.
  DeviceAttr attr;
  std::string info;
  EXPECT_FALSE(facet.getDeviceConfig(0, &attr));
  EXPECT_FALSE(facet.attachRenderTargetToDevice(0, SurfaceAttr()));
  EXPECT_FALSE(facet.detachRenderTargetFromDevice(0));
  EXPECT_FALSE(facet.deviceSizeChanged(0, SurfaceAttr()));
  EXPECT_FALSE(facet.deviceContextScaleChanged(0, 0.5f));
  EXPECT_FALSE(facet.destroyDevice(0));
  EXPECT_FALSE(facet.destroyDevice(9));
  // Here the neutral answer is success, unlike the calls around it: with no device there is
  // nothing to prepare, and callers are not told of a failure.
  EXPECT_TRUE(facet.prepareDeviceContext(3));
  EXPECT_FALSE(facet.presentDevice(3));
  EXPECT_EQ(nullptr, facet.getRenderContext(3));
  EXPECT_EQ(0, facet.queryRenderTargetState(3));
  EXPECT_FALSE(facet.getThreadCountInfo(3, &info));
  // The returned object is already set although no device exists to handle the message, so a
  // caller that waits on it is not left blocked.
  EXPECT_TRUE(facet.pushDeviceMessage(kGlESMsgDeviceDestroyed, RenderDeviceWrap(), nullptr)->isSet());
  // Without the init plugin no device is made.
  EXPECT_EQ(-1, facet.createDevice(0, DeviceAttr()));
}

// Mode 2 without a thread proxy or thread id is host input: refused, the
// process goes on.
TEST(DevicesOperatorCreate, BadModeIsRefusedNotFatal) {
  CZvOrvoController controller;
  // Initialisation has to come first because it supplies the init plugin. Without a plugin
  // createDevice also answers -1, and the refusals below would say nothing about the mode.
  ASSERT_TRUE(controller.initialize(MapEnv()));
  CDevicesOperatorImpl* facet = controller.getDevicesOperator();
  DeviceAttr attr;
  attr.mode = kDeviceModeHostThread;
  attr.threadId = 5;
  EXPECT_EQ(-1, facet->createDevice(0, attr));
  // The reverse of the first attempt: now the proxy is present and the thread id is missing.
  attr.threadId = 0;
  attr.threadProxy = reinterpret_cast<IThreadExecutorProxy*>(static_cast<uintptr_t>(0x10));
  EXPECT_EQ(-1, facet->createDevice(0, attr));
  attr.mode = 4;
  EXPECT_EQ(-1, facet->createDevice(0, attr));
  // The refused calls must not use up a slot, so slot 0 is still the first free one.
  EXPECT_EQ(0, controller.getDevicesManager().FindFreeSlot());
  controller.unInitialize();
}

TEST(MapInitPlugin, InitMakesTheFactoryAndTheProxy) {
  // Adopt takes over the reference that comes with new, so the plugin is not released by hand in
  // this test.
  MapInitPluginWrap plugin = MapInitPluginWrap::Adopt(new MapInitPlugin());
  // Nothing before init; the trailing operations do nothing.
  EXPECT_EQ(nullptr, plugin->getRenderDeviceFactory());
  EXPECT_EQ(nullptr, plugin->getDeviceMessageProxy());
  EXPECT_TRUE(plugin->start());
  EXPECT_TRUE(plugin->stop());
  EXPECT_TRUE(plugin->reset());
  ASSERT_TRUE(plugin->init(nullptr));
  ASSERT_NE(nullptr, plugin->getRenderDeviceFactory());
  ASSERT_NE(nullptr, plugin->getDeviceMessageProxy());
  EXPECT_EQ(nullptr, plugin->getDeviceMessageProxy()->getDeviceEventSink());
  EXPECT_EQ(nullptr, plugin->getSharedContextProvider());
  // Counts are stored with an offset, and kRefCountBias is the value for a single reference. The
  // getter must hand out the pointer without adding one, or the count would be higher here.
  EXPECT_EQ(vitrel::kRefCountBias, plugin->getDeviceMessageProxy()->GetRefCount()) << "the plugin's one reference";

  // The factory's device carries the arguments it was given.
  CGLRenderDevice* device =
      plugin->getRenderDeviceFactory()->createDevice(4, false, false, nullptr, kVendorOpenGLES3, false);
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(4, device->identity().getDeviceId());
  EXPECT_FALSE(device->identity().isThreaded());
  EXPECT_FALSE(device->identity().ownsEGL());
  EXPECT_EQ(kVendorOpenGLES3, device->identity().getVendor());
  // The created device comes with a reference owned by the caller, which has to be given back with
  // Release.
  device->Release();
}

TEST(MapInitPlugin, RegistryKeepsAReferencePerId) {
  // The registry is shared by the whole process, so the test takes a new id instead of a fixed one
  // and unregisters it before it ends.
  MapInitPluginRegistry& registry = MapInitPluginRegistry::instance();
  const uint32_t id = registry.newId();
  EXPECT_NE(0u, id);
  EXPECT_NE(id, registry.newId());
  MapInitPlugin* plugin = new MapInitPlugin();
  // Id 0 is refused because it means no plugin; a controller reports it before initialisation.
  EXPECT_FALSE(registry.registerPlugin(0, plugin));
  EXPECT_TRUE(registry.registerPlugin(id, plugin));
  EXPECT_FALSE(registry.registerPlugin(id, plugin)) << "id taken";
  plugin->Release();  // the registry keeps it alive
  EXPECT_EQ(plugin, registry.find(id).Get());
  // This drops the registry's reference, the last one left after the Release above, so the raw
  // plugin pointer must not be used from here on.
  EXPECT_TRUE(registry.unregisterPlugin(id));
  EXPECT_FALSE(registry.unregisterPlugin(id));
  EXPECT_EQ(nullptr, registry.find(id).Get());
}

TEST(MapInitPlugin, ControllerInitRegistersItAndItsFactoryMakesDevices) {
  CZvOrvoController controller;
  EXPECT_EQ(0u, controller.getInitPluginId());
  ASSERT_TRUE(controller.initialize(MapEnv()));
  const uint32_t id = controller.getInitPluginId();
  ASSERT_NE(0u, id);
  // This wrap holds its own reference until the test ends. The empty lookup after unInitialize
  // therefore shows that the id was unregistered, not merely that the plugin died.
  MapInitPluginWrap plugin = MapInitPluginRegistry::instance().find(id);
  ASSERT_NE(nullptr, plugin.Get());
  EXPECT_EQ(plugin.Get(), controller.getDevicesOperator()->getInitPlugin());
  // A second initialisation makes no second plugin.
  EXPECT_FALSE(controller.initialize(MapEnv()));
  EXPECT_EQ(id, controller.getInitPluginId());
  CGLRenderDevice* device =
      plugin->getRenderDeviceFactory()->createDevice(0, true, true, nullptr, kVendorOpenGLES3, false);
  ASSERT_NE(nullptr, device);
  EXPECT_NE(nullptr, device->surface().getRenderSystem());
  device->Release();
  controller.unInitialize();
  EXPECT_EQ(nullptr, MapInitPluginRegistry::instance().find(id).Get());
}

TEST(KeyedObjectRegistry, OwnsItsObjects) {
  struct Counted : KeyedObject {
    // The counter lives outside the object and is reached by pointer, so it can still be read
    // after the object is deleted. It has to outlive the registry.
    explicit Counted(int* gone) : gone_(gone) {}
    ~Counted() override { ++*gone_; }
    int* gone_;
  };
  int gone = 0;
  for (bool locking : {false, true}) {
    gone = 0;
    {
      KeyedObjectRegistry registry(locking);
      registry.Set(1, std::make_unique<Counted>(&gone));
      registry.Set(2, std::make_unique<Counted>(&gone));
      registry.Set(1, std::make_unique<Counted>(&gone));  // replaces and deletes the first
      EXPECT_EQ(1, gone);
      EXPECT_EQ(2u, registry.Count());
      EXPECT_NE(nullptr, registry.Find(2));
      EXPECT_EQ(nullptr, registry.Find(3));
      registry.Clear();
      // One object went when key 1 was replaced and two more in Clear, which makes 3. The registry
      // stays usable, and the object set next is the fourth, deleted at the end of the scope.
      EXPECT_EQ(3, gone);
      registry.Set(5, std::make_unique<Counted>(&gone));
    }
    EXPECT_EQ(4, gone) << "the destructor clears";
  }
}

TEST(MapLanguage, TagsAndTypes) {
  // Matching is case-sensitive. A tag that contains "zh-Hant" anywhere is cut down to it, while
  // "zh-hant-TW" passes unchanged. Type 0 belongs to the exact "zh-Hans", so "zh-hans" and the
  // empty tag both get type 1.
  const struct {
    const char* tag;
    const char* normalized;
    int32_t type;
  } cases[] = {
      {"zh-Hans", "zh-Hans", 0},
      {"zh-hans", "zh-hans", 1},
      {"zh-Hant", "zh-Hant", 1},
      {"zh-Hant-HK", "zh-Hant", 1},
      {"x-zh-Hant", "zh-Hant", 1},
      {"zh-hant-TW", "zh-hant-TW", 1},
      {"en", "en", 1},
      {"", "", 1},
  };
  for (const auto& c : cases) {
    const std::string normalized = NormalizeLanguageTag(c.tag);
    EXPECT_EQ(c.normalized, normalized) << c.tag;
    EXPECT_EQ(c.type, LanguageTypeOfTag(normalized)) << c.tag;
  }
  CZvLanguageController language;
  // The tag has a default before Initialize, so an early reader gets "zh-Hans" and not an empty
  // string.
  EXPECT_EQ("zh-Hans", language.getLanguageTag());
  EXPECT_TRUE(language.Initialize(nullptr, "zh-Hant-MO"));
  // Initialize stores the normalized tag, here without the region, and the type follows from it.
  EXPECT_EQ("zh-Hant", language.getLanguageTag());
  EXPECT_EQ(kLanguageTypeOther, language.getLanguageType());
  // Without a registry a switch only changes the tag.
  language.DynamicSwitchLanguage("zh-Hans");
  EXPECT_EQ(kLanguageTypeSimplifiedChinese, language.getLanguageType());
  language.clear();
  EXPECT_EQ("zh-Hans", language.getLanguageTag());
}

}  // namespace
}  // namespace veld
