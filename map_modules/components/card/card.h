// The card object: owns the root view group of one card's view tree, the
// density that scales its lengths and the textures its bitmaps were
// uploaded as; builds the tree from layout text, runs the layout passes,
// hit-tests taps and copies itself. Every view of the card holds the card
// as its context.
//
// One thread at a time (the card's owner).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/card/card_context.h"
#include "map_modules/components/card/card_view.h"
#include "map_modules/components/card/layout_inflator.h"
#include "qtk/buffer.h"

namespace veld {
namespace card {

class StyleResolver;

// Read-back status codes.
inline constexpr int32_t kReadbackDelivered = 0;
inline constexpr int32_t kReadbackNothing = -1;

// The pixels of a card drawn offscreen: RGBA bytes, width x height.
struct ReadbackResult {
  std::shared_ptr<qtk::Buffer> pixels;
  int32_t width = 0;
  int32_t height = 0;
  int32_t status = kReadbackNothing;
  float scale = 1.0f;
};

// Who asked for a card's pixels (Card::renderToBitmap); it outlives the
// read-back.
class ReadbackRequester {
 public:
  virtual ~ReadbackRequester() = default;
  virtual void onReadback(int32_t requestId, const ReadbackResult& result) = 0;
};

// `text` with every occurrence of a key of `values` ("${frame}") replaced
// by its value, in one pass from the start: what a value brings in is
// never searched again, keys without a value stay as written. False,
// leaving `out` alone, when the result would pass `cap` bytes.
bool FillBoundKeys(const std::string& text, const std::map<std::string, std::string>& values, size_t cap,
                   std::string* out);

class Card : public Context {
 public:
  inline static constexpr float kDefaultDensity = 1.0f;

  Card() = default;
  // Deletes the textures still uploaded for the card's bitmaps.
  ~Card() override;
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;

  // Replaces the tree with the one of `layout`; false (and no tree) when
  // the text is empty or does not inflate. The old tree's textures are
  // deleted.
  bool setLayout(const std::string& layout, const std::vector<std::string>& bindingKeys = {},
                 const StyleResolver* resolver = nullptr, void* contextObject = nullptr);
  ViewGroup* getRoot() const { return m_root.get(); }
  // The layout passes: aspect ratios, content, flexbox, absolute positions,
  // sub-card flags.
  void layout();
  // The view under (x, y) (View::hitTest); null without a tree.
  View* hitTest(bool inOrder, float x, float y, float tolerance) const;
  // A style text on one view (false without a view, an empty text or a
  // declaration).
  bool applyStyle(View* view, const std::string& style, const StyleResolver* resolver, void* contextObject,
                  const ImageChangeCallback& callback);
  // A value for a binding key: where the key sits inside a longer value
  // of the view's style ("url(${frame}#ninepatch)"), that declaration again
  // with the key's occurrences filled in; else applied as a style text
  // when it is one ("height:5px"), else as the declaration of the
  // attribute the key was bound to ("30px" for a key bound to "width").
  bool applyBoundValue(View* view, const std::string& key, const std::string& value, const StyleResolver* resolver,
                       void* contextObject);
  bool applyStyle3d(View* view, const std::string& style, const StyleResolver* resolver, void* contextObject);
  // Only values greater than 0 are taken.
  void setDensity(float density);
  float getDensity() const override { return m_density; }
  // The concrete card's image source (not owned; null: none).
  void setImageSource(ImageSource* source) { m_imageSource = source; }
  ImageSource* getImageSource() const override { return m_imageSource; }
  // The glyph engine (registered id) that measures the card's text.
  void setGlyphEngineId(int32_t id) { m_glyphEngineId = id; }
  int32_t getGlyphEngineId() const override { return m_glyphEngineId; }
  // Takes the other card's density and a copy of its tree (the copy makes
  // its own textures).
  void copyFrom(const Card& other);

  // The concrete card's canvas (not owned; it outlives the card or is
  // unset first; null: none).
  void setCanvas(Canvas* canvas);
  Canvas* getCanvas() const override { return m_canvas; }
  int32_t getTextureId(const Bitmap* bitmap) const override;
  void setTextureId(const Bitmap* bitmap, int32_t textureId) override;
  void releaseTexture(uint32_t bitmapId) override;
  // Deletes every texture of the card through the canvas.
  void releaseAllTextures();
  // The root's laid-out size; 0 without a tree.
  float getWidth() const { return m_root ? m_root->getLayoutWidth() : 0.0f; }
  float getHeight() const { return m_root ? m_root->getLayoutHeight() : 0.0f; }
  // Draws the laid-out tree into an offscreen target of the root's size
  // through the canvas and reads its pixels back to `requester` (status
  // kReadbackNothing when nothing could be read). False without a tree, a
  // canvas or a requester.
  bool renderToBitmap(int32_t requestId, ReadbackRequester* requester);

 private:
  std::unique_ptr<ViewGroup> m_root;
  Canvas* m_canvas = nullptr;
  // Bitmap id -> texture id of the canvas.
  std::map<uint32_t, int32_t> m_textures;
  float m_density = kDefaultDensity;
  ImageSource* m_imageSource = nullptr;
  int32_t m_glyphEngineId = 0;
};

}  // namespace card
}  // namespace veld
