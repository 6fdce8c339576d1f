// The tile loader: one request per key at a time, answers through handles
// that are ids in the loader's registry (late answers after a cancel or the
// loader's end find nothing), the result cache and its cut-back, the disk
// store hand-off and the validity of the layer forms.
#include "OrvoCommon/tile/gl_tile_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OrvoCommon/render/gl_texture.h"
#include "OrvoCommon/tile/tests/gl_tile_test_provider.h"
#include "qtk/tile_math.h"

namespace {

class TileLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { loader_->SetProvider(provider_); }

  std::shared_ptr<RecordingTileProvider> provider_ = std::make_shared<RecordingTileProvider>();
  std::unique_ptr<OverlayTileLoader> loader_ = std::make_unique<OverlayTileLoader>();
};

TEST_F(TileLoaderTest, OneKeyIsSentOnceWhilePendingAndItsAnswerLandsInTheCache) {
  const auto key = TestTileKey(3, 5, 12);
  loader_->Request(key);
  loader_->Request(TestTileKey(3, 5, 12));  // an equal key of its own
  EXPECT_EQ(1u, provider_->Requests());
  EXPECT_TRUE(loader_->IsPending(*key));
  EXPECT_EQ(nullptr, loader_->CachedResult(*key));

  EXPECT_TRUE(provider_->Handle(0).OnLoaded(RecordingTileProvider::ImageLayer(), kTileStatusLoaded));
  EXPECT_FALSE(loader_->IsPending(*key));
  EXPECT_NE(nullptr, loader_->CachedResult(*key));
  // A repeated answer on the same handle finds nothing.
  EXPECT_FALSE(provider_->Handle(0).OnLoaded(RecordingTileProvider::ImageLayer(), kTileStatusLoaded));

  // Another source or level is another request.
  loader_->Request(TestTileKey(3, 5, 12, 2));
  loader_->Request(TestTileKey(3, 5, 13));
  EXPECT_EQ(3u, provider_->Requests());
}

TEST_F(TileLoaderTest, ASynchronousAnswerLeavesNothingPendingAndIsCachedForTheNextPass) {
  provider_->answerAtOnce = true;
  const auto key = TestTileKey(1, 1, 10);
  EXPECT_EQ(nullptr, loader_->CachedResult(*key));  // this pass
  loader_->Request(key);
  EXPECT_EQ(0u, loader_->PendingCount());
  EXPECT_NE(nullptr, loader_->CachedResult(*key));  // the next pass
}

TEST_F(TileLoaderTest, EmptyOrInvalidAnswersCacheNothingAndTheKeyIsAskedAgain) {
  auto noPixels = std::make_shared<TileLayerData>(
      std::shared_ptr<TileData>(std::make_shared<BitmapTileData>(std::make_shared<orvo_common::SharedImage>())));
  const std::shared_ptr<TileLayerData> answers[] = {nullptr, std::make_shared<TileLayerData>(), noPixels};
  for (size_t i = 0; i < 3; ++i) {
    const auto key = TestTileKey(7, 7, 9);
    loader_->Request(key);
    ASSERT_EQ(i + 1, provider_->Requests());
    EXPECT_TRUE(provider_->Handle(i).OnLoaded(answers[i], kTileStatusFailed)) << i;
    EXPECT_EQ(nullptr, loader_->CachedResult(*key)) << i;
    EXPECT_FALSE(loader_->IsPending(*key)) << i;
  }
}

TEST_F(TileLoaderTest, ACancelledKeyLeavesThePendingSetAndItsLateAnswerFindsNothing) {
  const auto key = TestTileKey(2, 4, 14);
  loader_->Cancel(key);  // not pending: nothing
  EXPECT_EQ(0u, provider_->Cancels());

  loader_->Request(key);
  loader_->Cancel(key);
  EXPECT_EQ(1u, provider_->Cancels());
  EXPECT_FALSE(loader_->IsPending(*key));

  // Back in view: asked again at once, under a new id.
  loader_->Request(key);
  ASSERT_EQ(2u, provider_->Requests());
  EXPECT_NE(provider_->Handle(0).id(), provider_->Handle(1).id());

  // The cancelled request's answer is dropped; the live one is taken.
  EXPECT_FALSE(provider_->Handle(0).OnLoaded(RecordingTileProvider::ImageLayer(), kTileStatusLoaded));
  EXPECT_EQ(nullptr, loader_->CachedResult(*key));
  EXPECT_TRUE(loader_->IsPending(*key));
  EXPECT_TRUE(provider_->Handle(1).OnLoaded(RecordingTileProvider::ImageLayer(), kTileStatusLoaded));
  EXPECT_NE(nullptr, loader_->CachedResult(*key));
}

TEST_F(TileLoaderTest, AfterTheLoaderGoesPendingRequestsAreDroppedWithoutCancelAndLateAnswersReachNothing) {
  loader_->Request(TestTileKey(1, 2, 11));
  loader_->Request(TestTileKey(2, 2, 11));
  loader_.reset();
  EXPECT_EQ(0u, provider_->Cancels());
  for (const TileRequestHandle& handle : provider_->Handles()) {
    EXPECT_FALSE(handle.OnLoaded(RecordingTileProvider::ImageLayer(), kTileStatusLoaded));
  }
}

TEST_F(TileLoaderTest, WithoutAProviderTheKeyStaysPendingAndSyncAnswersEmpty) {
  OverlayTileLoader bare;
  const auto key = TestTileKey(1, 1, 5);
  bare.Request(key);
  EXPECT_TRUE(bare.IsPending(*key));
  EXPECT_EQ(nullptr, bare.GetSync(key));
}

TEST_F(TileLoaderTest, ClearingResultsKeepsPendingRequests) {
  provider_->answerAtOnce = true;
  loader_->Request(TestTileKey(1, 1, 8));
  provider_->answerAtOnce = false;
  loader_->Request(TestTileKey(2, 1, 8));
  loader_->ClearResults();
  EXPECT_EQ(0u, loader_->CachedCount());
  EXPECT_EQ(1u, loader_->PendingCount());
}

TEST_F(TileLoaderTest, TheCacheGrowsTo137AndIsCutBackTo128At138) {
  provider_->answerAtOnce = true;
  for (int32_t i = 0; i < 137; ++i) loader_->Request(TestTileKey(i, 0, 12));
  EXPECT_EQ(137u, loader_->CachedCount());
  loader_->Request(TestTileKey(137, 0, 12));
  EXPECT_EQ(128u, loader_->CachedCount());
  // The oldest went, the newest stayed.
  EXPECT_EQ(nullptr, loader_->CachedResult(*TestTileKey(0, 0, 12)));
  EXPECT_NE(nullptr, loader_->CachedResult(*TestTileKey(137, 0, 12)));
}

// Answers that arrive together for more layers than the cache holds: kept
// for the layers wanted (within the cache's largest size); back to its own
// size once fewer are wanted.
TEST_F(TileLoaderTest, TheCacheKeepsABurstOfAnswersForTheLayersWanted) {
  struct Case {
    size_t wanted, answers, kept;
  };
  const Case cases[] = {
      {0, 300, kTileResultCacheCapacity},
      {300, 300, 300},
      {kTileResultCacheMaxCapacity + 100, kTileResultCacheMaxCapacity + 100, kTileResultCacheMaxCapacity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    auto provider = std::make_shared<RecordingTileProvider>();
    OverlayTileLoader loader;
    loader.SetProvider(provider);
    loader.KeepResultsFor(c.wanted);
    for (size_t i = 0; i < c.answers; ++i) loader.Request(TestTileKey(static_cast<int32_t>(i), 0, 14));
    for (const TileRequestHandle& handle : provider->Handles())
      handle.OnLoaded(RecordingTileProvider::ImageLayer(), kTileStatusLoaded);
    // The cache may stand up to its elasticity above the limit.
    EXPECT_GE(loader.CachedCount(), c.kept);
    EXPECT_LT(loader.CachedCount(), c.kept + kTileResultCacheElasticity);
    // The newest answer is there; the first is there only when all were kept.
    EXPECT_NE(nullptr, loader.CachedResult(*TestTileKey(static_cast<int32_t>(c.answers - 1), 0, 14)));
    EXPECT_EQ(c.kept == c.answers, loader.CachedResult(*TestTileKey(0, 0, 14)) != nullptr);
  }
  // Fewer wanted again: the next insertion that reaches the limit cuts back.
  provider_->answerAtOnce = true;
  loader_->KeepResultsFor(300);
  for (int32_t i = 0; i < 300; ++i) loader_->Request(TestTileKey(i, 0, 13));
  EXPECT_EQ(300u, loader_->CachedCount());
  loader_->KeepResultsFor(10);
  loader_->Request(TestTileKey(0, 1, 13));
  EXPECT_EQ(kTileResultCacheCapacity, loader_->CachedCount());
}

class RecordingStore : public TileStoreWriter {
 public:
  void Write(int64_t code, const uint8_t* bytes, size_t length) override {
    codes.push_back(code);
    lengths.push_back(length);
    if (length > 0) firstBytes.push_back(bytes[0]);
  }
  std::vector<int64_t> codes;
  std::vector<size_t> lengths;
  std::vector<uint8_t> firstBytes;
};

TEST_F(TileLoaderTest, BytesOfAnswersWithTheStoreFlagGoToTheStoreUnderTheRequestCode) {
  auto store = std::make_shared<RecordingStore>();
  loader_->SetStoreWriter(store);
  auto bytes = std::make_shared<RawTileData>();
  ASSERT_TRUE(bytes->Allocate(3));
  bytes->Buffer()[0] = 0x2a;
  const auto stored = TestTileKey(5, 6, 13, 2, kTileRequestFlagCached | kTileRequestFlagStore);
  const auto plain = TestTileKey(5, 7, 13, 2, kTileRequestFlagCached);
  loader_->Request(stored);
  loader_->Request(plain);
  provider_->Handle(0).OnLoaded(std::make_shared<TileLayerData>(std::shared_ptr<TileData>(bytes)), kTileStatusLoaded);
  provider_->Handle(1).OnLoaded(std::make_shared<TileLayerData>(std::shared_ptr<TileData>(bytes)), kTileStatusLoaded);
  ASSERT_EQ(1u, store->codes.size());
  EXPECT_EQ(2 * kTileCodeTypeFactor + static_cast<int64_t>(TileCoord(5, 6, 13).GetKey()), store->codes[0]);
  EXPECT_EQ(3u, store->lengths[0]);
  EXPECT_EQ(0x2a, store->firstBytes[0]);
}

TEST(TileLayerDataTest, RegionLayersAreValidWithATextureWhateverTheirNumbers) {
  auto region = std::make_shared<TileTextureRegion>(nullptr);
  EXPECT_EQ(0.0, region->offsetX);
  EXPECT_EQ(0.0, region->width);
  EXPECT_EQ(0.0f, region->rotation);
  EXPECT_FALSE(TileLayerData(region).IsValid());
  region->texture = std::make_shared<GLImageTexture>();
  region->offsetX = -3.0;
  EXPECT_TRUE(TileLayerData(region).IsValid());
}

TEST(TileCoordTest, KeysHashesAndTerrainTypesKeepEqualTilesOfTwoLayersApart) {
  const TileCoord plain(3, 5, 12);
  EXPECT_EQ(mortonTileId(3, 5, 12), plain.GetKey());
  EXPECT_EQ(static_cast<int64_t>(plain.GetKey()), plain.GetHash());
  const TerrainTileCoord a(3, 5, 12, 1);
  const TerrainTileCoord b(3, 5, 12, 4);
  EXPECT_EQ(kTileCodeTypeFactor + plain.GetHash(), a.GetHash());
  EXPECT_NE(a.GetHash(), b.GetHash());
  const std::shared_ptr<TileCoord> copy = b.Clone();
  EXPECT_EQ(b.GetHash(), copy->GetHash());  // the clone keeps the layer type
}

}  // namespace
