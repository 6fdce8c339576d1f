// The pipeline-state cache across starts of device 0 on Mesa: the first
// start links its program and saves the render system's program binaries to
// the cache file; the next start loads the file when its render system comes
// up and gets the program from the binary without linking; a damaged file is
// refused and the program linked as before, and a file whose binaries the
// driver refuses is saved again, so that the start after gets them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "map_modules/base_api/host_file_store.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/device/pso_cache.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "platform/properties.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

const char kPsoGlVertex[] =
    "#version 300 es\n"
    "in vec2 aPos;\n"
    "void main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
const char kPsoGlPixel[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n";

// The application's storage, in memory.
class PsoGlStore : public HostFileStore {
 public:
  bool read(int32_t module, const char* name, int32_t, void** data, int64_t* length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find({module, name});
    if (it == files_.end() || it->second.empty()) return false;
    *data = malloc(it->second.size());
    memcpy(*data, it->second.data(), it->second.size());
    *length = static_cast<int64_t>(it->second.size());
    return true;
  }
  bool write(int32_t module, const char* name, int32_t, void* data, int64_t size, bool handOver) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    files_[{module, name}].assign(bytes, bytes + size);
    if (handOver) free(data);
    return true;
  }
  std::vector<uint8_t>& file() {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_[{veld::kPsoCacheStorageModule, veld::kPsoCacheFileName}];
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<int32_t, std::string>, std::vector<uint8_t>> files_;
};

// What one start saw.
struct PsoGlStart {
  bool supported = false;
  bool saveAsked = false;   // the device's PSO flag after its render system came up
  bool imported = false;    // the file's cache was taken
  bool saveWanted = false;  // what the device decides at its save frame
  bool fromBinary = false;
  bool linked = false;
  bool saved = false;
};

class PsoCacheEglTest : public ::testing::Test {
 protected:
  void SetUp() override {
    egl_test::DisplayKeeper::Hold();
    platform::SetSystemProperty("ro.build.version.sdk", "30");
    SetHostFileStore(&store_);
  }
  void TearDown() override {
    SetHostFileStore(nullptr);
    platform::ClearSystemProperty("ro.build.version.sdk");
  }

  // One start of device 0: context, render system (which loads the cache
  // file), one program; with `save` the binaries are written to the file
  // when the device wants them saved.
  PsoGlStart RunStart(bool save) {
    PsoGlStart seen;
    veld::CZvOrvoController controller;
    veld::DeviceCreateParam param;
    param.vendor = veld::kVendorOpenGLES3;
    const int32_t id = controller.createDevice(param);
    EXPECT_EQ(0, id);
    veld::RenderDeviceWrap device = controller.getDevicesManager().GetDevice(id);
    if (device == nullptr) return seen;
    EXPECT_TRUE(veld::maptest::RunOnGL<bool>(device.Get(), [&]() { return device->createEGLContext(); }));
    EXPECT_TRUE(veld::maptest::RunOnGL<bool>(device.Get(), [&]() { return device->initRenderSystem(); }));
    seen.saveAsked = device->frame().isPSOLoaded();
    seen.imported = device->frame().isPSOImported();
    veld::maptest::RunOnGL<bool>(device.Get(), [&]() {
      auto* rs = dynamic_cast<vitrel::OGLRenderSystem*>(device->surface().getMapRenderSystem()->getRenderSystem());
      if (rs == nullptr) return false;
      seen.supported = rs->ProgramBinaries().IsSupported();
      auto vs = vitrel::SmartPtr<vitrel::VertexShader>::Adopt(
          rs->CreateVertexShader(kPsoGlVertex, static_cast<uint32_t>(strlen(kPsoGlVertex)), vitrel::SCT_HLSL, "VS"));
      auto ps = vitrel::SmartPtr<vitrel::PixelShader>::Adopt(
          rs->CreatePixelShader(kPsoGlPixel, static_cast<uint32_t>(strlen(kPsoGlPixel)), vitrel::SCT_HLSL, "PS"));
      auto program = vitrel::SmartPtr<vitrel::OGLShaderProgram>::Adopt(
          static_cast<vitrel::OGLShaderProgram*>(rs->CreateShaderProgram(vs.Get(), ps.Get())));
      seen.linked = program != nullptr && program->IsValid();
      seen.fromBinary = seen.linked && program->IsFromBinary();
      veld::RenderSystemPipelineCache cache(rs);
      seen.saveWanted = device->frame().isPSOSaveWanted(&cache);
      if (save && seen.saveWanted) {
        std::vector<uint8_t> blob;
        seen.saved = cache.exportCache(&blob) && veld::PSOCache::WritePSOToFile(blob);
      }
      return true;
    });
    device->identity().setBeToDestroy(true);
    veld::maptest::RunOnGL<bool>(device.Get(), [&]() {
      device->destroyEGLContext();
      device->releaseRenderSystem();
      return true;
    });
    controller.getDevicesManager().ClearDevice(id);
    return seen;
  }

  PsoGlStore store_;
};

TEST_F(PsoCacheEglTest, TheNextStartLoadsTheProgramFromTheCacheFile) {
  const PsoGlStart first = RunStart(true);
  if (!first.supported) GTEST_SKIP() << "the driver exports no program binaries";
  EXPECT_TRUE(first.saveAsked);  // no file yet
  EXPECT_FALSE(first.imported);
  EXPECT_TRUE(first.linked);
  EXPECT_FALSE(first.fromBinary);
  ASSERT_TRUE(first.saved);

  const PsoGlStart second = RunStart(false);
  EXPECT_FALSE(second.saveAsked);  // the file was taken
  EXPECT_TRUE(second.imported);
  EXPECT_TRUE(second.linked);
  EXPECT_TRUE(second.fromBinary);
  EXPECT_FALSE(second.saveWanted) << "nothing changed since the file";

  // Damaged binaries in a well-formed file: the file is taken, the driver
  // refuses the binary, the program is linked, and the fresh binaries are
  // saved; the start after loads them.
  std::vector<uint8_t>& file = store_.file();
  ASSERT_GT(file.size(), 32u);
  file[file.size() - 20] ^= 0xff;
  file.back() ^= 0xff;
  const PsoGlStart damaged = RunStart(true);
  EXPECT_TRUE(damaged.imported);
  EXPECT_TRUE(damaged.linked);
  EXPECT_FALSE(damaged.fromBinary);
  EXPECT_TRUE(damaged.saveWanted);
  ASSERT_TRUE(damaged.saved);
  const PsoGlStart renewed = RunStart(false);
  EXPECT_TRUE(renewed.fromBinary);
  EXPECT_FALSE(renewed.saveWanted);

  // Bytes of another length fail the file check itself.
  store_.file().push_back(0);
  const PsoGlStart longer = RunStart(false);
  EXPECT_TRUE(longer.saveAsked);
  EXPECT_FALSE(longer.imported);
  EXPECT_TRUE(longer.saveWanted);
  EXPECT_TRUE(longer.linked);
  EXPECT_FALSE(longer.fromBinary);
}

}  // namespace
