// The card resource manager over a texture cache that records its
// requests: readiness without images, the requests of element images
// (nine-patch, size, svg colour texts), path sources without a script
// context, and the local images without a cache.
#include "map_modules/components/card_content/map_card_resource_mgr.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "glyph/resource/map_image.h"
#include "glyph/resource/map_texture_cache.h"
#include "map_modules/components/card/card_view.h"
#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card/style_keywords.h"
#include "map_modules/components/card_content/map_image_marker.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/tests/card_log_capture.h"
#include "map_modules/components/card_content/tests/recording_texture_cache.h"
#include "render/base/engine_types.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace veld {
namespace {

// Keeps what the sink was given.
class RecordingImageSink : public IMapCardImageSink {
 public:
  void takeImage(MapMarkerBase* element, const std::shared_ptr<zrc::CZvMapImage>& image) override {
    elements.push_back(element);
    images.push_back(image);
  }
  std::vector<MapMarkerBase*> elements;
  std::vector<std::shared_ptr<zrc::CZvMapImage>> images;
};

// The host's sprite provider as the tests' callback sees it.
struct SpriteProvider {
  bool answers = false;
  vitrel::Texture* texture = nullptr;
  int calls = 0;
  uint16_t arg = 0;
  std::string source;
};

bool ProvideSprite(vitrel::Framework*, const void* provider, uint16_t providerArg, const std::string& source,
                   MapCardMappingTextureInfo* out) {
  auto* p = const_cast<SpriteProvider*>(static_cast<const SpriteProvider*>(provider));
  ++p->calls;
  p->arg = providerArg;
  p->source = source;
  if (!p->answers) return false;
  out->width = 16;
  out->height = 16;
  out->scale = 4;
  out->texture = p->texture;
  return true;
}

TEST(MapCardResourceMgrTest, ACardWithoutImagesIsReadyAtOnce) {
  MapCardResourceMgr mgr;
  EXPECT_TRUE(mgr.isAllReady());
  mgr.imageReady().add("a.png");
  EXPECT_FALSE(mgr.isAllReady());
  mgr.setBackgroundRatio(0.5f);
  mgr.clearReadiness();
  EXPECT_TRUE(mgr.isAllReady());
  EXPECT_EQ(1.0f, mgr.backgroundRatio());
  // Elements without an image, or without a source, need nothing.
  MapShapeMarker shape;
  EXPECT_TRUE(mgr.buildUrlImage(nullptr, 2.0f, false, &shape, nullptr));
  MapImageMarker image;
  EXPECT_TRUE(mgr.buildUrlImage(nullptr, 2.0f, false, &image, nullptr));
  EXPECT_FALSE(mgr.buildUrlImage(nullptr, 2.0f, false, nullptr, nullptr));
}

TEST(MapCardResourceMgrTest, ElementImagesAreRequestedWithTheirSizeNinePatchAndSvgColour) {
  struct Case {
    const char* source;
    uint32_t tint;
    bool gradient;
    const char* uri;
    uint8_t ninePatch;
    uint8_t svg;
    const char* color;
  };
  const Case cases[] = {
      {"https://img/a.png", 0, false, "https://img/a.png", 0, 0, ""},
      {"https://img/b.png#ninepatch=1,2,3,4", 0, false, "https://img/b.png", 1, 0, ""},
      {"https://img/c.svg", 0x11AAFF80u, false, "https://img/c.svg", 0, 1, "#11AAFF80"},
      {"https://img/d.svg", 0, true, "https://img/d.svg", 0, 1, "linear-gradient(to right, #FF0000FF, #00FF00FF)"},
  };
  for (const Case& c : cases) {
    RecordingTextureCache cache;
    MapCardResourceMgr mgr;
    mgr.setTextureCache(&cache);
    mgr.setImageScale(2.0f);
    MapImageMarker image;
    image.setRect(0, 0, 20, 10);
    image.setTintColor(c.tint);
    if (c.gradient) image.setGradientTriple(2, 0xFF0000FFu, 0x00FF00FFu);
    image.setImageSource(c.source, "", false, c.tint, image.getGradientTriple(), kCardKeySizeNone);
    // The texture is not ready yet: asked again on the next pass.
    EXPECT_FALSE(mgr.buildUrlImage(nullptr, 2.0f, false, &image, nullptr)) << c.source;
    ASSERT_EQ(1u, cache.requests.size());
    const zrc::CZvTexParamsEx& r = cache.requests[0];
    EXPECT_EQ(c.uri, cache.uris[0]);
    EXPECT_EQ(c.ninePatch, r.hasNinePatch) << c.source;
    EXPECT_EQ(c.svg, r.hostImageKind) << c.source;
    EXPECT_EQ(c.color, r.color) << c.source;
    EXPECT_EQ(image.getTextureKey(), r.textureId);
    EXPECT_EQ(40, r.width);
    EXPECT_EQ(20, r.height);
  }
  // A source the card waits for is requested at its own size.
  RecordingTextureCache cache;
  MapCardResourceMgr mgr;
  mgr.setTextureCache(&cache);
  MapImageMarker image;
  image.setRect(0, 0, 20, 10);
  image.setImageSource("https://img/a.png", "", false, 0, nullptr, kCardKeySizeNone);
  mgr.imageReady().add("https://img/a.png");
  mgr.buildUrlImage(nullptr, 2.0f, false, &image, nullptr);
  ASSERT_EQ(1u, cache.requests.size());
  EXPECT_EQ(0, cache.requests[0].width);
}

TEST(MapCardResourceMgrTest, APathSourceWithoutScriptContextFailsAndIsRetriedOnTheNextPass) {
  CardLogCapture log;
  RecordingTextureCache cache;
  MapCardResourceMgr mgr;
  mgr.setTextureCache(&cache);
  MapImageMarker image;
  image.setRect(0, 0, 20, 10);
  image.setImageSource("path://card/icon.png", "", false, 0, nullptr, kCardKeySizeNone);
  EXPECT_FALSE(mgr.buildUrlImage(nullptr, 2.0f, false, &image, nullptr));
  EXPECT_TRUE(cache.requests.empty());
  ASSERT_EQ(1u, log.lines.size());
  EXPECT_EQ("ZRC/card 32: wyxContextId error:0 img:path://card/icon.png", log.lines[0]);
  mgr.setWyxContextId(7);
  EXPECT_FALSE(mgr.buildUrlImage(nullptr, 2.0f, false, &image, nullptr));
  ASSERT_EQ(1u, cache.requests.size());
  EXPECT_EQ(7, cache.requests[0].requestValue);
}

TEST(MapCardResourceMgrTest, WithoutACacheLocalImagesAreUsedAndSpritesNeedTheirTable) {
  MapCardResourceMgr mgr;
  MapImageMarker image;
  image.setRect(0, 0, 20, 10);
  image.setImageSource("https://img/a.png", "", false, 0, nullptr, kCardKeySizeNone);
  EXPECT_FALSE(mgr.buildUrlImage(nullptr, 2.0f, false, &image, nullptr));
  MapImageMarker sprite;
  sprite.setImageSource("local://sprites/6?iconName=poi", "", false, 0, nullptr, kCardKeySizeNone);
  MapCardMappingTextureInfo info;
  EXPECT_FALSE(mgr.getLocalSpriteTexture(nullptr, &sprite, &info));
  EXPECT_FALSE(mgr.buildUrlImage(nullptr, 2.0f, false, &sprite, nullptr));
  // A sprite sheet of a path source needs the script context too.
  CardLogCapture log;
  RecordingTextureCache cache;
  mgr.setTextureCache(&cache);
  CardSpriteSheet sheet;
  sheet.source = "path://sheet.png";
  sheet.sheetWidth = 128;
  sheet.sheetHeight = 64;
  sheet.cellWidth = 32;
  sheet.cellHeight = 32;
  mgr.addSprite("poi", sheet);
  EXPECT_FALSE(mgr.getLocalSpriteTexture(nullptr, &sprite, &info));
  ASSERT_EQ(1u, log.lines.size());
  EXPECT_EQ("ZRC/card 32: wyxContextId error:0 img:path://sheet.png", log.lines[0]);
  mgr.setWyxContextId(3);
  EXPECT_FALSE(mgr.getLocalSpriteTexture(nullptr, &sprite, &info));  // the sheet is still loading
  ASSERT_EQ(1u, cache.requests.size());
  EXPECT_EQ(mgr.makeImageKey("path://sheet.png"), cache.requests[0].textureId);
}

// Local sprites ask the host's provider through the render context first
// (only with a provider set) and fall back to the sprite table, which is
// empty here.
TEST(MapCardResourceMgrTest, LocalSpritesComeFromTheContextsSpriteCallbackWhenAProviderIsSet) {
  vitrel::geometry_fakes::FakeBufferRenderSystem rs;
  ASSERT_TRUE(rs.Initialize(nullptr, 0));
  {
    auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs.CreateTexture());
    struct Case {
      bool callback;
      bool provider;
      bool answers;
      int calls;
      bool result;
    };
    const Case cases[] = {
        {true, true, true, 1, true},
        {true, true, false, 1, false},  // the empty table cannot help
        {true, false, true, 0, false},  // no provider: the callback is not asked
        {false, true, true, 0, false},
    };
    for (const Case& c : cases) {
      SpriteProvider provider;
      provider.answers = c.answers;
      provider.texture = texture.Get();
      MapCardResourceMgr mgr;
      if (c.provider) mgr.setSpriteProvider(&provider);
      mgr.setSpriteProviderArg(7);
      MapMarkerRenderCtx ctx;
      if (c.callback) ctx.spriteCallback = &ProvideSprite;
      MapImageMarker sprite;
      sprite.setImageSource("local://sprites/6?iconName=poi", "", false, 0, nullptr, kCardKeySizeNone);
      EXPECT_EQ(c.result, mgr.buildUrlImage(nullptr, 2.0f, false, &sprite, &ctx))
          << c.callback << c.provider << c.answers;
      EXPECT_EQ(c.calls, provider.calls);
      EXPECT_EQ(c.result, sprite.isTextureReady());
      if (c.calls > 0) {
        EXPECT_EQ(7, provider.arg);
        EXPECT_EQ("local://sprites/6?iconName=poi", provider.source);
      }
    }
  }
  rs.Destroy();
}

// With the context's image sink an element image is requested as decoded
// pixels and handed to the sink once it has them; no texture is asked for.
TEST(MapCardResourceMgrTest, TheImageSinkGetsDecodedImagesInsteadOfTextures) {
  RecordingTextureCache cache;
  MapCardResourceMgr mgr;
  mgr.setTextureCache(&cache);
  RecordingImageSink sink;
  MapMarkerRenderCtx ctx;
  ctx.imageSink = &sink;
  MapImageMarker image;
  image.setRect(0, 0, 20, 10);
  image.setImageSource("https://img/a.png#ninepatch=1,2,3,4", "", false, 0, nullptr, kCardKeySizeNone);
  // Still decoding: no pixels yet, asked again next pass.
  cache.decoded = std::make_shared<zrc::CZvMapImage>();
  EXPECT_FALSE(mgr.buildUrlImage(nullptr, 1.0f, false, &image, &ctx));
  EXPECT_TRUE(sink.images.empty());
  std::vector<uint8_t> pixels(2 * 2 * 4, 0xFF);
  cache.decoded->initWithRawData(pixels.data(), pixels.size(), 2, 2, false, vitrel::kDataBlockCopy);
  ASSERT_TRUE(cache.decoded->HasPixels());
  EXPECT_TRUE(mgr.buildUrlImage(nullptr, 1.0f, false, &image, &ctx));
  ASSERT_EQ(1u, sink.images.size());
  EXPECT_EQ(&image, sink.elements[0]);
  EXPECT_EQ(cache.decoded, sink.images[0]);
  EXPECT_TRUE(cache.uris.empty());
  ASSERT_EQ(2u, cache.imageUris.size());
  EXPECT_EQ("https://img/a.png", cache.imageUris[1]);
  EXPECT_EQ(1, cache.requests[1].hasNinePatch);
  EXPECT_EQ(image.getTextureKey(), cache.requests[1].textureId);
}

// A card view tree: a root with a "#ninepatch" background, a group whose
// nine-patch has stretch insets, image views sized in points and in
// percent, an svg view and a group of numeric and named backgrounds.
struct CardTree {
  CardTree() : root(nullptr, nullptr) {
    root.look().setBackgroundImageUrl("https://img/bg.png#ninepatch");
    auto stretched = std::make_unique<card::ViewGroup>(nullptr, &root);
    stretched->look().setBackgroundImageUrl("path://frame.png#ninepatch");
    card::InsetList insets;
    insets.values = {1, 2, 3, 4};
    stretched->look().setBackgroundStretch(insets);
    auto fixed = std::make_unique<card::Image>(nullptr, stretched.get());
    fixed->setSource("https://img/fixed.png");
    fixed->setWidth(20.0f, card::kUnitPoint, false);
    stretched->addView(std::move(fixed));
    root.addView(std::move(stretched));
    auto share = std::make_unique<card::Image>(nullptr, &root);
    share->setSource("https://img/share.png");
    share->setWidth(50.0f, card::kUnitPercent, false);
    root.addView(std::move(share));
    auto vector = std::make_unique<card::Svg>(nullptr, &root);
    vector->setSource("file://icons/pin.svg");
    root.addView(std::move(vector));
    auto ids = std::make_unique<card::ViewGroup>(nullptr, &root);
    auto numbered = std::make_unique<card::View>(nullptr, ids.get());
    numbered->look().setBackgroundImageUrl("12345");
    ids->addView(std::move(numbered));
    auto tooLong = std::make_unique<card::View>(nullptr, ids.get());
    tooLong->look().setBackgroundImageUrl("99999999999");  // past a 32-bit id
    ids->addView(std::move(tooLong));
    auto named = std::make_unique<card::View>(nullptr, ids.get());
    named->look().setBackgroundImageUrl("icon_poi");
    ids->addView(std::move(named));
    root.addView(std::move(ids));
  }
  card::ViewGroup root;
};

TEST(MapCardResourceMgrTest, TheViewTreeRegistersWhatTheCardWaitsForAndItsPreloads) {
  CardTree tree;
  MapCardResourceMgr mgr;
  EXPECT_TRUE(mgr.registerResources(tree.root));
  EXPECT_EQ(1u, mgr.backgroundReady().size());
  EXPECT_TRUE(mgr.backgroundReady().contains("https://img/bg.png#ninepatch"));
  EXPECT_EQ(1u, mgr.imageReady().size());
  EXPECT_TRUE(mgr.imageReady().contains("https://img/fixed.png"));
  // The awaited images arrive: nothing left to wait for.
  mgr.backgroundReady().markReady("https://img/bg.png#ninepatch");
  mgr.imageReady().markReady("https://img/fixed.png");
  EXPECT_TRUE(mgr.isAllReady());

  std::vector<std::string> urls;
  mgr.collectImageUrls(tree.root, &urls);
  EXPECT_EQ(
      (std::vector<std::string>{"https://img/bg.png#ninepatch", "path://frame.png#ninepatch", "https://img/fixed.png",
                                "https://img/share.png", "file://icons/pin.svg", "12345", "99999999999", "icon_poi"}),
      urls);

  struct Case {
    bool treatAllAsUrls;
    size_t urlCount;
    std::set<int32_t> ids;
  };
  for (const Case& c : {Case{false, 5u, {12345}}, Case{true, 8u, {}}}) {
    MapCardResourceMgr preloads;
    preloads.setTreatAllAsUrls(c.treatAllAsUrls);
    preloads.collectPreloads(tree.root);
    EXPECT_EQ(c.urlCount, preloads.preloadUrls().size()) << c.treatAllAsUrls;
    EXPECT_EQ(c.ids, preloads.preloadIds()) << c.treatAllAsUrls;
  }
}

TEST(MapCardResourceMgrTest, ReplacedSourcesMoveBetweenTheReadinessEntries) {
  CardTree tree;
  MapCardResourceMgr mgr;
  mgr.registerResources(tree.root);
  mgr.replaceBackgroundKey("https://img/bg.png#ninepatch", "https://img/bg2.png#ninepatch");
  EXPECT_FALSE(mgr.backgroundReady().contains("https://img/bg.png#ninepatch"));
  EXPECT_TRUE(mgr.backgroundReady().contains("https://img/bg2.png#ninepatch"));
  struct Case {
    card::View* view;
    const char* oldSource;
    const char* newSource;
    bool joins;
  };
  card::View* stretched = tree.root.getChildren().begin()->second.get();
  card::View* fixed = static_cast<card::ViewGroup*>(stretched)->getChildren().begin()->second.get();
  card::View* share = std::next(tree.root.getChildren().begin())->second.get();
  const Case cases[] = {
      {fixed, "https://img/fixed.png", "https://img/fixed2.png", true},
      {share, "https://img/share.png", "https://img/share2.png", false},  // sized in percent
      {stretched, "https://img/fixed2.png", "https://img/x.png", false},  // not an image view
  };
  for (const Case& c : cases) {
    mgr.replaceImageKey(*c.view, c.oldSource, c.newSource);
    EXPECT_FALSE(mgr.imageReady().contains(c.oldSource)) << c.oldSource;
    EXPECT_EQ(c.joins, mgr.imageReady().contains(c.newSource)) << c.newSource;
  }
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// What the card waits for is asked of the image source on every call,
// with the nine-patch marker taken off the source; local sprites resolve
// when drawn and path sources wait for their script context.
TEST(MapCardResourceMgrTest, PendingImagesAreAskedOfTheImageSourceUntilTheyAreThere) {
  MapCardResourceMgr mgr;
  mgr.backgroundReady().add("https://img/bg.png#ninepatch");
  mgr.imageReady().add("https://img/fixed.png");
  mgr.imageReady().add("path://frame.png");
  // Without an image source nothing can arrive.
  EXPECT_FALSE(mgr.loadPending());
  RecordingTextureCache cache;
  mgr.setTextureCache(&cache);
  for (int pass = 1; pass <= 2; ++pass) {
    EXPECT_FALSE(mgr.loadPending()) << pass;
    EXPECT_EQ(static_cast<size_t>(2 * pass), cache.uris.size()) << "the path source waits for its context";
  }
  std::set<std::string> asked(cache.uris.begin(), cache.uris.end());
  EXPECT_EQ((std::set<std::string>{"https://img/bg.png", "https://img/fixed.png"}), asked);
  bool ninePatch = false;
  for (size_t i = 0; i < cache.uris.size(); ++i) {
    if (cache.uris[i] == "https://img/bg.png") ninePatch = cache.requests[i].hasNinePatch != 0;
  }
  EXPECT_TRUE(ninePatch);
  // What arrived elsewhere counts; a local sprite needs no texture now.
  mgr.backgroundReady().markReady("https://img/bg.png#ninepatch");
  mgr.imageReady().markReady("https://img/fixed.png");
  mgr.imageReady().remove("path://frame.png");
  mgr.imageReady().add("local://sprites?iconName=pin");
  EXPECT_TRUE(mgr.loadPending());
}

}  // namespace
}  // namespace veld
