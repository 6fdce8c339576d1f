// The layer tree's record and draw passes on small documents, without a
// render system: visibility, caches, alpha, parent chains, track mattes,
// precomposition timing and the layer kinds.
#include <gtest/gtest.h>
#include <math.h>

#include "lottie/tests/lottie_layer_support.h"

namespace orvo {
namespace lottie {
namespace {

// A 10 x 10 solid.
std::string Solid(int index, const std::string& extra) {
  // The extra members follow a comma, so they must hold at least one member or the JSON will not
  // parse.
  return R"({"ty":1,"ind":)" + std::to_string(index) + R"(,"sc":"#ff0000","sw":10,"sh":10,"op":60,)" + extra + "}";
}

// The pointer belongs to the player and is valid while the player lives. A missing child makes
// at() throw instead of giving a bad pointer.
BaseLayer* Child(LottieAnimationImpl* player, size_t i) { return player->rootComposition()->children().at(i).get(); }

TEST(LottieBaseLayerTest, InPointAndHiddenLayersRecordNothingBeforeOrAtAll) {
  auto player =
      PlayerOf(DocumentOf("[" + Solid(1, R"("ip":10,"ks":{})") + "," + Solid(2, R"("ip":0,"hd":true,"ks":{})") + "]"));
  ASSERT_NE(player, nullptr);
  BaseLayer* late = Child(player.get(), 0);
  BaseLayer* hidden = Child(player.get(), 1);
  for (int32_t frame : {0, 5, 9}) {
    RecordFrame(player.get(), frame);
    EXPECT_FALSE(late->hasRecorded(frame)) << frame;
    // Both output pointers may be null when just the presence of a frame matters.
    EXPECT_FALSE(late->cachedFrame(frame, nullptr, nullptr)) << frame;
  }
  RecordFrame(player.get(), 10);
  // The in point is inclusive: frame 9 leaves nothing behind, while frame 10 is recorded.
  EXPECT_TRUE(late->hasRecorded(10));
  EXPECT_TRUE(late->cachedFrame(10, nullptr, nullptr));
  // No entry from any of the four frames recorded so far, so a hidden layer costs no cache space.
  EXPECT_EQ(hidden->cachedFrameCount(), 0u);
  EXPECT_FALSE(hidden->hasRecorded(10));
}

TEST(LottieBaseLayerTest, AFrameIsRecordedOnceWithItsOpacityTruncated) {
  // Opacity 50 at alpha 255: 127.5 truncated. A second record of the frame,
  // with the opacity changed meanwhile, leaves the cache as it was.
  auto player = PlayerOf(DocumentOf("[" + Solid(1, R"("ip":0,"ks":{"o":{"k":50}})") + "]"));
  ASSERT_NE(player, nullptr);
  BaseLayer* layer = Child(player.get(), 0);
  RecordFrame(player.get(), 5);
  // Starts at 0 so that the 127 below must have come from the cache.
  uint8_t alpha = 0;
  ASSERT_TRUE(layer->cachedFrame(5, &alpha, nullptr));
  EXPECT_EQ(alpha, 127);
  RecordFrame(player.get(), 5);
  // The second pass over frame 5 found the frame already recorded and added no second entry.
  EXPECT_EQ(layer->cachedFrameCount(), 1u);
  ASSERT_TRUE(layer->cachedFrame(5, &alpha, nullptr));
  EXPECT_EQ(alpha, 127);
}

TEST(LottieBaseLayerTest, ParentChainsMultiplyFromTheTopDown) {
  // C scales by 2, B moves by (10, 0), A moves by (0, 5): a point p maps to
  // C x B x A p = 2 (p + (10, 5)).
  const std::string layers = "[" + Solid(1, R"("parent":2,"ks":{"p":{"k":[0,5]}})") + "," +
                             Solid(2, R"("parent":3,"ks":{"p":{"k":[10,0]}})") + "," +
                             Solid(3, R"("ks":{"s":{"k":[200,200]}})") + "]";
  auto player = PlayerOf(DocumentOf(layers));
  ASSERT_NE(player, nullptr);
  RecordFrame(player.get(), 0);
  Matrix m;
  ASSERT_TRUE(Child(player.get(), 0)->cachedFrame(0, nullptr, &m));
  // Traced for (1, 1): the layer itself gives (1, 6), its parent (11, 6), and the topmost parent
  // doubles that to (22, 12). Applying the scale first would give (12, 7).
  const Vector2_f p = m.mapPoint(1.0f, 1.0f);
  EXPECT_NEAR(p.x, 22.0f, 1e-4);
  EXPECT_NEAR(p.y, 12.0f, 1e-4);
}

TEST(LottieBaseLayerTest, TrackMattesDrawTheSourceFirstThenTheMaskedLayer) {
  struct Case {
    int tt;
    int32_t mode;
  };
  // The "tt" value 1 shows the masked layer inside the matte and 2 shows it outside. The matte
  // source is the layer just before it in the list, marked with "td".
  for (const Case& c : {Case{1, kLayerDrawInsideMatte}, Case{2, kLayerDrawOutsideMatte}}) {
    const std::string layers =
        "[" + Solid(1, R"("td":1,"ks":{})") + "," + Solid(2, R"("tt":)" + std::to_string(c.tt) + R"(,"ks":{})") + "]";
    auto player = PlayerOf(DocumentOf(layers));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->rootComposition()->children().size(), 1u) << "the matte source is no child";
    BaseLayer* masked = Child(player.get(), 0);
    ASSERT_NE(masked->matteLayer(), nullptr);
    // The source is held by the layer it masks, so it has to be reached through that layer and not
    // through the children of the composition.
    EXPECT_EQ(masked->matteLayer()->model().index, 1);
    RecordFrame(player.get(), 0);
    // One mode is noted per draw, so a size of 1 shows that the source was drawn once for the
    // frame and not a second time as an ordinary layer.
    ASSERT_EQ(masked->matteLayer()->drawModes().size(), 1u);
    EXPECT_EQ(masked->matteLayer()->drawModes().back(), kLayerDrawMatteSource);
    ASSERT_EQ(masked->drawModes().size(), 1u);
    EXPECT_EQ(masked->drawModes().back(), c.mode) << "tt " << c.tt;
  }
}

// A precomposition whose child moves from x 0 to x 100 over the child's
// progress 0..1 (linear), so the child's x shows the progress it got.
std::string TimedPrecomp(const std::string& extra, int op = 60) {
  // The last key is at op - 1, frame 59 for an op of 60, which is where the child's progress
  // reaches 1. The handles (0,0) and (1,1) keep the motion straight, so x can be read as a
  // percentage of progress.
  const std::string child =
      Solid(1, R"("ks":{"p":{"a":1,"k":[{"t":0,"s":[0,0],"e":[100,0],"i":{"x":1,"y":1},"o":{"x":0,"y":0}},)"
               R"({"t":)" +
                   std::to_string(op - 1) + "}]}}");
  // The precomposition layer and the document get the same op, so their lengths agree and the
  // timing cases differ only in the extra members.
  return DocumentOf(
      R"([{"ty":0,"ind":1,"refId":"pre","w":100,"h":100,"op":)" + std::to_string(op) + "," + extra + R"(,"ks":{}}])",
      R"([{"id":"pre","layers":[)" + child + "]}]", op);
}

// Records the frame first, because the child's matrix is read from its cache. The cache is looked
// up by the player's frame, not by the child's own shifted or stretched time.
float ChildX(LottieAnimationImpl* player, int32_t frame) {
  RecordFrame(player, frame);
  auto* pre = dynamic_cast<CompositionLayer*>(Child(player, 0));
  // NAN is near no number, so a missing layer or frame fails the caller's comparison instead of
  // passing as x 0.
  if (pre == nullptr || pre->children().empty()) return NAN;
  Matrix m;
  if (!pre->children()[0]->cachedFrame(frame, nullptr, &m)) return NAN;
  return m.tx;
}

TEST(LottieCompositionLayerTest, StretchStartAndTimeRemapSetTheChildrensProgress) {
  struct Case {
    const char* what;
    std::string extra;
    int32_t frame;
    float x;
  };
  // 60 frames at 30 fps (2000 ms, 59 frames long): the child moves 100 / 59
  // a frame of its own progress.
  const float perFrame = 100.0f / 59.0f;
  // A stretch of 2 halves the child's time, so frame 30 shows its frame 15. A start is subtracted:
  // 50 - 20 = 30 and 59 - 59 = 0. A time remap replaces the frame altogether: 0.5 s of 2 s is
  // progress 0.25, hence x 25.
  const Case cases[] = {
      {"plain", R"("sr":1,"st":0)", 30, 30 * perFrame},
      {"stretched twice", R"("sr":2,"st":0)", 30, 15 * perFrame},
      {"started at frame 59, shifted by a whole duration", R"("sr":1,"st":59)", 59, 0.0f},
      {"started at frame 20", R"("sr":1,"st":20)", 50, 30 * perFrame},
      {"remapped to 0.5 s of 2000 ms", R"("tm":{"k":0.5})", 30, 25.0f * 59.0f / 59.0f},
  };
  for (const Case& c : cases) {
    auto player = PlayerOf(TimedPrecomp(c.extra, 60));
    ASSERT_NE(player, nullptr) << c.what;
    // The tolerance is well below the 1.69 the child moves per frame, so being one frame off
    // fails.
    EXPECT_NEAR(ChildX(player.get(), c.frame), c.x, 0.5f) << c.what;
  }
}

TEST(LottieCompositionLayerTest, ParentsComeFromTheSamePrecompositionOnly) {
  // The inner layer asks for parent 1, an index found only in the outer list. Looking it up there
  // would wrongly shift the layer by 30.
  const std::string inner = Solid(5, R"("parent":1,"ks":{})");
  const std::string document =
      DocumentOf("[" + Solid(1, R"("ks":{"p":{"k":[30,0]}})") + R"(,{"ty":0,"ind":2,"refId":"pre","op":60,"ks":{}}])",
                 R"([{"id":"pre","layers":[)" + inner + "]}]");
  auto player = PlayerOf(document);
  ASSERT_NE(player, nullptr);
  auto* pre = dynamic_cast<CompositionLayer*>(Child(player.get(), 1));
  ASSERT_NE(pre, nullptr);
  ASSERT_EQ(pre->children().size(), 1u);
  EXPECT_EQ(pre->children()[0]->parent(), nullptr);
  EXPECT_EQ(player->rootComposition()->findLayer(1)->parent(), nullptr);
}

TEST(LottieLayerKindsTest, AnImageLayerOfAnUnknownAssetLogsAndDrawsNothing) {
  // Must exist before the player, because the message is logged while the document loads.
  LottieLogCapture log;
  auto player = PlayerOf(DocumentOf(R"([{"ty":2,"ind":1,"refId":"nothing","op":60,"ks":{}}])"));
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(log.count("cannot find textureDesc of nothing."), 1);
  RecordFrame(player.get(), 0);
  // The layer is still created and takes its place among the children; it just makes no draws.
  EXPECT_TRUE(Child(player.get(), 0)->drawModes().empty());
}

TEST(LottieLayerKindsTest, UnknownKindsAndMissingPrecompositionsMakeNoLayer) {
  // Kind 9 is not known and "none" names no asset. Each layer is left out, yet the document as a
  // whole still loads.
  auto player = PlayerOf(DocumentOf(R"([{"ty":9,"ind":1,"op":60},{"ty":0,"ind":2,"refId":"none","op":60}])"));
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->rootComposition()->children().empty());
}

TEST(LottieLayerKindsTest, APrecompositionThatHoldsItselfEndsAtTheNestingBound) {
  const std::string document = DocumentOf(R"([{"ty":0,"ind":1,"refId":"loop","op":60,"ks":{}}])",
                                          R"([{"id":"loop","layers":[{"ty":0,"ind":1,"refId":"loop","op":60}]}])");
  auto player = PlayerOf(document);
  ASSERT_NE(player, nullptr);
  int depth = 0;
  const CompositionLayer* layer = player->rootComposition();
  // Follows the first child down one level at a time. The walk ends at a composition without
  // children, or at a layer that is no composition, for which the cast gives null.
  while (layer != nullptr && !layer->children().empty()) {
    layer = dynamic_cast<const CompositionLayer*>(layer->children()[0].get());
    ++depth;
  }
  // The asset refers to itself, so without the bound building the tree would not end.
  EXPECT_EQ(depth, kLottieMaxPrecompDepth);
  // Recording has to cope with the innermost precomposition, which was cut off without children.
  RecordFrame(player.get(), 3);
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
