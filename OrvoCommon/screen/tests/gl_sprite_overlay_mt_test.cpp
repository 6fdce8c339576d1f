// Name bitmaps across threads: the map context's worker makes the bitmaps
// of many names while the render thread draws frames and runs the pending
// tasks that hand them back; then the overlay goes while bitmaps are still
// being made, and their late results find nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_overlay_worker.h"
#include "OrvoCommon/core/gl_terrain_heights.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/screen/gl_sprite_overlay.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"

namespace {

constexpr int32_t kSpriteRounds = 4;
constexpr int32_t kSpriteNames = 48;
constexpr int32_t kSpriteType = 600;
constexpr double kSpriteCentre = 100000.0;
constexpr int kSpriteFrame = 512;

// Measures every name 8 x 8 and draws it on the calling (worker) thread,
// counting the bitmaps made.
class SpriteCountingText : public GLHostIconSource {
 public:
  std::shared_ptr<GLOverlayImage> GetIconImage(const std::string&) override { return nullptr; }
  void CalculateTextBoundSize(GLHostTextBlock* block, const GLHostTextStyle&, const GLHostPoiStyleDesc&) override {
    block->width = block->height = 8;
  }
  void GenerateTextBitmap(GLHostTextBlock* block, const GLHostTextStyle&, const GLHostPoiStyleDesc&) override {
    block->bitmap = orvo_common::MakeSharedImage(1, 1, {255, 255, 255, 255});
    made.fetch_add(1);
  }
  std::atomic<int> made{0};
};

class SpriteEverywhere : public GLTerrainHeights {
 public:
  bool GetAltitude(float* out, int64_t, int64_t, int32_t) override {
    *out = 0.0f;
    return true;
  }
};

class SpriteNames : public PoiFeatureSource {
 public:
  SpriteNames() {
    for (int32_t i = 0; i < kSpriteNames; ++i) {
      auto f = std::make_shared<PoiFeature>();
      // Apart on a grid of 64 pixels: none collides.
      f->x = kSpriteCentre - kSpriteFrame / 2 + 32 + 64 * (i % 8);
      f->y = kSpriteCentre - kSpriteFrame / 2 + 32 + 64 * (i / 8);
      f->key = PoiFeatureKey(f->x, f->y);
      f->name = "N" + std::to_string(i);
      f->type = kSpriteType;
      f->maxZoom = 20;
      features.push_back(f);
    }
  }
  bool QueryPoiFeatures(PoiFeatureList* out, const std::vector<uint64_t>&) override {
    out->insert(out->end(), features.begin(), features.end());
    return true;
  }
  PoiFeatureList features;
};

int SpriteNamesWithBitmaps(const GLSpriteOverlay& sprites) {
  int ready = 0;
  for (const GLSpriteItem* item : sprites.DrawnItems()) {
    if (static_cast<const GLSpriteLabelItem*>(item)->HasBitmap()) ++ready;
  }
  return ready;
}

TEST(SpriteOverlayMtTest, NameBitmapsComeBackFromTheWorkerAndLateOnesFindNothing) {
  auto text = std::make_shared<SpriteCountingText>();
  SetGLHostIconSource(text);
  orvo_owner_test::FlatView view(kSpriteCentre, kSpriteCentre, kSpriteFrame);
  view.zoom = 14.0f;
  orvo_owner_test::FlatViewOwner owner(view);
  auto style = std::make_shared<orvo_common::PoiIconStyleEntry>();
  style->mainKey = kSpriteType;
  style->styles.emplace_back();
  style->zoomIndex.fill(0);
  orvo_common::PoiIconStyleTable styles{{orvo_common::poiCategoryKey(kSpriteType, 0), style}};
  SpriteNames names;
  SpriteEverywhere heights;
  std::vector<TerrainView> views(1);
  views[0].zoom = 14.0f;
  const double quad[8] = {0, 0, 2 * kSpriteCentre, 0, 2 * kSpriteCentre, 2 * kSpriteCentre, 0, 2 * kSpriteCentre};
  std::copy(std::begin(quad), std::end(quad), views[0].quad);
  views[0].tileKeys = {1};
  for (int32_t round = 0; round < kSpriteRounds; ++round) {
    SCOPED_TRACE(round);
    GLOverlayMapContext context(&owner, nullptr, nullptr);
    context.UpdateMapState();
    context.SetWorker(std::make_shared<OverlayWorker>(kOverlayContainerWorkerThreads));
    auto sprites = std::make_unique<GLSpriteOverlay>();
    sprites->SetMapContext(&context);
    sprites->SetPoiSource(&names);
    sprites->SetPoiStyles(&styles);
    sprites->SetTerrainHeights(&heights);
    const int before = text->made.load();
    if (round % 2 == 0) {
      // Frames until every name has its bitmap, each bitmap asked once.
      while (SpriteNamesWithBitmaps(*sprites) < kSpriteNames) {
        sprites->DrawSprites(views);
        context.GetPendingTasks()->RunAll();
        std::this_thread::yield();
      }
      EXPECT_EQ(kSpriteNames, text->made.load() - before);
    } else {
      // The overlay goes with its bitmaps asked and not yet back; the
      // worker's late results are handed to a task list nothing reads.
      sprites->DrawSprites(views);
      sprites.reset();
      context.SetWorker(nullptr);
      context.GetPendingTasks()->RunAll();
    }
  }
  SetGLHostIconSource(nullptr);
}

}  // namespace
