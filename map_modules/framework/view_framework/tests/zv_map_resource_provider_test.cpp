// The view's resource provider of the sky textures: which ids it serves,
// how it asks its image source (a missing image again only from a new
// source, a broken one never again), the render side's creation with its
// retries, and, on a headless OpenGL ES 3 context, a ready texture of the
// image's size with mipmaps; the resource directory as the default source.
#include "map_modules/framework/view_framework/zv_map_resource_provider.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/fixture_sky.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/texture.h"

namespace {

using State = CZvMapResourceProvider::EntryState;

// Answers the fixture's image of each id, or what a test puts in `bytes`.
struct CountingSource {
  int calls = 0;
  std::vector<std::string> names;
  bool fixture = true;
  std::string bytes;
  CZvMapResourceProvider::ImageSource Make() {
    return [this](const std::string& name, std::vector<uint8_t>* out) {
      ++calls;
      names.push_back(name);
      std::string png = bytes;
      if (fixture) {
        for (int32_t id : bmd::kFixtureSkyIds) {
          if (name == CZvMapResourceProvider::ImageName(id) && !bmd::MakeFixtureSkyPng(id, &png)) return false;
        }
      }
      if (png.empty()) return false;
      out->assign(png.begin(), png.end());
      return true;
    };
  }
};

class MapResourceProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    provider_.SetFramework(&framework_);
  }
  // One creation step of the render side (no render system: it fails).
  void RenderSideCreates() {
    framework_.GetResourceQueue()->Flush();
    framework_.GetResourceQueue()->Process(1000);
  }

  vitrel::Framework framework_;
  CZvMapResourceProvider provider_;
  CountingSource source_;
};

TEST_F(MapResourceProviderTest, ServesTheSkyTexturesOfKind71Only) {
  for (int32_t id : bmd::kFixtureSkyIds) {
    EXPECT_TRUE(CZvMapResourceProvider::Serves(kMapResourceKindSky, id)) << id;
    EXPECT_FALSE(CZvMapResourceProvider::Serves(2, id)) << id;
  }
  EXPECT_EQ("sky/1201.png", CZvMapResourceProvider::ImageName(1201));
  provider_.SetImageSource(source_.Make());
  const struct {
    int32_t kind;
    int32_t id;
  } kNotServed[] = {{71, 0}, {71, 1200}, {71, 1211}, {71, 1220}, {71, 1223}, {2, 1201}, {2, 1205}, {27, 1201}};
  for (const auto& c : kNotServed) {
    SCOPED_TRACE(testing::Message() << c.kind << "/" << c.id);
    EXPECT_FALSE(CZvMapResourceProvider::Serves(c.kind, c.id));
    EXPECT_EQ(nullptr, provider_.RequireTexture(c.kind, c.id));
    EXPECT_EQ(State::kNone, provider_.GetEntryState(c.kind, c.id));
  }
  EXPECT_EQ(0, source_.calls);
}

// A missing image is asked for once per source; a source installed later
// is asked again. An image that does not decode fails for good.
TEST_F(MapResourceProviderTest, AsksTheSourceAgainOnlyWhenItChanges) {
  EXPECT_EQ(nullptr, provider_.RequireTexture(kMapResourceKindSky, 1201));
  EXPECT_EQ(State::kMissing, provider_.GetEntryState(kMapResourceKindSky, 1201));

  source_.fixture = false;
  provider_.SetImageSource(source_.Make());
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(nullptr, provider_.RequireTexture(kMapResourceKindSky, 1202));
  EXPECT_EQ(1, source_.calls);
  EXPECT_EQ("sky/1202.png", source_.names.front());
  EXPECT_EQ(State::kMissing, provider_.GetEntryState(kMapResourceKindSky, 1202));

  source_.bytes = "not an image";
  provider_.SetImageSource(source_.Make());
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(nullptr, provider_.RequireTexture(kMapResourceKindSky, 1202));
  EXPECT_EQ(2, source_.calls);
  EXPECT_EQ(State::kFailed, provider_.GetEntryState(kMapResourceKindSky, 1202));

  // A default source does not replace the host's.
  source_.fixture = true;
  provider_.SetDefaultImageSource([](const std::string&, std::vector<uint8_t>*) {
    ADD_FAILURE() << "the default source is asked";
    return false;
  });
  EXPECT_EQ(nullptr, provider_.RequireTexture(kMapResourceKindSky, 1203));
  EXPECT_EQ(3, source_.calls);
  EXPECT_EQ(State::kCreating, provider_.GetEntryState(kMapResourceKindSky, 1203));
}

// Without a render system the render side cannot make the texture: it is
// committed again a few times, then the id counts as failed.
TEST_F(MapResourceProviderTest, ATextureTheRenderSideCannotMakeIsRetriedThenFails) {
  provider_.SetImageSource(source_.Make());
  EXPECT_EQ(nullptr, provider_.RequireTexture(kMapResourceKindSky, 1201));
  int frames = 0;
  while (provider_.GetEntryState(kMapResourceKindSky, 1201) == State::kCreating && frames < 20) {
    RenderSideCreates();
    EXPECT_EQ(nullptr, provider_.RequireTexture(kMapResourceKindSky, 1201));
    ++frames;
  }
  EXPECT_EQ(State::kFailed, provider_.GetEntryState(kMapResourceKindSky, 1201));
  EXPECT_EQ(CZvMapResourceProvider::kCreateAttempts, frames);
  EXPECT_EQ(1, source_.calls) << "the image is decoded once";
}

TEST_F(MapResourceProviderTest, WithoutFrameworkNothingIsLoaded) {
  CZvMapResourceProvider provider;
  provider.SetImageSource(source_.Make());
  EXPECT_EQ(nullptr, provider.RequireTexture(kMapResourceKindSky, 1201));
  EXPECT_EQ(State::kNone, provider.GetEntryState(kMapResourceKindSky, 1201));
  EXPECT_EQ(0, source_.calls);
}

TEST(MapResourceProviderDirectoryTest, TheDirectorySourceReadsTheSkyFolder) {
  char pattern[] = "/tmp/fw_skyres_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string dir = pattern;
  ASSERT_EQ(0, mkdir((dir + "/sky").c_str(), 0700));
  std::string png;
  ASSERT_TRUE(bmd::MakeFixtureSkyPng(1201, &png));
  {
    std::ofstream out(dir + "/sky/1201.png", std::ios::binary);
    out << png;
  }
  CZvMapResourceProvider::ImageSource source = CZvMapResourceProvider::DirectoryImageSource(dir);
  ASSERT_TRUE(static_cast<bool>(source));
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(source("sky/1201.png", &bytes));
  EXPECT_EQ(png, std::string(bytes.begin(), bytes.end()));
  bytes.clear();
  EXPECT_FALSE(source("sky/1202.png", &bytes));
  EXPECT_FALSE(source("sky", &bytes)) << "a folder is no image";
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(static_cast<bool>(CZvMapResourceProvider::DirectoryImageSource(""))) << "no directory, no files";
  EXPECT_EQ(0, system(("rm -rf '" + dir + "'").c_str()));
}

// The junction view's named images are files of group 10 read through the
// same source; another group reads nothing.
TEST_F(MapResourceProviderTest, JunctionImagesAreGroup10FilesOfTheSameSource) {
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(provider_.ReadResourceFile(kMapResourceGroupJunction, "VM3DRes/cross_sky_day.png", &bytes))
      << "no source";
  source_.fixture = false;
  source_.bytes = "png bytes";
  provider_.SetImageSource(source_.Make());
  ASSERT_TRUE(provider_.ReadResourceFile(kMapResourceGroupJunction, "VM3DRes/cross_sky_day.png", &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "png bytes");
  EXPECT_EQ(source_.names, std::vector<std::string>{"VM3DRes/cross_sky_day.png"});
  bytes.clear();
  EXPECT_FALSE(provider_.ReadResourceFile(kMapResourceGroupJunction + 1, "VM3DRes/cross_sky_day.png", &bytes));
  EXPECT_FALSE(provider_.ReadResourceFile(kMapResourceGroupJunction, "", &bytes));
  EXPECT_EQ(source_.calls, 1) << "other groups and empty names never reach the source";
  source_.bytes.clear();
  EXPECT_FALSE(provider_.ReadResourceFile(kMapResourceGroupJunction, "VM3DRes/missing.png", &bytes));
}

// On a headless ES 3 context the render side makes the texture: the next
// request answers it, of the image's size and with mipmaps; recycled, it
// is loaded anew.
TEST(MapResourceProviderGlTest, TheRenderSideMakesAMipmappedTexture) {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl, 16, &rs)) << "no ES 3 context";
  {
    vitrel::Framework framework;
    ASSERT_TRUE(framework.Init());
    framework.SetRenderSystem(rs.Get());
    CZvMapResourceProvider provider;
    provider.SetFramework(&framework);
    CountingSource source;
    provider.SetImageSource(source.Make());
    for (int32_t id : {1201, 1202}) {
      SCOPED_TRACE(id);
      EXPECT_EQ(nullptr, provider.RequireTexture(kMapResourceKindSky, id));
      framework.GetResourceQueue()->Flush();
      framework.GetResourceQueue()->Process(1000);
      vitrel::Texture* texture = provider.RequireTexture(kMapResourceKindSky, id);
      ASSERT_NE(nullptr, texture);
      EXPECT_EQ(State::kReady, provider.GetEntryState(kMapResourceKindSky, id));
      EXPECT_EQ(texture, provider.RequireTexture(kMapResourceKindSky, id));
      EXPECT_EQ(bmd::kFixtureSkyWidth, texture->GetDesc().width);
      EXPECT_EQ(bmd::kFixtureSkyHeight, texture->GetDesc().height);
      EXPECT_NE(0u, texture->GetDesc().usage & vitrel::TextureDesc::kUsageMipmaps);
    }
    provider.Recycle(kMapResourceKindSky, 1201);
    EXPECT_EQ(State::kNone, provider.GetEntryState(kMapResourceKindSky, 1201));
    EXPECT_EQ(State::kReady, provider.GetEntryState(kMapResourceKindSky, 1202));
    EXPECT_EQ(nullptr, provider.RequireTexture(kMapResourceKindSky, 1201));
    EXPECT_EQ(State::kCreating, provider.GetEntryState(kMapResourceKindSky, 1201));
    EXPECT_EQ(3, source.calls);
    // The view's teardown drops them all; nothing loads after it.
    provider.Clear();
    EXPECT_EQ(State::kNone, provider.GetEntryState(kMapResourceKindSky, 1202));
    EXPECT_EQ(nullptr, provider.RequireTexture(kMapResourceKindSky, 1202));
    EXPECT_EQ(State::kNone, provider.GetEntryState(kMapResourceKindSky, 1202));
    EXPECT_EQ(3, source.calls);
  }
  rs->Destroy();
}

}  // namespace
