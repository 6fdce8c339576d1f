// The card resource manager over a texture cache that records its
// requests: readiness without images, the requests of element images
// (nine-patch, size, svg colour texts), path sources without a script
// context, and the local images without a cache.
#include "map_modules/components/card_content/map_card_resource_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "glyph/resource/map_image.h"
#include "glyph/resource/map_texture_cache.h"
#include "map_modules/components/card/card_view.h"
#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card/map_card_wrapper.h"
#include "map_modules/components/card/style_keywords.h"
#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_content/map_image_marker.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/tests/card_log_capture.h"
#include "map_modules/components/card_content/tests/recording_texture_cache.h"
#include "render/base/engine_types.h"
#include "render/resources/texture_resource.h"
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

// The resource manager as the render context of a card's views: the
// decoded RGBA images of the view's texture cache by name, with their
// nine-patch data; nothing without a cache, for another name or for an
// image of another pixel format. A map card's image view takes its size
// from such an image.
TEST(MapCardResourceMgrTest, TheViewsTakeTheDecodedImagesOfTheTextureCache) {
  auto manager = std::make_shared<MapCardResourceMgr>();
  card::CardImageRecord record;
  EXPECT_FALSE(manager->queryImage(0, "asset://a.png", record)) << "no texture cache";
  RecordingTextureCache cache;
  manager->setTextureCache(&cache);
  std::vector<uint8_t> pixels(12 * 6 * 4, 200);
  auto image = std::make_shared<zrc::CZvMapImage>();
  image->initWithRawData(pixels.data(), pixels.size(), 12, 6, false, vitrel::kDataBlockCopy);
  auto nine = std::make_unique<zrc::NinePatchInfo>();
  nine->padding[0] = 1;
  nine->xMarks = {2, 4};
  nine->yMarks = {1, 3};
  image->SetNinePatch(std::move(nine));
  cache.localImages["asset://a.png"] = image;
  EXPECT_FALSE(manager->queryImage(0, "asset://b.png", record));
  ASSERT_TRUE(manager->queryImage(0, "asset://a.png", record));
  EXPECT_EQ(12, record.width);
  EXPECT_EQ(6, record.height);
  EXPECT_EQ(pixels.size(), record.byteLength);
  EXPECT_TRUE(record.ninePatch);
  EXPECT_EQ((std::vector<int32_t>{2, 4}), record.stretchX);
  EXPECT_EQ(1, record.padding[0]);
  EXPECT_EQ(image.get(), record.owner.get()) << "the record holds the pixels";

  // A card wrapper's views over the manager.
  auto wrapper = vitrel::MakeSmart<card::MapCardWrapper>();
  wrapper->setImageFlag(true);
  wrapper->setRenderContext(manager);
  ASSERT_TRUE(wrapper->inflate("<div><img id='i' src='asset://a.png'/></div>", {}, nullptr, nullptr));
  wrapper->measure();
  const card::View* view = wrapper->getRootView()->findViewById("i");
  ASSERT_NE(nullptr, view);
  EXPECT_GT(view->getLayoutWidth(), 0.0f) << "sized by its image";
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

// A view laid out as gone (an image whose point has no icon, a group all
// of whose content is gone) is not drawn: the card waits for none of its
// images or backgrounds.
TEST(MapCardResourceMgrTest, GoneViewsAreNotWaitedFor) {
  struct Case {
    const char* what;
    bool goneGroup;
    bool goneImage;
    size_t images;
    size_t backgrounds;
  };
  const Case cases[] = {{"all shown", false, false, 1u, 1u},
                        {"the image gone", false, true, 0u, 1u},
                        {"its group gone", true, false, 0u, 1u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardTree tree;
    card::View* stretched = tree.root.getChildren().begin()->second.get();
    card::View* fixed = static_cast<card::ViewGroup*>(stretched)->getChildren().begin()->second.get();
    if (c.goneGroup) stretched->setDisplay(card::kDisplayNone);
    if (c.goneImage) fixed->setDisplay(card::kDisplayNone);
    MapCardResourceMgr mgr;
    EXPECT_EQ(c.images + c.backgrounds > 0, mgr.registerResources(tree.root));
    EXPECT_EQ(c.images, mgr.imageReady().size());
    EXPECT_EQ(c.backgrounds, mgr.backgroundReady().size());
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

// A texture cache whose textures of some sources are ready at once, with
// their size and nine-patch record.
class ReadyTextureCache : public RecordingTextureCache {
 public:
  struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    int8_t pixelRatio = 1;
    std::unique_ptr<zrc::NinePatchInfo> ninePatch;
  };
  vitrel::SmartPtr<zrc::CZvMapTexture> GenerateTextureAsync(const std::string& uri, zrc::CZvTexParamsEx& params,
                                                            ResType type) override {
    vitrel::SmartPtr<zrc::CZvMapTexture> texture = RecordingTextureCache::GenerateTextureAsync(uri, params, type);
    auto it = ready.find(uri);
    if (it == ready.end()) return texture;
    auto gpu = vitrel::MakeSmart<vitrel::geometry_fakes::FakeTexture>();
    gpu->Create(vitrel::TextureDesc(it->second.width, it->second.height, vitrel::kFormatCodeRGBA8), nullptr);
    auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
    resource->SetTexture(gpu.Get(), 0);
    texture->SetTexture(resource.Get());
    texture->SetPixelRatio(it->second.pixelRatio);
    if (it->second.ninePatch) texture->SetNinePatch(std::make_unique<zrc::NinePatchInfo>(*it->second.ninePatch));
    return texture;
  }
  std::map<std::string, Image> ready;
};

size_t Asked(const RecordingTextureCache& cache, const std::string& uri) {
  return static_cast<size_t>(std::count(cache.uris.begin(), cache.uris.end(), uri));
}

// The prepare steps ask the texture cache for what the card waits for on
// every pass, the nine-patch marker off; a path source waits for its
// script context; once a texture is there its view gets a card image of
// its size (a background with its nine-patch data), the source counts as
// arrived, and the step that got its last image calls back.
TEST(MapCardResourceMgrTest, ThePrepareStepsGiveTheViewsTheirImagesOnceTheTexturesAreThere) {
  CardTree tree;
  MapCardResourceMgr mgr;
  ASSERT_TRUE(mgr.registerResources(tree.root));
  MapCardMetrics metrics;
  metrics.cardDensity = 3.0f;
  int calls = 0;
  const MapCardPrepareDone done = [&calls] { ++calls; };
  // Without a texture cache nothing can arrive.
  EXPECT_FALSE(mgr.prepareBackgrounds(tree.root, true, metrics, done));
  EXPECT_FALSE(mgr.prepareImages(tree.root, metrics, done));
  ReadyTextureCache cache;
  mgr.setTextureCache(&cache);
  // Without the load flag the background records are only looked up.
  EXPECT_FALSE(mgr.prepareBackgrounds(tree.root, false, metrics, done));
  EXPECT_TRUE(cache.uris.empty());
  for (size_t pass = 1; pass <= 2; ++pass) {
    EXPECT_FALSE(mgr.prepareBackgrounds(tree.root, true, metrics, done)) << pass;
    EXPECT_FALSE(mgr.prepareImages(tree.root, metrics, done)) << pass;
    EXPECT_EQ(pass, Asked(cache, "https://img/bg.png")) << pass;
    EXPECT_EQ(pass, Asked(cache, "https://img/fixed.png")) << pass;
  }
  EXPECT_EQ(0u, Asked(cache, "path://frame.png")) << "the path source waits for its context";
  EXPECT_EQ(4u, cache.uris.size());
  EXPECT_EQ(1, cache.requests[0].hasNinePatch);
  EXPECT_EQ(mgr.makeImageKey("https://img/bg.png"), cache.requests[0].textureId);
  EXPECT_EQ(2, cache.requests[0].compressType) << "image-compression unset";
  EXPECT_EQ(0, calls);
  // The preloads were collected while the lists were empty.
  EXPECT_FALSE(mgr.preloadUrls().empty());

  // The textures arrive.
  ReadyTextureCache::Image background;
  background.width = 60;
  background.height = 40;
  background.ninePatch = std::make_unique<zrc::NinePatchInfo>();
  background.ninePatch->padding[0] = 1;  // left
  background.ninePatch->padding[1] = 2;  // bottom
  background.ninePatch->padding[2] = 3;  // right
  background.ninePatch->padding[3] = 4;  // top
  background.ninePatch->xMarks = {10, 50};
  background.ninePatch->yMarks = {8, 32};
  cache.ready["https://img/bg.png"] = std::move(background);
  cache.ready["https://img/fixed.png"].width = 40;
  cache.ready["https://img/fixed.png"].height = 20;
  tree.root.look().setImageCompression(kCardImageCompressionOff);
  EXPECT_TRUE(mgr.prepareBackgrounds(tree.root, true, metrics, done));
  EXPECT_EQ(1, calls);
  EXPECT_EQ(1, cache.requests.back().compressType) << "image-compression false";
  const card::BitmapHandle& bitmap = tree.root.getBackgroundBitmap();
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(60, bitmap->getWidth());
  EXPECT_EQ(40, bitmap->getHeight());
  ASSERT_TRUE(bitmap->isNinePatch());
  const card::NinePatchInfo& info = bitmap->getNinePatchInfo();
  EXPECT_EQ((std::vector<int32_t>{10, 50}), info.horizontalCuts);
  EXPECT_EQ((std::vector<int32_t>{8, 32}), info.verticalCuts);
  EXPECT_EQ(1, info.paddingLeft);
  EXPECT_EQ(3, info.paddingRight);
  EXPECT_EQ(4, info.paddingTop);
  EXPECT_EQ(2, info.paddingBottom);
  const MapCardBackgroundRecord* record = mgr.backgroundRecord(mgr.makeImageKey("https://img/bg.png"));
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(60u, record->width);
  // Ready now: no more requests, no second call back.
  const size_t asked = cache.uris.size();
  EXPECT_TRUE(mgr.prepareBackgrounds(tree.root, true, metrics, done));
  EXPECT_EQ(asked, cache.uris.size());
  EXPECT_EQ(1, calls);

  // The image view sized in points: 40 x 20 texture pixels at density 3
  // (no pixel ratio of 2 or more: 3 / 2).
  EXPECT_TRUE(mgr.prepareImages(tree.root, metrics, done));
  EXPECT_EQ(2, calls);
  card::View* stretched = tree.root.getChildren().begin()->second.get();
  const auto* fixed =
      static_cast<const card::Image*>(static_cast<card::ViewGroup*>(stretched)->getChildren().begin()->second.get());
  ASSERT_TRUE(fixed->getBitmap());
  EXPECT_EQ(60, fixed->getBitmap()->getWidth());
  EXPECT_EQ(30, fixed->getBitmap()->getHeight());
  EXPECT_TRUE(mgr.isAllReady());

  // A local sprite resolves when its element is drawn: it needs no texture
  // cache now.
  MapCardResourceMgr sprites;
  card::ViewGroup root(nullptr, nullptr);
  auto pin = std::make_unique<card::Image>(nullptr, &root);
  pin->setSource("local://sprites?iconName=pin");
  pin->setWidth(20.0f, card::kUnitPoint, false);
  root.addView(std::move(pin));
  ASSERT_TRUE(sprites.registerResources(root));
  EXPECT_TRUE(sprites.prepareImages(root, metrics, MapCardPrepareDone()));
}

// The prepare steps take each texture's pixel ratio: an image view of a
// "@2x" or "@3x" texture is sized at D / ratio, one of ratio 1 (or none)
// at D / 2; a background keeps its texture's ratio in its record and is
// scaled by it.
TEST(MapCardResourceMgrTest, ThePrepareStepsTakeTheTexturesPixelRatio) {
  struct Case {
    int8_t ratio;
    int32_t width, height;  // the image view's image of a 60 x 30 texture at density 3
    float backgroundScale;  // at D 2, S 2, C 1: S / R when 2 <= S < R, else unscaled
  } cases[] = {
      {1, 90, 45, 1.0f},
      {2, 90, 45, 1.0f},
      {3, 60, 30, 2.0f / 3.0f},
      {0, 90, 45, 1.0f},
  };
  for (const Case& c : cases) {
    CardTree tree;
    MapCardResourceMgr mgr;
    ASSERT_TRUE(mgr.registerResources(tree.root));
    ReadyTextureCache cache;
    mgr.setTextureCache(&cache);
    cache.ready["https://img/bg.png"].width = 30;
    cache.ready["https://img/bg.png"].height = 20;
    cache.ready["https://img/bg.png"].pixelRatio = c.ratio;
    cache.ready["https://img/fixed.png"].width = 60;
    cache.ready["https://img/fixed.png"].height = 30;
    cache.ready["https://img/fixed.png"].pixelRatio = c.ratio;
    MapCardMetrics background;
    background.cardDensity = 2.0f;
    background.screenDensity = 2.0f;
    background.cardScale = 1.0f;
    ASSERT_TRUE(mgr.prepareBackgrounds(tree.root, true, background, MapCardPrepareDone())) << int{c.ratio};
    const MapCardBackgroundRecord* record = mgr.backgroundRecord(mgr.makeImageKey("https://img/bg.png"));
    ASSERT_NE(nullptr, record);
    EXPECT_FLOAT_EQ(static_cast<float>(c.ratio), record->pixelRatio);
    ASSERT_TRUE(tree.root.getBackgroundBitmap());
    EXPECT_FLOAT_EQ(c.backgroundScale, tree.root.getBackgroundBitmap()->getScale()) << int{c.ratio};
    MapCardMetrics images;
    images.cardDensity = 3.0f;
    ASSERT_TRUE(mgr.prepareImages(tree.root, images, MapCardPrepareDone())) << int{c.ratio};
    card::View* stretched = tree.root.getChildren().begin()->second.get();
    const auto* fixed =
        static_cast<const card::Image*>(static_cast<card::ViewGroup*>(stretched)->getChildren().begin()->second.get());
    ASSERT_TRUE(fixed->getBitmap());
    EXPECT_EQ(c.width, fixed->getBitmap()->getWidth()) << int{c.ratio};
    EXPECT_EQ(c.height, fixed->getBitmap()->getHeight()) << int{c.ratio};
  }
}

// Views marked for sized image-service sources get their style size in
// their sources once they are laid out with a size; others keep theirs.
TEST(MapCardResourceMgrTest, MarkedViewsTakeTheirSizeIntoTheirImageServiceSources) {
  const std::string service = "https://kqs.img.veld.example/a.png";
  const std::string sized = service + "?x-kqs-process=image/resize,w_120,h_80";
  card::ViewGroup root(nullptr, nullptr);
  root.setWidth(300.0f, card::kUnitPoint, false);
  root.setHeight(200.0f, card::kUnitPoint, false);
  struct Case {
    float width;
    bool marked;
    const char* source;
    std::string want;
    const char* what;
  } cases[] = {
      {120.0f, true, service.c_str(), sized, "marked and laid out"},
      {120.0f, false, service.c_str(), service, "not marked"},
      {0.0f, true, service.c_str(), service, "no laid-out width"},
      {120.0f, true, "https://other.example/a.png", "https://other.example/a.png", "no image service"},
  };
  std::vector<card::Image*> images;
  for (const Case& c : cases) {
    auto image = std::make_unique<card::Image>(nullptr, &root);
    image->setWidth(c.width, card::kUnitPoint, false);
    image->setHeight(80.0f, card::kUnitPoint, false);
    image->setSource(c.source);
    image->look().setServiceResize(c.marked);
    images.push_back(image.get());
    root.addView(std::move(image));
  }
  // A marked group's background.
  auto group = std::make_unique<card::ViewGroup>(nullptr, &root);
  group->setWidth(120.0f, card::kUnitPoint, false);
  group->setHeight(80.0f, card::kUnitPoint, false);
  group->look().setBackgroundImageUrl(service);
  group->look().setServiceResize(true);
  card::ViewGroup* background = group.get();
  root.addView(std::move(group));
  root.calculateLayout();
  MapCardResourceMgr mgr;
  mgr.applyImageSizes(root);
  for (size_t i = 0; i < images.size(); ++i) EXPECT_EQ(cases[i].want, images[i]->getSource()) << cases[i].what;
  EXPECT_EQ(sized, background->look().getBackgroundImageUrl());
  // Applied again nothing changes.
  mgr.applyImageSizes(root);
  EXPECT_EQ(sized, images[0]->getSource());
}

TEST(MapCardResourceMgrTest, BackgroundAndImageViewScalesFollowTheDensities) {
  struct Case {
    float d, s, c, r;
    bool scaled;
    float ratio, scale;
  } cases[] = {
      {2.0f, 3.0f, 1.0f, 1.0f, true, 2.0f / 3.0f, 2.0f / 3.0f},  // D < S
      {2.0f, 3.0f, 0.5f, 1.0f, true, 4.0f / 3.0f, 2.0f / 3.0f},  // D < S, scaled card
      {2.0f, 3.0f, 1.5f, 1.0f, false, 1.0f, 0.0f},               // card scale above 1
      {2.0f, 2.0f, 1.0f, 3.0f, true, 2.0f / 3.0f, 2.0f / 3.0f},  // 2 <= S < R
      {2.0f, 4.0f, 1.0f, 3.0f, true, 0.5f, 0.5f},                // D < S comes before the pixel ratio
      {4.0f, 4.0f, 2.0f, 3.0f, true, 1.0f, 4.0f / 3.0f},         // D / C = 2, S > R
      {2.0f, 2.0f, 1.0f, 1.0f, false, 1.0f, 0.0f},               // no pixel ratio
      {1.0f, 1.0f, 1.0f, 3.0f, false, 1.0f, 0.0f},               // D / C is not 2
  };
  for (const Case& c : cases) {
    float ratio = 1.0f;
    float scale = 0.0f;
    EXPECT_EQ(c.scaled, CardBackgroundScale(c.d, c.s, c.c, c.r, &ratio, &scale)) << c.d << " " << c.s << " " << c.c;
    EXPECT_FLOAT_EQ(c.ratio, ratio) << c.d << " " << c.s << " " << c.c << " " << c.r;
    EXPECT_FLOAT_EQ(c.scale, scale) << c.d << " " << c.s << " " << c.c << " " << c.r;
  }
  struct Size {
    float d, k, f;
    uint32_t w, h;
    bool sized;
    uint32_t outW, outH;
  } sizes[] = {
      {2.0f, 1.0f, 1.0f, 40, 20, true, 40, 20},  // D / 2
      {3.0f, 3.0f, 1.0f, 40, 20, true, 40, 20},  // D / k
      {0.0f, 1.0f, 1.0f, 40, 20, true, 40, 20},  // no density
      {3.0f, 1.0f, 2.0f, 41, 21, true, 30, 15},  // over F, truncated
      {2.0f, 1.0f, 1.0f, 0, 20, false, 0, 0},    // empty texture
      {2.0f, 1.0f, 0.0f, 40, 20, false, 0, 0},   // no factor
  };
  for (const Size& c : sizes) {
    uint32_t out[2] = {0, 0};
    EXPECT_EQ(c.sized, CardImageViewSize(c.d, c.k, c.f, c.w, c.h, out)) << c.d << " " << c.k << " " << c.f;
    EXPECT_EQ(c.outW, out[0]) << c.d << " " << c.k << " " << c.f;
    EXPECT_EQ(c.outH, out[1]) << c.d << " " << c.k << " " << c.f;
  }
  EXPECT_EQ(0, CardImageCompressionValue(kCardImageCompressionOn));
  EXPECT_EQ(1, CardImageCompressionValue(kCardImageCompressionOff));
  EXPECT_EQ(2, CardImageCompressionValue(0));
}

}  // namespace
}  // namespace veld
