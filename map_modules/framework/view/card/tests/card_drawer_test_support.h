// A canvas that records the targets and passes of a card drawer, and an
// image provider of fixed images by name.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "map_modules/components/card/card_canvas.h"
#include "map_modules/framework/view/card/map_view_card_drawer.h"

namespace veld {
namespace card_drawer_test {

class RecordingCanvas : public card::Canvas {
 public:
  void save() override {}
  void restore() override {}
  void setOrigin(float, float) override {}
  // The counter doubles as the last id handed out, so ids start at 1 and are not reused after
  // deleteTexture.
  int32_t createTexture(const card::Bitmap&) override { return ++textures; }
  void deleteTexture(int32_t) override {}
  void drawTexture(int32_t, const card::CanvasRect&, const card::CanvasRect&) override { ++drawnTextures; }
  void fillRect(const card::CanvasRect&, uint32_t) override { ++fills; }
  // The pass is counted before the hook runs, so it already shows in `passes` while a subclass
  // blocks in onBegin.
  void beginPass() override {
    ++passes;
    onBegin();
  }
  void endPass() override {}
  // Atomic, because a test may read it from another thread than the one that draws.
  void flush() override { flushed.store(true); }
  int32_t createTarget(int32_t, int32_t, float) override { return 1; }
  void bindTarget(int32_t targetId) override { boundTargets.push_back(targetId); }
  void releaseTarget(int32_t) override {}
  void copyTarget(int32_t, const card::CanvasRect&, const card::CanvasRect&) override {}
  // Cancels at once, inside the call; the done callback is never run.
  void readPixels(const card::CanvasRect&, ReadbackDone, ReadbackCancelled cancelled) override { cancelled(); }

  virtual void onBegin() {}

  std::vector<int32_t> boundTargets;
  int32_t textures = 0;
  int32_t drawnTextures = 0;
  int32_t fills = 0;
  std::atomic<int32_t> passes{0};
  std::atomic<bool> flushed{false};
};

class FixedImageProvider : public IMapCardImageProvider {
 public:
  // Each request is logged before the lookup, misses included, as "name|argument". Only the name
  // picks the image. The caller gets a copy, so it can move the buffer out and the same name still
  // works next time.
  bool provideImage(const std::string& name, const std::string& argument, MapCardImageInfo* info) override {
    asked.push_back(name + "|" + argument);
    auto it = images.find(name);
    if (it == images.end()) return false;
    *info = it->second;
    return true;
  }
  std::map<std::string, MapCardImageInfo> images;
  std::vector<std::string> asked;
};

}  // namespace card_drawer_test
}  // namespace veld
