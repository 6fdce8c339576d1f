/*
 * Takes a card from layout text to pixels: setLayout inflates a view tree, layout places it, and
 * hitTest and renderToBitmap work on the placed tree. Later styles and bound values go through a
 * fresh LayoutInflator onto views that already exist. Drawing code fills m_textures through
 * getTextureId and setTextureId, and an id in it has meaning only for the current m_canvas. A new
 * layout, a change of canvas and the destructor therefore delete those textures while that canvas
 * is still set.
 */
#include "map_modules/components/card/card.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "map_modules/components/card/card_canvas.h"
#include "map_modules/components/card/card_drawing.h"
#include "map_modules/components/card/layout_inflator.h"

namespace veld {
namespace card {
namespace {

constexpr char kBoundKeyOpen[] = "${";
constexpr char kBackgroundImageName[] = "background-image";
// The longest declaration value a filled-in key may make.
constexpr size_t kFilledValueCap = 4096;

}  // namespace

// getCanvas is virtual, but during destruction it resolves to Card's own version, so m_canvas must
// still be alive or already null here, even if a derived class overrides it.
Card::~Card() { releaseAllTextures(); }

bool Card::setLayout(const std::string& layout, const std::vector<std::string>& bindingKeys,
                     const StyleResolver* resolver, void* contextObject) {
  m_root.reset();
  releaseAllTextures();
  if (layout.empty()) return false;
  // Built in a local and adopted only after inflation succeeds, so a failure half way leaves no
  // partial tree behind.
  auto root = std::make_unique<ViewGroup>(this, nullptr);
  const LayoutInflator inflator(this, bindingKeys, resolver, contextObject);
  if (!inflator.inflate(layout, root.get())) return false;
  m_root = std::move(root);
  return true;
}

bool Card::applyStyle(View* view, const std::string& style, const StyleResolver* resolver, void* contextObject,
                      const ImageChangeCallback& callback) {
  if (view == nullptr || style.empty()) return false;
  return LayoutInflator(this, resolver, contextObject).applyStyle(style.c_str(), view, callback);
}

// With "${frame}" set to "a.png", "url(${frame}#ninepatch)" copies "url(", matches the key at 4,
// adds "a.png" and goes on at 12, giving "url(a.png#ninepatch)".
bool FillBoundKeys(const std::string& text, const std::map<std::string, std::string>& values, size_t cap,
                   std::string* out) {
  if (out == nullptr) return false;
  std::string filled;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find(kBoundKeyOpen, at);
    if (open == std::string::npos) break;
    filled.append(text, at, open - at);
    const std::pair<const std::string, std::string>* hit = nullptr;
    // Keys come in sorted order and the first match wins, so when one key is the beginning of
    // another, the shorter one is taken.
    for (const auto& entry : values) {
      if (!entry.first.empty() && text.compare(open, entry.first.size(), entry.first) == 0) {
        hit = &entry;
        break;
      }
    }
    if (hit != nullptr) {
      filled += hit->second;
      at = open + hit->first.size();
    } else {
      // Only the two opening characters are passed over, so a known key nested in the rest, as in
      // "${a${frame}", is still found.
      filled.append(text, open, 2);
      at = open + 2;
    }
    // Checked on each round to stop growth early; the check after the loop covers the unmatched
    // tail.
    if (filled.size() > cap) return false;
  }
  if (at < text.size()) filled.append(text, at, std::string::npos);
  if (filled.size() > cap) return false;
  *out = std::move(filled);
  return true;
}

bool Card::applyBoundValue(View* view, const std::string& key, const std::string& value, const StyleResolver* resolver,
                           void* contextObject) {
  if (view == nullptr || value.empty()) return false;
  const LayoutInflator inflator(this, resolver, contextObject);
  // The key inside longer values: those declarations again, filled in with
  // every key's last value (this inflater records no bindings, so the
  // filled text never becomes a template itself).
  bool inValue = false;
  bool applied = false;
  for (const auto& entry : view->records().getValueTemplates()) {
    if (entry.second.find(key) == std::string::npos) continue;
    // Stored before the first fill, because FillBoundKeys reads the new value from the same map as
    // the other keys' last values.
    if (!inValue) view->records().setBoundValue(key, value);
    inValue = true;
    std::string filled;
    if (!FillBoundKeys(entry.second, view->records().getBoundValues(), kFilledValueCap, &filled)) continue;
    // The template of a background image is filled without its url( ) wrapper, which is put back
    // here.
    const std::string declaration =
        entry.first == kBackgroundImageName ? entry.first + ":url(" + filled + ")" : entry.first + ":" + filled;
    // The call stands left of ||, so an earlier success does not short-circuit the remaining
    // declarations.
    applied = inflator.applyStyle(declaration.c_str(), view, ImageChangeCallback()) || applied;
  }
  // Once the key was found in a template, the bare-value routes below are not tried, even if no
  // declaration could be applied.
  if (inValue) return applied;
  if (inflator.applyStyle(value.c_str(), view, ImageChangeCallback())) return true;
  auto bound = view->records().getBindings().find(key);
  if (bound == view->records().getBindings().end()) return false;
  const std::string declaration = bound->second + ":" + value;
  return inflator.applyStyle(declaration.c_str(), view, ImageChangeCallback());
}

bool Card::applyStyle3d(View* view, const std::string& style, const StyleResolver* resolver, void* contextObject) {
  if (view == nullptr || style.empty()) return false;
  return LayoutInflator(this, resolver, contextObject).applyStyle3d(style.c_str(), view);
}

void Card::layout() {
  if (!m_root) return;
  m_root->applyAspectRatio();
  m_root->layoutContent();
  m_root->calculateLayout();
  m_root->updateAbsolutePosition(nullptr);
  m_root->isSub();
}

View* Card::hitTest(bool inOrder, float x, float y, float tolerance) const {
  return m_root ? m_root->hitTest(inOrder, x, y, tolerance) : nullptr;
}

void Card::setDensity(float density) {
  // The comparison is also false for NaN, which leaves the old density in place.
  if (density > 0.0f) m_density = density;
}

void Card::copyFrom(const Card& other) {
  // Copying a card onto itself must stop here, since the reset below would destroy the tree being
  // copied.
  if (&other == this) return;
  m_density = other.m_density;
  m_glyphEngineId = other.m_glyphEngineId;
  m_root.reset();
  if (!other.m_root) return;
  // The new root gets this card as its context; the canvas and image source are not taken over
  // from the other card.
  m_root = std::make_unique<ViewGroup>(this, nullptr);
  m_root->copyFrom(*other.m_root);
}

void Card::setCanvas(Canvas* canvas) {
  if (canvas == m_canvas) return;
  // Textures belong to the canvas that made them.
  releaseAllTextures();
  // releaseAllTextures returns early without a canvas and keeps the entries, so they are dropped
  // here before a new canvas could be handed foreign ids.
  m_textures.clear();
  m_canvas = canvas;
}

int32_t Card::getTextureId(const Bitmap* bitmap) const {
  if (bitmap == nullptr) return 0;
  const auto found = m_textures.find(bitmap->getId());
  return found != m_textures.end() ? found->second : 0;
}

void Card::setTextureId(const Bitmap* bitmap, int32_t textureId) {
  if (bitmap != nullptr) m_textures[bitmap->getId()] = textureId;
}

void Card::releaseTexture(uint32_t bitmapId) {
  Canvas* canvas = getCanvas();
  if (bitmapId == 0 || canvas == nullptr) return;
  const auto found = m_textures.find(bitmapId);
  if (found == m_textures.end()) return;
  canvas->deleteTexture(found->second);
  m_textures.erase(found);
}

void Card::releaseAllTextures() {
  Canvas* canvas = getCanvas();
  if (canvas == nullptr) return;
  for (const auto& entry : m_textures) canvas->deleteTexture(entry.second);
  m_textures.clear();
}

bool Card::renderToBitmap(int32_t requestId, ReadbackRequester* requester) {
  Canvas* canvas = getCanvas();
  if (!m_root || canvas == nullptr || requester == nullptr) return false;
  canvas->beginPass();
  // Fractions are cut, so 100.7 becomes 100, and a negative or NaN size becomes 0.
  const float width = std::max(0.0f, truncf(getWidth()));
  const float height = std::max(0.0f, truncf(getHeight()));
  const int32_t target = canvas->createTarget(static_cast<int32_t>(width), static_cast<int32_t>(height), 1.0f);
  canvas->bindTarget(target);
  canvas->save();
  canvas->setOrigin(0.0f, 0.0f);
  PrepareViewContent(*m_root);
  canvas->restore();
  canvas->flush();
  const CanvasRect whole{0.0f, 0.0f, width, height};
  canvas->copyTarget(target, whole, whole);
  // The callbacks capture the id and the requester but not the card, so they do not depend on the
  // card still existing when they run.
  canvas->readPixels(
      whole,
      [requestId, requester](std::vector<uint8_t>&& pixels, int32_t w, int32_t h) {
        ReadbackResult result;
        // A 4 x 2 read-back needs 32 bytes; surplus bytes are left out, while an empty size or too
        // few bytes keeps the default status kReadbackNothing.
        const size_t bytes = w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) * 4 : 0;
        if (bytes != 0 && pixels.size() >= bytes) {
          result.pixels = std::make_shared<qtk::Buffer>(pixels.data(), bytes);
          result.width = w;
          result.height = h;
          result.status = kReadbackDelivered;
        }
        requester->onReadback(requestId, result);
      },
      [requestId, requester]() { requester->onReadback(requestId, ReadbackResult()); });
  canvas->releaseTarget(target);
  canvas->endPass();
  canvas->flush();
  // True means the read-back was requested; whether it delivered pixels is told only through
  // onReadback.
  return true;
}

}  // namespace card
}  // namespace veld
