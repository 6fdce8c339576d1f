// Effect settings and the binding of an effect's resources: full paths, the
// loaders, the cache that carries resources across a reload, and names that
// must not leave the effect's directory.
#include "particle/runtime/effect_resources.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "particle/runtime/effect_settings.h"
#include "particle/runtime/particle_model.h"
#include "particle/runtime/particle_runtime_constants.h"

namespace particle {
namespace {

class FakeTexture : public vitrel::RefCounted {};

// Records every call; textures are made per path and kept by the loader
// until handed back.
struct LoaderLog {
  std::vector<std::u16string> loads;
  int unloads = 0;
  std::vector<std::u16string> modelLoads;
  std::vector<std::u16string> modelUnloads;
};

class RecordingTextureLoader : public TextureLoader {
 public:
  explicit RecordingTextureLoader(LoaderLog* log) : log_(log) {}
  TextureRef Load(const char16_t* path) override {
    log_->loads.push_back(path);
    return vitrel::MakeSmart<FakeTexture>();
  }
  void Unload(const TextureRef& texture) override {
    ASSERT_TRUE(texture);
    ++log_->unloads;
  }

 private:
  LoaderLog* log_;
};

class RecordingModelLoader : public ModelLoader {
 public:
  explicit RecordingModelLoader(LoaderLog* log) : log_(log) {}
  const void* Load(const char16_t* path, int32_t* size) override {
    log_->modelLoads.push_back(path);
    *size = 4;
    return bytes_;
  }
  void Unload(const char16_t* path) override { log_->modelUnloads.push_back(path); }

 private:
  LoaderLog* log_;
  uint8_t bytes_[4] = {0, 0, 0, 0};
};

class CountingEffectLoader : public EffectLoader {
 public:
  explicit CountingEffectLoader(int* deleted) : deleted_(deleted) {}
  ~CountingEffectLoader() override { ++*deleted_; }
  bool Load(const char16_t*, void** bytes, int32_t* size) override {
    *bytes = nullptr;
    *size = 0;
    return false;
  }
  void Unload(void*) override {}

 private:
  int* deleted_;
};

EffectSettingsRef Settings(LoaderLog* log) {
  EffectSettingsRef settings = CreateEffectSettings();
  settings->SetTextureLoader(std::make_unique<RecordingTextureLoader>(log));
  settings->SetModelLoader(std::make_unique<RecordingModelLoader>(log));
  return settings;
}

TEST(EffectResourcesTest, JoinPathAddsOneSeparatorAndRefusesOverlongPaths) {
  struct Case {
    std::u16string base, name, expected;
  } cases[] = {
      {u"res", u"a.png", u"res/a.png"},
      {u"res/", u"a.png", u"res/a.png"},
      {u"res\\", u"a.png", u"res\\a.png"},
      {u"", u"a.png", u"a.png"},
  };
  for (const Case& c : cases) {
    std::u16string out;
    EXPECT_TRUE(JoinPath(c.base, c.name, &out));
    EXPECT_EQ(out, c.expected);
  }
  // 511 units fit the buffer with its terminator, 512 do not.
  std::u16string out;
  EXPECT_TRUE(JoinPath(std::u16string(505, u'd'), u"a.png", &out));
  EXPECT_EQ(out.size(), kPathBufferUnits - 1);
  EXPECT_FALSE(JoinPath(std::u16string(506, u'd'), u"a.png", &out));
  EXPECT_TRUE(out.empty());
}

TEST(EffectResourcesTest, NamesThatLeaveTheEffectDirectoryAreRefused) {
  struct Case {
    std::u16string name;
    bool safe;
  } cases[] = {
      {u"a.png", true},        {u"tex/a.png", true},        {u"..a.png", true},         {u"a..png", true},
      {u"../a.png", false},    {u"tex/../../a.png", false}, {u"tex\\..\\a.png", false}, {u"..", false},
      {u"/etc/passwd", false}, {u"\\share\\a.png", false},  {u"C:\\a.png", false},      {u"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeResourceName(c.name), c.safe) << std::string(c.name.begin(), c.name.end());
  }
  LoaderLog log;
  EffectSettingsRef settings = Settings(&log);
  EffectResources resources;
  resources.colourImages.SetNames({u"../secret.png", u"ok.png"});
  resources.Load(settings.Get(), u"res", false);
  EXPECT_EQ(log.loads, (std::vector<std::u16string>{u"res/ok.png"}));
  EXPECT_FALSE(resources.colourImages.resources[0]);
  EXPECT_TRUE(resources.colourImages.resources[1]);
  resources.Unload(settings.Get(), u"res", false);
}

TEST(EffectResourcesTest, LoadAndUnloadGoThroughTheLoaders) {
  LoaderLog log;
  EffectSettingsRef settings = Settings(&log);
  EffectResources resources;
  resources.colourImages.SetNames({u"a.png"});
  resources.normalImages.SetNames({u"n.png"});
  resources.distortionImages.SetNames({u"d.png"});
  resources.models.SetNames({u"m.efkmodel"});
  resources.sounds.SetNames({u"s.wav"});
  resources.Load(settings.Get(), u"fx", false);
  EXPECT_EQ(log.loads, (std::vector<std::u16string>{u"fx/a.png", u"fx/n.png", u"fx/d.png"}));
  // The effect holds the only reference of the loader's new texture.
  ASSERT_TRUE(resources.colourImages.resources[0]);
  EXPECT_EQ(resources.colourImages.resources[0]->GetRefCount(), vitrel::kRefCountBias);
  // The loader's bytes are no model file: it gets them back at once and
  // the entry stays unresolved; sounds are never resolved.
  EXPECT_EQ(log.modelLoads, (std::vector<std::u16string>{u"fx/m.efkmodel"}));
  EXPECT_EQ(log.modelUnloads, (std::vector<std::u16string>{u"fx/m.efkmodel"}));
  EXPECT_FALSE(resources.models.resources[0]);
  EXPECT_FALSE(resources.sounds.resources[0]);
  resources.Unload(settings.Get(), u"fx", false);
  EXPECT_EQ(log.unloads, 3);
  EXPECT_FALSE(resources.colourImages.resources[0]);

  // A name added without its binding slot is skipped, never indexed past
  // the slots.
  resources.colourImages.names.push_back(u"late.png");
  resources.Load(settings.Get(), u"fx", false);
  ASSERT_EQ(log.loads.size(), 6u);  // the three images again, not the late name
  EXPECT_EQ(log.loads[3], u"fx/a.png");
  resources.Unload(settings.Get(), u"fx", false);
  resources.colourImages.SetNames({u"a.png"});

  // Without loaders every table stays unresolved.
  EffectSettingsRef bare = CreateEffectSettings();
  resources.Load(bare.Get(), u"fx", false);
  EXPECT_FALSE(resources.colourImages.resources[0]);
}

TEST(EffectResourcesTest, AReloadTakesEveryResourceBackFromTheCacheWithoutTheLoaders) {
  LoaderLog log;
  EffectSettingsRef settings = Settings(&log);
  EffectResources resources;
  resources.colourImages.SetNames({u"a.png", u"a.png", u"b.png"});
  resources.Load(settings.Get(), u"res", false);
  ASSERT_EQ(log.loads.size(), 3u);
  const vitrel::RefCounted* first = resources.colourImages.resources[0].Get();

  // The released version: the same name enters the cache once, count 2.
  resources.Unload(settings.Get(), u"res", true);
  ASSERT_TRUE(resources.cache());
  ASSERT_EQ(resources.cache()->colourImages.size(), 2u);
  EXPECT_EQ(resources.cache()->colourImages.at(u"res/a.png").count, 2);
  EXPECT_EQ(resources.cache()->colourImages.at(u"res/a.png").resource.Get(), first);
  EXPECT_EQ(log.unloads, 0);

  // The new version names the same files plus one the old did not have.
  resources.colourImages.SetNames({u"a.png", u"b.png", u"a.png", u"new.png"});
  resources.Load(settings.Get(), u"res", true);
  EXPECT_EQ(log.loads.size(), 3u);  // no loader call during the reload
  EXPECT_EQ(resources.colourImages.resources[0].Get(), first);
  EXPECT_EQ(resources.colourImages.resources[2].Get(), first);
  EXPECT_TRUE(resources.colourImages.resources[1]);
  EXPECT_FALSE(resources.colourImages.resources[3]);
  EXPECT_TRUE(resources.cache()->Empty());

  // Leaving the effect outside a reload hands everything back and drops
  // the cache.
  resources.Unload(settings.Get(), u"res", false);
  EXPECT_FALSE(resources.cache());
  EXPECT_EQ(log.unloads, 3);
}

// Every table goes through the cache, models too: the test binds one model
// object to every entry. Each table entry gets its own resource back, the loaders are
// not asked, and the cache is left empty.
TEST(EffectResourcesTest, AReloadGivesEveryTableItsResourcesBackModelsIncluded) {
  LoaderLog log;
  EffectSettingsRef settings = Settings(&log);
  EffectResources resources;
  const std::vector<std::u16string> colour{u"a.png"}, normal{u"n.png"}, distortion{u"d.png"},
      models{u"m.efkmodel", u"m.efkmodel"};
  auto name = [&] {
    resources.colourImages.SetNames(colour);
    resources.normalImages.SetNames(normal);
    resources.distortionImages.SetNames(distortion);
    resources.models.SetNames(models);
  };
  name();
  resources.Load(settings.Get(), u"fx", false);
  const ParticleModelRef model = vitrel::MakeSmart<ParticleModel>();
  for (ParticleModelRef& m : resources.models.resources) m = model;
  const vitrel::RefCounted* images[] = {resources.colourImages.resources[0].Get(),
                                        resources.normalImages.resources[0].Get(),
                                        resources.distortionImages.resources[0].Get()};
  for (const vitrel::RefCounted* image : images) ASSERT_TRUE(image);
  const size_t loads = log.loads.size(), modelLoads = log.modelLoads.size(), modelUnloads = log.modelUnloads.size();

  resources.Unload(settings.Get(), u"fx", true);
  ASSERT_TRUE(resources.cache());
  EXPECT_EQ(resources.cache()->models.at(u"fx/m.efkmodel").count, 2);
  name();  // the effect's release and the new version's tables
  resources.Load(settings.Get(), u"fx", true);
  EXPECT_EQ(log.loads.size(), loads);
  EXPECT_EQ(log.modelLoads.size(), modelLoads);
  EXPECT_EQ(log.modelUnloads.size(), modelUnloads);
  EXPECT_EQ(resources.colourImages.resources[0].Get(), images[0]);
  EXPECT_EQ(resources.normalImages.resources[0].Get(), images[1]);
  EXPECT_EQ(resources.distortionImages.resources[0].Get(), images[2]);
  for (const ParticleModelRef& m : resources.models.resources) EXPECT_EQ(m.Get(), model.Get());
  EXPECT_TRUE(resources.cache()->Empty());
  resources.Unload(settings.Get(), u"fx", false);
  EXPECT_EQ(log.modelUnloads.size(), modelUnloads + 2);
}

TEST(EffectResourcesTest, ResourcesLeftInTheCacheGoBackToTheLoaderOnUnload) {
  LoaderLog log;
  EffectSettingsRef settings = Settings(&log);
  EffectResources resources;
  resources.colourImages.SetNames({u"a.png"});
  resources.Load(settings.Get(), u"", false);
  resources.Unload(settings.Get(), u"", true);
  resources.colourImages.SetNames({});
  resources.Load(settings.Get(), u"", true);
  ASSERT_TRUE(resources.cache());
  EXPECT_FALSE(resources.cache()->Empty());
  resources.Unload(settings.Get(), u"", false);
  EXPECT_EQ(log.unloads, 1);
  EXPECT_FALSE(resources.cache());
}

TEST(EffectResourcesTest, SettingsStartRightHandedAndDeleteTheLoadersTheyReplace) {
  EffectSettingsRef settings = CreateEffectSettings();
  EXPECT_EQ(settings->GetCoordinateSystem(), kCoordinateRightHanded);
  EXPECT_FALSE(settings->GetEffectLoader());
  int deleted = 0;
  settings->SetEffectLoader(std::make_unique<CountingEffectLoader>(&deleted));
  settings->SetEffectLoader(std::make_unique<CountingEffectLoader>(&deleted));
  EXPECT_EQ(deleted, 1);
  settings = EffectSettingsRef();
  EXPECT_EQ(deleted, 2);
}

}  // namespace
}  // namespace particle
