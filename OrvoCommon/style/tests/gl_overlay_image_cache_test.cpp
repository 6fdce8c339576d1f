/*
 * Checks that the image cache asks its sources once per image, keeps what it gets and asks again
 * after an empty answer. Lookups go from the cache through the style to the resource provider, and
 * by name to the host icon source. Both sources are fakes that count calls and hand out
 * recognisable ids, so a test can tell which source answered and how often. The provider must be
 * set on the style first: without it the cache asks neither source.
 */
#include "OrvoCommon/style/gl_overlay_image_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// The four bytes matter: an image without pixels counts as no answer for a symbol.
std::shared_ptr<GLOverlayImage> Pixels(uint64_t id) {
  auto image = std::make_shared<GLOverlayImage>();
  image->id = id;
  image->pixels = std::make_unique<uint8_t[]>(4);
  image->length = 4;
  return image;
}

// Counts the layer's calls; ids and symbols above 100 have no image.
class CacheCountingProvider : public GLOverlayResourceProvider {
 public:
  std::shared_ptr<GLOverlayImage> GetBuiltInImage(int32_t id) override {
    // Counted before the answer is chosen, so requests that yield null count too.
    ++builtIn[id];
    return id > 100 ? nullptr : Pixels(1000 + id);
  }
  std::shared_ptr<GLOverlayImage> GetImageForRequest(const GLImageRequest& request) override {
    ++symbols;
    // The failure here is an image object without pixels, not null as for built-in ids, so the
    // cache has to check the content as well as the pointer.
    return request.fontSize > 100 ? std::make_shared<GLOverlayImage>() : Pixels(2000);
  }
  bool RequestResource(const GLResourceRequest&, uint64_t) override { return false; }
  std::shared_ptr<GLOverlayImage> GetLineImage(int32_t kind) override {
    ++lines[kind];
    return Pixels(static_cast<uint64_t>(kind));
  }
  std::map<int32_t, int> builtIn;
  std::map<int32_t, int> lines;
  int symbols = 0;
};

class CacheCountingHost : public GLHostIconSource {
 public:
  std::shared_ptr<GLOverlayImage> GetIconImage(const std::string& name) override {
    ++calls;
    return name == "shop" ? Pixels(3000) : nullptr;
  }
  int calls = 0;
};

class GLOverlayImageCacheTest : public ::testing::Test {
 protected:
  // The host source is set through a free function and outlives the fixture unless TearDown clears
  // it.
  void SetUp() override { SetGLHostIconSource(host_); }
  void TearDown() override { SetGLHostIconSource(nullptr); }

  std::shared_ptr<CacheCountingProvider> provider_ = std::make_shared<CacheCountingProvider>();
  std::shared_ptr<CacheCountingHost> host_ = std::make_shared<CacheCountingHost>();
  GLOverlayVectorStyle style_;
  // Declared after style_ because it keeps a pointer to it: members are destroyed in reverse
  // order, so the cache goes first.
  GLOverlayImageCache cache_{&style_};
};

TEST_F(GLOverlayImageCacheTest, WithoutAProviderNothingIsAsked) {
  EXPECT_EQ(cache_.GetImageById(5), nullptr);
  EXPECT_EQ(cache_.GetImageByName("shop"), nullptr);  // the host knows it, but is not asked
  EXPECT_EQ(cache_.GetImageForSymbol(GLImageRequest{}), nullptr);
  EXPECT_EQ(host_->calls, 0);
}

TEST_F(GLOverlayImageCacheTest, EachImageIsMadeOnceAndEmptyAnswersAreAskedAgain) {
  style_.SetResourceProvider(provider_);
  // The second round repeats the same lookups, so the counters below show which answers were kept.
  for (int round = 0; round < 2; ++round) {
    ASSERT_NE(cache_.GetImageById(5), nullptr);
    EXPECT_EQ(cache_.GetImageById(5)->id, 1005u);
    EXPECT_EQ(cache_.GetImageById(2)->id, 2u);  // a line image
    EXPECT_EQ(cache_.GetImageById(101), nullptr);
    EXPECT_EQ(cache_.GetImageByName("shop")->id, 3000u);
    EXPECT_EQ(cache_.GetImageByName("none"), nullptr);
  }
  // Four lookups of id 5, two in each round, reach the provider once.
  EXPECT_EQ(provider_->builtIn[5], 1);
  EXPECT_EQ(provider_->lines[2], 1);
  // A null answer is not stored, so each round asks again.
  EXPECT_EQ(provider_->builtIn[101], 2);
  EXPECT_EQ(host_->calls, 3);  // shop once, none twice

  GLImageRequest symbol;
  symbol.content = "A";
  symbol.rgba = {1, 0, 0, 1};
  GLImageRequest same = symbol;
  GLImageRequest other = symbol;
  // Alpha alone differs, which has to be enough for a separate image.
  other.rgba[3] = 0.5;
  GLImageRequest blank = symbol;
  blank.fontSize = 200;  // the provider answers an empty image
  EXPECT_EQ(cache_.GetImageForSymbol(symbol), cache_.GetImageForSymbol(same));
  EXPECT_NE(cache_.GetImageForSymbol(other), nullptr);
  EXPECT_EQ(cache_.GetImageForSymbol(blank), nullptr);
  EXPECT_EQ(cache_.GetImageForSymbol(blank), nullptr);
  // One call for symbol and same together, one for other and two for blank, whose empty image is
  // not kept.
  EXPECT_EQ(provider_->symbols, 4);
  // Contents that differ only in where a separator falls keep apart.
  GLImageRequest a;
  a.content = "1|2";
  GLImageRequest b;
  b.content = "1";
  b.fontSize = 0;
  EXPECT_NE(GLOverlayImageCache::SymbolKey(a), GLOverlayImageCache::SymbolKey(b));
}

}  // namespace
