// The skeleton component's look requests on a view framework with a render
// system (Mesa): a lighting pack becomes three textures of the framework's
// texture cache, shared by every component with the same uri, and the
// instance's image-based light; a damaged pack is logged and lights
// nothing; replacement pixels and overlay textures reach the named material.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <mutex>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "devkit/model_fixture/model_packs.h"
#include "glyph/text/string_hash_key.h"
#include "map_modules/components/map_skeleton_component.h"
#include "model/gltf_entity_batches.h"
#include "model/model_image_based_light.h"
#include "render/base/engine_types.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/texture_cache.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/resources/texture_resource.h"
#include "render/system/texture.h"

namespace veld {
namespace {

// What the instance was given.
struct LookLog {
  int ibl_calls = 0;
  std::string ibl_name;
  // Counted references keep the three textures alive as long as the log, so comparing addresses
  // between two logs cannot match a texture that was freed and its address reused.
  vitrel::SmartPtr<vitrel::RefCounted> ibl[3];  // diffuse, specular, look-up table
  int32_t ibl_level = 0;
  std::vector<std::string> materials;      // "mesh:<name>" or "material:<name>"
  // Plain addresses taken with Get(), without a reference of their own: the tests compare them and
  // never read through them.
  std::vector<vitrel::Texture*> textures;  // their base-colour textures
  std::vector<float> colours;              // their colour factors' alpha
  std::vector<vitrel::Texture*> normals;   // their normal textures
  int refused = 0;                         // materials refused (null or unknown)
  int remove_all = 0;
};

// A loaded model that knows the material "skin" and the mesh "photo".
class LookInstance : public renderer::ISkeleton {
 public:
  // The log is borrowed. LookFactory owns it and has to outlive the instance, since the component
  // may still call in until it is destroyed.
  explicit LookInstance(LookLog* log) : log_(log) {}
  bool SetData(vitrel::Framework*, const std::string&, vitrel::DataBlock&) override { return true; }
  void SetKeepEntity(bool) override {}
  // Answers ready whatever was passed to SetData, so a component gets a loaded model from
  // arbitrary bytes and its look requests are not held back.
  bool IsDataReady(const std::string&) const override { return true; }
  bool HasSharedData(const std::string&) const override { return false; }
  void Update(vitrel::Framework*) override {}
  // Keeps the last call's arguments and counts the calls, so a test that reads ibl[] or ibl_level
  // also checks ibl_calls to know that they come from a single call.
  bool SetIBL(vitrel::Framework*, const std::string& name, vitrel::RefCounted* diffuse, vitrel::RefCounted* specular,
              vitrel::RefCounted* lut, int32_t level) override {
    ++log_->ibl_calls;
    log_->ibl_name = name;
    log_->ibl[0] = diffuse;
    log_->ibl[1] = specular;
    log_->ibl[2] = lut;
    log_->ibl_level = level;
    return true;
  }
  bool SetBorder(const vitrel::Vector4f&, float) override { return true; }
  bool SetRenderParam(const renderer::ModelRenderParam&) override { return true; }
  bool SetRenderMode(int32_t) override { return true; }
  bool SetTransform(const vitrel::Matrix4x4f&, const vitrel::Matrix4x4f&, const vitrel::Matrix4x4f&) override {
    return true;
  }
  void SetCollision(int32_t, float) override {}
  bool SetMeshMaterial(const std::string& mesh, vitrel::RefCounted* material) override {
    // The prefix records which of the two setters was used, so a mesh request that arrives as a
    // material request shows up in the log.
    return Record("mesh:" + mesh, mesh == "photo", material);
  }
  bool SetMaterial(const std::string& name, vitrel::RefCounted* material) override {
    return Record("material:" + name, name == "skin", material);
  }
  bool RemoveAllMaterial() override {
    ++log_->remove_all;
    return true;
  }
  bool SetMeshPartDesc(const std::string&, bool, float) override { return false; }
  bool SetBlendColor(const vitrel::Vector4f&) override { return false; }
  int32_t AddAnimationTrack(const renderer::AnimationTrackInfo&) override { return -1; }
  bool PlayAnimationTrack(int32_t) override { return false; }
  bool PauseAnimationTrack(int32_t) override { return false; }
  bool StopAnimationTrack(int32_t) override { return false; }
  bool RemoveAnimationTrack(int32_t) override { return false; }
  bool StopAllAnimationTrack() override { return false; }
  bool RemoveAllAnimationTrack() override { return false; }
  int32_t GetLastPlayResult() const override { return renderer::kAnimationEmptyTrack; }
  std::string GetCurrentAnimation(int32_t) override { return std::string(); }
  bool GetAnimationInfo(std::vector<renderer::AnimationItemInfo>*) override { return false; }
  bool IsPlaying() override { return false; }
  bool GetBox(vitrel::AABBox3d&, bool) override { return false; }
  bool Layout(vitrel::LayoutParameter*) override { return true; }

 private:
  // Both setters end here. An accepted material adds one entry to each of the four vectors, so
  // index i means the same material in materials, textures, colours and normals. A refused one
  // adds to none of them and raises refused instead.
  bool Record(const std::string& what, bool known, vitrel::RefCounted* material) {
    // The cast gives null for a null pointer as well as for an object of another type, so both
    // count as refused even when the name is known.
    auto* custom = dynamic_cast<renderer::ModelMaterial*>(material);
    if (!known || custom == nullptr) {
      ++log_->refused;
      return false;
    }
    log_->materials.push_back(what);
    log_->textures.push_back(custom->textures[renderer::kMaterialTextureBaseColor].Get());
    log_->colours.push_back(custom->color[3]);
    log_->normals.push_back(custom->textures[renderer::kMaterialTextureNormal].Get());
    return true;
  }
  LookLog* log_;
};

// Hands out one log per instance, in the order of creation: logs[0] belongs to the first
// component's instance, logs[1] to the second's. The logs are held by pointer, so a reference to
// one stays valid when the vector grows.
class LookFactory : public renderer::SkeletonFactory {
 public:
  std::unique_ptr<renderer::ISkeleton> CreateSkeletonInstance() override {
    // The log is stored before the instance is made, so back() is the new instance's own log.
    logs.emplace_back(new LookLog());
    return std::make_unique<LookInstance>(logs.back().get());
  }
  std::vector<std::unique_ptr<LookLog>> logs;
};

// The lines of the engine logger while it lives.
class LookLogCapture : public vitrel::EngineLogger {
 public:
  // Replaces the process-wide logger and remembers the one before it. Captures therefore have to
  // end in the reverse order of their creation, or the destructor would put back the wrong logger.
  LookLogCapture() : previous_(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~LookLogCapture() override { vitrel::SetLogger(previous_); }
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Expands the message before it is stored, so Count searches the final text with its arguments
    // filled in. Text past 1023 characters is cut off.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Covers just the shared list; the formatting above works on the caller's stack. Log and Count
    // may thus run on different threads.
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
  }
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    // Counts lines, not occurrences: a line that contains the part twice adds 1.
    for (const std::string& line : lines_) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
  }

 private:
  vitrel::EngineLogger* previous_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Members are destroyed in reverse order, so egl_, declared first, goes last and the GL context
// outlives the render system and the framework. Components are locals of the test bodies and are
// gone before TearDown runs.
class SkeletonLooksGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp leaves out the test body, but TearDown still runs.
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl_, 8, &rs_)) GTEST_SKIP() << "no OpenGL ES 3 context";
    ASSERT_TRUE(framework_.Init());
    framework_.SetRenderSystem(rs_.Get());
    lp_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
  }
  void TearDown() override {
    lp_.reset();
    // The framework lets go of the render system and shuts down before the render system itself is
    // destroyed, so nothing in the framework refers to a destroyed one.
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
    // Null when SetUp found no context and skipped.
    if (rs_) rs_->Destroy();
  }
  // A component with a model, laid out once.
  std::unique_ptr<CMapSkeletonComponent> Component() {
    auto component = std::make_unique<CMapSkeletonComponent>();
    // The factory comes first so that the component's instance is a LookInstance with a log in
    // factory_.
    component->setSkeletonFactory(&factory_);
    // One byte is enough for a model, because LookInstance::SetData accepts its input without
    // reading it.
    const uint8_t model[] = {1};
    EXPECT_TRUE(component->setData(model, 1, "bar"));
    EXPECT_TRUE(component->prepareFrame(&framework_));
    return component;
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  std::unique_ptr<vitrel::LayoutParameter> lp_;
  LookFactory factory_;
};

TEST_F(SkeletonLooksGlTest, ALightingPackIsCachedOnceAndSharedBySkeletonsOfTheSameUri) {
  const std::vector<uint8_t> pack = model_fixture::MakeIblPack();
  LookLogCapture log;
  std::unique_ptr<CMapSkeletonComponent> first = Component();
  std::unique_ptr<CMapSkeletonComponent> second = Component();
  ASSERT_TRUE(first->looks().SetBinaryIbl(pack.data(), static_cast<int32_t>(pack.size()), "sky"));
  // The request takes effect here: SetBinaryIbl stores the pack, and layout parses it, fills the
  // cache and calls SetIBL on the instance.
  first->layout(lp_.get());
  EXPECT_TRUE(first->looks().isIblApplied());
  EXPECT_FALSE(first->looks().hasIblPack()) << "the pack is consumed";
  vitrel::TextureCache* cache = framework_.GetTextureCache();
  ASSERT_EQ(3u, cache->Size());
  const LookLog& a = *factory_.logs[0];
  ASSERT_EQ(1, a.ibl_calls);
  EXPECT_EQ("sky", a.ibl_name);
  EXPECT_EQ(model_fixture::kIblPackSpecularLevels, a.ibl_level);
  // Cached under "diffuse_", "specular_" and "bdrf_" + uri, handed over in
  // the order diffuse, specular, look-up table.
  EXPECT_EQ(cache->Find(StringToHashKey("diffuse_sky")).Get(), a.ibl[0].Get());
  EXPECT_EQ(cache->Find(StringToHashKey("specular_sky")).Get(), a.ibl[1].Get());
  EXPECT_EQ(cache->Find(StringToHashKey("bdrf_sky")).Get(), a.ibl[2].Get());
  for (const auto& texture : a.ibl) {
    // Being in the cache does not show that a texture was made, so each entry is also checked for
    // a texture behind the resource.
    auto* resource = dynamic_cast<vitrel::TextureResource*>(texture.Get());
    ASSERT_NE(nullptr, resource);
    EXPECT_TRUE(resource->GetTexture());
  }
  EXPECT_EQ(first->looks().heldIblTexture(kSkeletonIblSpecular), a.ibl[1].Get());

  // The second skeleton of the same uri finds all three and parses nothing.
  ASSERT_TRUE(second->looks().SetBinaryIbl(pack.data(), static_cast<int32_t>(pack.size()), "sky"));
  second->layout(lp_.get());
  const LookLog& b = *factory_.logs[1];
  ASSERT_EQ(1, b.ibl_calls);
  // Equal addresses show that the textures are shared; equal contents would also result from
  // parsing the pack twice.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.ibl[i].Get(), b.ibl[i].Get()) << i;
  EXPECT_EQ(3u, cache->Size());
  // The second component passed the same bytes again, so a single line in the log shows that the
  // lookup by uri came before any parsing.
  EXPECT_EQ(1, log.Count("Parse Ibl data parsing")) << "parsed once";

  // A pack without uri gets a key of its own.
  ASSERT_TRUE(second->looks().SetBinaryIbl(pack.data(), static_cast<int32_t>(pack.size()), ""));
  // rfind with position 0 can match only at the start, so the result is 0 for a text with this
  // prefix and npos otherwise.
  EXPECT_EQ(0u, second->looks().getIblUri().rfind("skeleton_ibl_uri_", 0));
}

TEST_F(SkeletonLooksGlTest, ADamagedPackIsLoggedAndLightsNothing) {
  LookLogCapture log;
  std::unique_ptr<CMapSkeletonComponent> component = Component();
  std::vector<uint8_t> pack = model_fixture::MakeIblPack();
  pack.resize(pack.size() / 2);  // the archive cut in half
  // Two kinds of damage: a real pack that ends too early, and 64 equal bytes that never were one.
  // Both use the uri "broken", so textures left behind by the first would be found by the second
  // and spoil the counts below.
  for (const std::vector<uint8_t>& bytes : {pack, std::vector<uint8_t>(64, 0x5A)}) {
    // True means that the pack was taken, not that it is valid; its contents are first looked at
    // in layout.
    ASSERT_TRUE(component->looks().SetBinaryIbl(bytes.data(), static_cast<int32_t>(bytes.size()), "broken"));
    component->layout(lp_.get());
    // True although nothing is lit: the flag tells that the request was dealt with, not that it
    // succeeded.
    EXPECT_TRUE(component->looks().isIblApplied());
  }
  EXPECT_EQ(2, log.Count("Parse Ibl data failed"));
  EXPECT_EQ(0, factory_.logs[0]->ibl_calls);
  EXPECT_EQ(0u, framework_.GetTextureCache()->Size());
}

TEST_F(SkeletonLooksGlTest, ReplacementPixelsAndOverlayTexturesReachTheNamedMaterial) {
  std::unique_ptr<CMapSkeletonComponent> component = Component();
  // Two by two pixels of four bytes make the 16 bytes passed below as the size. Every channel is
  // 200, alpha included, so the colour factor of 0 checked further down does not come from the
  // pixels.
  const std::vector<uint8_t> pixels(2 * 2 * 4, 200);
  ASSERT_TRUE(component->looks().setSkeletonMaterial("skin", pixels.data(), 16, 2, 2));
  component->layout(lp_.get());
  // One reference serves the whole test: later layouts append to the same log, so the overlay's
  // entry is at index 1.
  const LookLog& log = *factory_.logs[0];
  ASSERT_EQ(std::vector<std::string>{"material:skin"}, log.materials);
  ASSERT_NE(nullptr, log.textures[0]) << "a texture of the pixels";
  EXPECT_EQ(0.0f, log.colours[0]) << "colour factor (0, 0, 0, 0)";
  EXPECT_FALSE(component->looks().pendingTexture().isPending()) << "consumed";

  // An overlay texture: its render texture, for a mesh.
  vitrel::SmartPtr<vitrel::Texture> render = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_->CreateTexture());
  // The overlay texture's kind is above the component: only its address
  // is kept.
  alignas(8) static unsigned char overlay_stand_in[8];
  auto* overlay = reinterpret_cast<IOverlayTexture*>(overlay_stand_in);
  ASSERT_TRUE(component->looks().setSkeletonMaterialByOverlayTexture("photo", overlay, true, render.Get()));
  component->layout(lp_.get());
  ASSERT_EQ(2u, log.materials.size());
  EXPECT_EQ("mesh:photo", log.materials[1]);
  // The instance receives the very texture passed as the last argument, not a copy and not
  // something derived from the overlay's address.
  EXPECT_EQ(render.Get(), log.textures[1]);

  // A name the model does not know: the instance refuses, nothing changes.
  ASSERT_TRUE(component->looks().setSkeletonMaterial("nobody", pixels.data(), 16, 2, 2));
  component->layout(lp_.get());
  // The request itself returned true, because the name is judged by the instance during layout.
  // Record then refuses "nobody" and adds nothing, so the count stays at 2.
  EXPECT_EQ(2u, log.materials.size());
}

// Custom materials: each image's texture comes from the framework's texture
// cache under its key (decoded and cached once), in its slot; an image that
// does not decode drops the whole material (logged; the instance gets
// none); the removal of all materials follows them.
TEST_F(SkeletonLooksGlTest, CustomMaterialsTakeTheirImagesThroughTheCacheAndABrokenOneDropsTheMaterial) {
  std::unique_ptr<CMapSkeletonComponent> component = Component();
  const uint8_t texels[16] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
  std::string png;
  ASSERT_TRUE(devkit::EncodePngRgba(texels, 2, 2, 8, devkit::PngRowOrder::kTopDown, &png));
  const std::vector<uint8_t> bytes(png.begin(), png.end());
  SkeletonMaterialItem photo;
  photo.name = "photo";
  // Both images of this item and the one of skin hold the same PNG bytes; just the keys differ.
  // What is shared below is therefore decided by the key and not by the contents.
  photo.images[kSkeletonMaterialBaseColor] = {bytes, "photo_base"};
  photo.images[kSkeletonMaterialNormal] = {bytes, "shared_normal"};
  SkeletonMaterialItem skin;
  skin.name = "skin";
  skin.images[kSkeletonMaterialNormal] = {bytes, "shared_normal"};
  SkeletonMaterialItem broken;
  broken.name = "skin";
  // Twelve bytes of value 7 are no image in a known format, so decoding fails.
  broken.images[kSkeletonMaterialOcclusion] = {std::vector<uint8_t>(12, 7), "broken"};
  LookLogCapture capture;
  // The first list addresses meshes, the second materials. The broken item has the same name as
  // the good one before it, so its failure must not undo the material that skin already received.
  component->looks().setCustomMaterials({photo}, {skin, broken});
  component->looks().requestRemoveAllMaterial();
  component->layout(lp_.get());
  const LookLog& log = *factory_.logs[0];
  ASSERT_EQ((std::vector<std::string>{"mesh:photo", "material:skin"}), log.materials);
  EXPECT_NE(nullptr, log.textures[0]);
  // Alpha 1 here against 0 for the raw pixels of setSkeletonMaterial: the two paths set different
  // colour factors.
  EXPECT_EQ(1.0f, log.colours[0]) << "a base-colour texture sets the colour factor to 1";
  EXPECT_EQ(nullptr, log.textures[1]) << "no base-colour image";
  ASSERT_NE(nullptr, log.normals[0]);
  EXPECT_EQ(log.normals[0], log.normals[1]) << "one texture under the shared key";
  // Three images were decoded or looked up under two keys, photo_base and shared_normal, which
  // makes two entries. The broken image leaves none.
  EXPECT_EQ(2u, framework_.GetTextureCache()->Size());
  // The name "skin" is known to the instance, so this refusal can only come from the missing
  // material, the null case in Record.
  EXPECT_EQ(1, log.refused) << "the broken item's material is dropped";
  EXPECT_EQ(1, capture.Count("occlusion image parse failed!"));
  EXPECT_EQ(1, capture.Count("replace material failed! skin"));
  EXPECT_EQ(1, log.remove_all);
  EXPECT_FALSE(component->looks().isCustomMaterialPending());
  // A second layout without new requests must leave both the materials and the removal count as
  // they are.
  component->layout(lp_.get());
  EXPECT_EQ(2u, log.materials.size()) << "consumed";
  EXPECT_EQ(1, log.remove_all);
}

}  // namespace
}  // namespace veld
