// A card canvas that draws into RGBA pixels in memory, for tests and fuzz
// targets that look at what a card draws without OpenGL: targets and
// textures are pixel arrays, texture regions are drawn scaled to the
// nearest pixel and blended source-over, and read-backs complete at once.
// Cards of the engine draw through the view's 2D context instead
// (AdapterCardCanvas).
//
// One thread at a time.
#pragma once

#include <stdint.h>

#include <map>
#include <utility>
#include <vector>

#include "map_modules/components/card/card_canvas.h"

namespace veld {
namespace card {

class CardRasterCanvas : public Canvas {
 public:
  // Targets and textures are at most this many pixels wide and high.
  static constexpr int32_t kMaxSide = 4096;

  void save() override;
  void restore() override;
  void setOrigin(float x, float y) override;
  int32_t createTexture(const Bitmap& bitmap) override;
  void deleteTexture(int32_t textureId) override;
  void drawTexture(int32_t textureId, const CanvasRect& source, const CanvasRect& target) override;
  void fillRect(const CanvasRect& target, uint32_t argb) override;
  void beginPass() override {}
  void endPass() override {}
  void flush() override {}
  int32_t createTarget(int32_t width, int32_t height, float scale) override;
  void bindTarget(int32_t targetId) override;
  void releaseTarget(int32_t targetId) override;
  void copyTarget(int32_t targetId, const CanvasRect& source, const CanvasRect& target) override;
  void readPixels(const CanvasRect& source, ReadbackDone done, ReadbackCancelled cancelled) override;

  // Textures made and not deleted, and the number ever made.
  size_t liveTextures() const { return m_textures.size(); }
  int32_t texturesMade() const { return m_texturesMade; }

 private:
  struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
  };
  Surface* bound();
  // Calls `paint(x, y, pixel)` for every pixel of the bound target whose
  // centre lies in `target` (moved by the origin).
  template <typename Paint>
  void forEachPixel(const CanvasRect& target, Paint paint);

  std::map<int32_t, Surface> m_targets;
  std::map<int32_t, Surface> m_textures;
  int32_t m_nextId = 1;
  int32_t m_bound = 0;
  int32_t m_texturesMade = 0;
  float m_originX = 0.0f;
  float m_originY = 0.0f;
  std::vector<std::pair<float, float>> m_saved;
};

}  // namespace card
}  // namespace veld
