// The device registry's slots, its entries in the device table, and device
// creation by the controller (free slots, vendors without a render system).
#include "map_modules/framework/device/render_devices_manager.h"

#include <gtest/gtest.h>

#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "render/base/device_table.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

using egl_test::LogCollector;

// A device without threads (the registry does not need them).
veld::CGLRenderDevice* DevRegNewDevice(int32_t id) {
  // The caller gets the creation reference. SetDevice takes it over when the id names a slot,
  // which is why the tests below don't release devices they have registered.
  return new veld::CGLRenderDevice(id, true, true, nullptr, veld::kVendorOpenGLES3, false, false);
}

TEST(DevRegistryTest, LookUpsOutsideTheSlotsAreNull) {
  veld::CRenderDevicesManager registry;
  veld::CGLRenderDevice* device = DevRegNewDevice(9);
  // Id 9 (all devices) and ids outside 0..8 name no slot: the caller keeps
  // its reference.
  for (int32_t id : {9, 12, -1, INT32_MIN}) {
    SCOPED_TRACE(id);
    registry.SetDevice(id, device);
    EXPECT_EQ(nullptr, registry.GetDevice(id).Get());
  }
  // The count has not moved after four refused calls, so the registry neither took nor dropped a
  // reference and the test has to release the device itself.
  EXPECT_EQ(vitrel::kRefCountBias, device->GetRefCount());
  EXPECT_EQ(0, registry.FindFreeSlot());
  device->Release();
}

TEST(DevRegistryTest, FreeSlotsAndNineDevicesAtMost) {
  veld::CRenderDevicesManager registry;
  registry.SetDevice(0, DevRegNewDevice(0));
  registry.SetDevice(2, DevRegNewDevice(2));
  // Slots 0 and 2 are taken, so the lowest free one is 1.
  EXPECT_EQ(1, registry.FindFreeSlot());
  for (int32_t id = 1; id < veld::kMaxRenderDevices; ++id) {
    // Slot 2 already holds a device and is skipped; the others are filled, each with a device made
    // for its own id.
    if (registry.GetDevice(id) == nullptr) registry.SetDevice(id, DevRegNewDevice(id));
  }
  // -1 means that all slots are taken.
  EXPECT_EQ(-1, registry.FindFreeSlot());
  for (int32_t id = 0; id < veld::kMaxRenderDevices; ++id) {
    veld::RenderDeviceWrap device = registry.GetDevice(id);
    ASSERT_NE(nullptr, device.Get());
    EXPECT_EQ(id, device->identity().getDeviceId());
  }
  registry.ClearDevice(4);
  EXPECT_EQ(4, registry.FindFreeSlot());
  for (int32_t id = 0; id < veld::kMaxRenderDevices; ++id) registry.ClearDevice(id);
  EXPECT_EQ(0, registry.FindFreeSlot());
}

TEST(DevRegistryTest, DeviceBeingDestroyedIsNotHandedOut) {
  veld::CRenderDevicesManager registry;
  registry.SetDevice(5, DevRegNewDevice(5));
  veld::RenderDeviceWrap device = registry.GetDevice(5);
  ASSERT_NE(nullptr, device.Get());
  // The mark makes GetDevice return null for an occupied slot, while a reference taken earlier,
  // like the one held here, stays usable.
  device->identity().setBeToDestroy(true);
  EXPECT_EQ(nullptr, registry.GetDevice(5).Get());
  // The slot stays taken until it is cleared.
  EXPECT_EQ(0, registry.FindFreeSlot());
  // Clearing drops the registry's reference; the local one is then the last, and resetting it lets
  // the device go.
  registry.ClearDevice(5);
  device = nullptr;
}

TEST(DevRegistryTest, ClearedDeviceLivesOnWhileReferencedAndKeyKeepsItsPosition) {
  veld::CRenderDevicesManager registry;
  vitrel::DeviceTable& table = vitrel::GetDeviceTable();
  registry.SetDevice(3, DevRegNewDevice(3));
  veld::RenderDeviceWrap old = registry.GetDevice(3);
  ASSERT_NE(nullptr, old.Get());
  // Saved now because clearing the slot resets the position stored in the device.
  const int32_t position = old->identity().getDeviceTablePosition();
  EXPECT_NE(vitrel::kInvalidIndex, position);
  EXPECT_EQ(old.Get(), table.At(position).Get());

  registry.ClearDevice(3);
  // The reference taken before the clear is the only one left.
  EXPECT_EQ(vitrel::kRefCountBias, old->GetRefCount());
  // The link is cut on both sides: the device forgets its position and the table entry becomes
  // empty, even though the device itself is still alive.
  EXPECT_EQ(vitrel::kInvalidIndex, old->identity().getDeviceTablePosition());
  EXPECT_EQ(nullptr, table.At(position).Get());
  EXPECT_EQ(nullptr, registry.GetDevice(3).Get());

  registry.SetDevice(3, DevRegNewDevice(3));
  veld::RenderDeviceWrap renewed = registry.GetDevice(3);
  ASSERT_NE(nullptr, renewed.Get());
  // The old device is still referenced here, so the new one cannot have been given the same
  // address and the comparison is meaningful.
  EXPECT_NE(old.Get(), renewed.Get());
  // The table position belongs to the id, not to the device: a second device with id 3 gets the
  // position the first one had.
  EXPECT_EQ(position, renewed->identity().getDeviceTablePosition());
  EXPECT_EQ(renewed.Get(), table.At(position).Get());
  old = nullptr;
  renewed = nullptr;
  registry.ClearDevice(3);
}

// Vendors whose render-system kind the render engine never makes are
// refused; the others get a device with its render system.
TEST(DevControllerTest, CreateDeviceByVendor) {
  struct Case {
    int32_t vendor;
    const char* logName;
    int32_t kind;
    bool created;
  };
  // The kind decides, not the log name: vendors 2 and 6 are also called OpenGLES2 but have kinds 7
  // and 8 and are refused. Only kinds 2 and 3 lead to a device here, and vendor 9 gets the same
  // result as vendor 0.
  const Case cases[] = {
      {0, "OpenGLES2", 2, true}, {1, "OpenGLES3", 3, true}, {2, "OpenGLES2", 7, false}, {3, "Metal", 4, false},
      {4, "OpenGLES2", 2, true}, {5, "Vulkan", 6, false},   {6, "OpenGLES2", 8, false}, {9, "OpenGLES2", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vendor);
    const veld::RenderBackend backend = veld::RenderBackendOfVendor(c.vendor);
    EXPECT_STREQ(c.logName, backend.logName);
    EXPECT_EQ(c.kind, backend.kind);

    LogCollector log;
    // A fresh controller for each case leaves every slot free, so a created device always gets id
    // 0 and a refused one gives -1.
    veld::CZvOrvoController controller;
    veld::DeviceCreateParam param;
    param.vendor = c.vendor;
    const int32_t id = controller.createDevice(param);
    EXPECT_EQ(c.created ? 0 : -1, id);
    EXPECT_EQ(c.created ? 0 : 1, log.Count("has no render system, device refused"));
    if (!c.created) {
      // A refused creation must leave no slot taken. There is no device to look at either, so the
      // case ends here.
      EXPECT_EQ(0, controller.getDevicesManager().FindFreeSlot());
      continue;
    }
    veld::RenderDeviceWrap device = controller.getDevicesManager().GetDevice(id);
    ASSERT_NE(nullptr, device.Get());
    ASSERT_NE(nullptr, device->surface().getMapRenderSystem());
    // The device's render system must carry the same kind and log name that the vendor lookup gave
    // above.
    EXPECT_EQ(c.kind, device->surface().getMapRenderSystem()->getKind());
    EXPECT_STREQ(c.logName, device->surface().getMapRenderSystem()->getLogName());
    EXPECT_NE(nullptr, device->surface().getRenderSystem());
  }
}

TEST(DevControllerTest, TenthDeviceIsRefused) {
  veld::CZvOrvoController controller;
  veld::DeviceCreateParam param;
  // Ids are handed out from the lowest free slot, so they come in order from 0 to 8 and the next
  // request finds none.
  for (int32_t i = 0; i < veld::kMaxRenderDevices; ++i) EXPECT_EQ(i, controller.createDevice(param));
  EXPECT_EQ(-1, controller.createDevice(param));
  EXPECT_TRUE(controller.destroyDevice(6));
  // The first call emptied slot 6, so the second finds no device to destroy and returns false.
  EXPECT_FALSE(controller.destroyDevice(6));
  // Slot 6 is the only free one, so its id is used again.
  EXPECT_EQ(6, controller.createDevice(param));
}

}  // namespace
