// Replacement images of a Lottie component on a headless ES context, end to
// end: the component asks the view's texture cache for the image's URI, the
// host answers, the texture is uploaded, and the renderer the next layout
// queues draws the texture in place of the asset (read back). Taking the
// replacement away draws the package's (missing) image again: nothing.
// Texture ids of the owner's overlay textures resolve by their keys.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "glyph/resource/map_texture_cache.h"
#include "glyph/resource/tests/resource_test_support.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/gles/gles_render_system.h"
#include "render/system/texture_desc.h"

namespace veld {
namespace {

constexpr int kSide = 256;

// One image layer over the whole 100 x 100 composition; the package holds
// the document only, so the asset's own image is missing.
constexpr char kImageDocument[] = R"({"v":"5.7.0","ip":0,"op":30,"fr":30,"w":100,"h":100,)"
                                  R"("assets":[{"id":"img","p":"photo.png","u":"images/","w":100,"h":100}],)"
                                  R"("layers":[{"ind":1,"ty":2,"refId":"img","ip":0,"op":30,"ks":{"o":{"k":100}}}]})";

struct GlView {
  GlView() {
    devkit::HeadlessEglOptions options;
    options.width = kSide;
    options.height = kSide;
    if (!egl.Init(options)) return;
    const vitrel::RenderSystemVersion version =
        egl.es_major_version() >= 3 ? vitrel::kRenderSystemGLES3 : vitrel::kRenderSystemGLES2;
    rs = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(version));
    if (!rs->Initialize(nullptr, 0)) return;
    vitrel::Viewport viewport;
    viewport.width = kSide;
    viewport.height = kSide;
    rs->SetViewport(viewport);
    if (!framework.Init()) return;
    framework.SetRenderSystem(rs.Get());
    parameter.SetQueues(queue.Get(), queue.Get());
    opened = true;
  }
  ~GlView() {
    framework.Uninit();
    if (rs) rs->Destroy();
  }

  // Queues the component's frame, then draws what was queued (the render
  // thread's part) over a cleared framebuffer; the pixels, top row first.
  std::vector<uint8_t> Frame(CMapLottieComponent& component) {
    queue->Clear();
    component.layout(&parameter);
    glClearColor(0, 0, 0, 0);
    glClearDepthf(1.0f);
    glClearStencil(0);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    vitrel::RenderDrawParameter draw;
    draw.render_system = rs.Get();
    for (size_t i = 0; i < queue->Size(); ++i) queue->GetAt(i)->Render(&draw);
    glFinish();
    std::vector<uint8_t> bottomUp = egl.ReadPixels();
    std::vector<uint8_t> out(bottomUp.size());
    const size_t row = static_cast<size_t>(kSide) * 4;
    for (size_t y = 0; y < static_cast<size_t>(kSide) && !bottomUp.empty(); ++y) {
      std::copy(bottomUp.begin() + static_cast<long>(y * row), bottomUp.begin() + static_cast<long>((y + 1) * row),
                out.begin() + static_cast<long>((kSide - 1 - y) * row));
    }
    return out;
  }

  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  vitrel::Framework framework;
  vitrel::LayoutParameter parameter{&framework};
  vitrel::SmartPtr<vitrel::RefQueue<vitrel::Renderer>> queue = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
  bool opened = false;
};

void ExpectEverywhere(const std::vector<uint8_t>& rgba, const std::vector<int>& colour, const std::string& what) {
  ASSERT_EQ(rgba.size(), static_cast<size_t>(kSide) * kSide * 4);
  for (int y : {40, 128, 215}) {
    for (int x : {40, 128, 215}) {
      const size_t at = (static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4;
      for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(rgba[at + k], colour[k], 8) << what << " at " << x << "," << y << " channel " << k;
      }
    }
  }
}

TEST(MapLottieComponentGlTest, AReplacementImageFromTheHostDrawsInTheNextFrame) {
  GlView view;
  ASSERT_TRUE(view.opened);
  resource_test::RecordingHost host;
  resource_test::QueuedHop hop;
  zrc::MapTextureCache cache;
  cache.Init(&view.framework, nullptr, &host, nullptr, nullptr, hop.Hop());

  CMapLottieComponent component;
  const std::vector<uint8_t> zip = codec_test::BuildZip({{"anim/data.json", kImageDocument}});
  ASSERT_TRUE(component.setZipData(&view.framework, zip.data(), static_cast<uint32_t>(zip.size())));
  orvo::lottie::LottiePlayContext* play = component.getPlayContext();
  play->GetState().scale = static_cast<float>(kSide) / 100.0f;
  play->GetState().stopedFrame = 5;
  play->paused = true;
  component.setImageProvider(&cache);
  component.setReplaceTextureUris({{"photo.png", "https://host/photo.png?sig=1", 5}});

  // Asked for, not there yet: the asset's own image is missing.
  const std::vector<int> nothing = {0, 0, 0, 0};
  ExpectEverywhere(view.Frame(component), nothing, "while the image loads");
  ASSERT_EQ(host.Count(), 1u);
  EXPECT_EQ(host.Take(0).uri, "https://host/photo.png?sig=1");
  EXPECT_EQ(host.Take(0).value, 5) << "the request carries the context id";
  ExpectEverywhere(view.Frame(component), nothing, "still loading");
  EXPECT_EQ(host.Count(), 1u) << "a texture on its way is not asked for again";

  // The host answers with 2 x 2 orange pixels; the upload runs on the GL
  // thread (here).
  resource_test::ImageAnswer orange(2, 2, 16);
  for (size_t i = 0; i < orange.bytes.size(); i += 4) {
    orange.bytes[i] = 255;
    orange.bytes[i + 1] = 128;
    orange.bytes[i + 2] = 0;
    orange.bytes[i + 3] = 255;
  }
  resource_test::Answer(host.Take(0).callback, host.Take(0).id, orange.item);
  hop.Run();
  vitrel::queue_test::DrainResourceQueue(view.framework.GetResourceQueue());
  ExpectEverywhere(view.Frame(component), {255, 128, 0, 255}, "the replacement");
  ASSERT_EQ(component.replacementImages().textures().size(), 1u);

  // Taken away at once: the next frame draws the package's image again.
  component.setReplaceTextureUris({});
  ExpectEverywhere(view.Frame(component), nothing, "without the replacement");
  EXPECT_TRUE(component.replacementImages().textures().empty());
  cache.Uninit();
}

// A 2 x 2 texture of one colour.
vitrel::SmartPtr<vitrel::Texture> SolidTexture(vitrel::RenderSystem* rs, const uint8_t rgba[4]) {
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs->CreateTexture());
  uint8_t texels[16];
  for (int i = 0; i < 4; ++i) std::copy(rgba, rgba + 4, texels + 4 * i);
  vitrel::TextureDesc desc(2, 2, vitrel::TextureDesc::kDefaultFormat);
  EXPECT_EQ(texture->Create(desc, texels), vitrel::GPUOperateResult(0));
  return texture;
}

// Replacement images given before the animation came reach it at its first
// layout; blend mode 1 tints the layer toward the image's colour by its
// alpha, another blend mode draws the texture as it is.
TEST(MapLottieComponentGlTest, ReplacementImagesWithTheirColoursReachTheAnimationAtItsLayout) {
  GlView view;
  ASSERT_TRUE(view.opened);
  constexpr char kForeground[] = R"({"v":"5.7.0","ip":0,"op":30,"fr":30,"w":100,"h":100,)"
                                 R"("assets":[{"id":"img","p":"photo.png","u":"images/","w":100,"h":100}],)"
                                 R"("layers":[{"ind":1,"ty":2,"nm":"foreground","refId":"img","ip":0,"op":30,)"
                                 R"("ks":{"o":{"k":100}}}]})";
  const uint8_t cyan[4] = {0, 255, 255, 255};
  zrc::LottieReplaceImage image;
  image.index = 1;
  image.name = "given.png";
  image.texture = SolidTexture(view.rs.Get(), cyan);
  image.blendMode = 1;
  image.color = 128u | 255u << 24;  // a 128, r 0, g 0, b 255
  CMapLottieComponent component;
  component.setReplaceImages({image});
  const std::vector<uint8_t> zip = codec_test::BuildZip({{"anim/data.json", kForeground}});
  ASSERT_TRUE(component.setZipData(&view.framework, zip.data(), static_cast<uint32_t>(zip.size())));
  orvo::lottie::LottiePlayContext* play = component.getPlayContext();
  play->GetState().scale = static_cast<float>(kSide) / 100.0f;
  play->GetState().stopedFrame = 5;
  play->paused = true;
  ExpectEverywhere(view.Frame(component), {0, 127, 255, 255}, "cyan half tinted blue");

  image.blendMode = 2;
  component.setReplaceImages({image});
  ExpectEverywhere(view.Frame(component), {0, 255, 255, 255}, "another blend mode: no tint");
}

// Path URIs need a context id: without one the entry is passed over and
// nothing is asked of the host; with one it is asked for.
TEST(MapLottieComponentGlTest, PathUrisWithoutAContextIdAreNotRequested) {
  resource_test::RecordingHost host;
  resource_test::QueuedHop hop;
  zrc::MapTextureCache cache;
  cache.Init(nullptr, nullptr, &host, nullptr, nullptr, hop.Hop());
  CMapLottieComponent component;
  component.setImageProvider(&cache);
  const struct {
    int64_t contextId;
    size_t requests;
  } cases[] = {{0, 0}, {9, 1}};
  for (const auto& c : cases) {
    component.setReplaceTextureUris({{"photo.png", "path://photo.png", c.contextId}});
    component.replacementImages().resolve();
    EXPECT_EQ(host.Count(), c.requests) << c.contextId;
    EXPECT_TRUE(component.replacementImages().textures().empty());
  }
  // The host holds the request's callback until it answers: it cancels.
  ASSERT_EQ(host.Count(), 1u);
  host.Take(0).callback->OnCancel(host.Take(0).id);
  hop.Run();
  cache.Uninit();
}

// Overlay textures by id, each ready or not.
class FixedOverlayTextures : public ILottieOverlayTextures {
 public:
  bool findOverlayTexture(int64_t id, orvo::lottie::LottieReplaceTexture* out) override {
    auto it = entries.find(id);
    if (it == entries.end() || !it->second.ready) return false;
    out->texture = it->second.texture;
    out->premultiplied = it->second.premultiplied;
    return true;
  }
  struct Entry {
    vitrel::SmartPtr<vitrel::Texture> texture;
    bool premultiplied = false;
    bool ready = false;
  };
  std::map<int64_t, Entry> entries;
};

// Texture ids resolve under the asset name of their key once their texture
// is ready, with its premultiplied flag; unknown keys are left out; the
// same answers keep the resolved map as it was (nothing is made again in
// a frame).
TEST(MapLottieComponentGlTest, TextureIdsResolveUnderTheirKeysAssetOnceReady) {
  GlView view;
  ASSERT_TRUE(view.opened);
  const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
  FixedOverlayTextures overlay;
  overlay.entries[5] = {SolidTexture(view.rs.Get(), red), false, false};
  overlay.entries[6] = {SolidTexture(view.rs.Get(), green), true, true};
  overlay.entries[7] = {SolidTexture(view.rs.Get(), green), false, true};
  LottieReplacementImages images(nullptr);
  images.setOverlayTextures(&overlay);
  images.setTextureIds({{kLottieReplaceUserPhoto, 5}, {kLottieReplaceBubble, 6}, {9, 7}});
  EXPECT_EQ(images.textureIdCount(), 2u) << "the unknown key is left out";

  images.resolve();
  ASSERT_EQ(images.textures().size(), 1u) << "the photo's texture is not ready";
  const auto bubble = images.textures().find(kLottieReplaceBubbleAsset);
  ASSERT_NE(bubble, images.textures().end());
  EXPECT_EQ(bubble->second.texture.Get(), overlay.entries[6].texture.Get());
  EXPECT_TRUE(bubble->second.premultiplied);
  const orvo::lottie::LottieReplaceTexture* node = &bubble->second;
  images.resolve();
  EXPECT_EQ(&images.textures().find(kLottieReplaceBubbleAsset)->second, node) << "kept as it was";

  overlay.entries[5].ready = true;
  images.resolve();
  ASSERT_EQ(images.textures().size(), 2u);
  EXPECT_EQ(images.textures().at(kLottieReplaceUserPhotoAsset).texture.Get(), overlay.entries[5].texture.Get());

  images.setOverlayTextures(nullptr);
  images.resolve();
  EXPECT_TRUE(images.textures().empty()) << "without overlay textures no id resolves";
}

}  // namespace
}  // namespace veld
