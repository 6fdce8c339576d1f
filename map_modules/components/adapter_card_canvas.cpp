/*
 * Turns a card's drawing calls into numbered slot calls on an adapter, packing coordinates as
 * floats, ids as integers and callbacks as pointers; textures go through the adapter's image calls
 * instead. Read-backs are asynchronous: readPixels files two callbacks in a shared registry and
 * sends their key as the user pointer, and OnCardReadbackPixels later takes them out by that key.
 * The destructor takes and cancels what is left. Whoever takes an entry runs at most one of its
 * callbacks, so a read-back is never answered twice.
 */
#include "map_modules/components/adapter_card_canvas.h"

#include <math.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "map_modules/components/card/card_bitmap.h"

namespace veld {
namespace {

// The adapter slots the card canvas uses.
constexpr int32_t kCardCanvasSlotSave = 2;
constexpr int32_t kCardCanvasSlotRestore = 3;
constexpr int32_t kCardCanvasSlotFlush = 5;
constexpr int32_t kCardCanvasSlotFillColor = 6;
constexpr int32_t kCardCanvasSlotFillRect = 10;
constexpr int32_t kCardCanvasSlotSetTransform = 28;
constexpr int32_t kCardCanvasSlotDrawImage = 31;
constexpr int32_t kCardCanvasSlotCreateTarget = 32;
constexpr int32_t kCardCanvasSlotDrawTarget = 33;
constexpr int32_t kCardCanvasSlotBindTarget = 34;
constexpr int32_t kCardCanvasSlotDestroyTarget = 35;
constexpr int32_t kCardCanvasSlotReadPixels = 36;
constexpr float kCardMaxReadSide = 65535.0f;
constexpr size_t kCardReadbackBytesPerPixel = 4;

struct PendingCardReadback {
  card::Canvas::ReadbackDone done;
  card::Canvas::ReadbackCancelled cancelled;
};

// The pending read-backs of every card canvas by key: the context's pixel
// callback gets the key, so a callback that comes after its canvas went
// finds nothing. Lives until exit.
class CardReadbackRegistry {
 public:
  // Keys start at 1 and are not reused, so a late callback cannot hit a newer read-back.
  uint64_t add(PendingCardReadback readback) {
    std::lock_guard<std::mutex> guard(m_mutex);
    const uint64_t key = ++m_next;
    m_pending.emplace(key, std::move(readback));
    return key;
  }
  // The read-back of `key`, removed; false when there is none.
  bool take(uint64_t key, PendingCardReadback* out) {
    // The lock ends with this call, so callers run the callbacks unlocked and a callback may start
    // another read-back without deadlock.
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto found = m_pending.find(key);
    if (found == m_pending.end()) return false;
    *out = std::move(found->second);
    m_pending.erase(found);
    return true;
  }
  bool has(uint64_t key) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_pending.count(key) != 0;
  }

 private:
  std::mutex m_mutex;
  uint64_t m_next = 0;
  std::map<uint64_t, PendingCardReadback> m_pending;
};

CardReadbackRegistry& CardReadbacks() {
  // Never deleted, so a pixel callback on another thread during exit still finds a live mutex and
  // map.
  static CardReadbackRegistry* registry = new CardReadbackRegistry();  // lives until exit
  return *registry;
}

// The context's pixel callback: RGBA rows, top row first.
void OnCardReadbackPixels(const uint8_t* pixels, int32_t width, int32_t height, void* user) {
  PendingCardReadback readback;
  if (!CardReadbacks().take(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(user)), &readback)) return;
  if (pixels == nullptr || width <= 0 || height <= 0) {
    if (readback.cancelled) readback.cancelled();
    return;
  }
  // Widened before multiplying: 30,000 x 30,000 x 4 is 3.6 billion, past int32_t.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * kCardReadbackBytesPerPixel;
  std::vector<uint8_t> copy(pixels, pixels + bytes);
  if (readback.done) readback.done(std::move(copy), width, height);
}

CardDrawCall CardFloats(std::vector<float> floats) {
  CardDrawCall call;
  call.floats = std::move(floats);
  return call;
}

// Source fills floats 0 to 3 and target 4 to 7; the id goes in the integers, where no float
// rounding can change it.
CardDrawCall CardIdAndRects(int32_t id, const card::CanvasRect& source, const card::CanvasRect& target) {
  CardDrawCall call =
      CardFloats({source.x, source.y, source.width, source.height, target.x, target.y, target.width, target.height});
  call.integers = {static_cast<uint32_t>(id)};
  return call;
}

CardDrawCall CardId(int32_t id) {
  CardDrawCall call;
  call.integers = {static_cast<uint32_t>(id)};
  return call;
}

}  // namespace

AdapterCardCanvas::~AdapterCardCanvas() {
  // Keys already answered fail take() and are skipped. The remaining callbacks run on the
  // destroying thread.
  for (const uint64_t key : m_readbacks) {
    PendingCardReadback readback;
    if (CardReadbacks().take(key, &readback) && readback.cancelled) readback.cancelled();
  }
}

void AdapterCardCanvas::save() { m_adapter->call(kCardCanvasSlotSave, {}); }

void AdapterCardCanvas::restore() { m_adapter->call(kCardCanvasSlotRestore, {}); }

void AdapterCardCanvas::setOrigin(float x, float y) {
  m_adapter->call(kCardCanvasSlotSetTransform, CardFloats({1, 0, 0, 1, x, y}));
}

int32_t AdapterCardCanvas::createTexture(const card::Bitmap& bitmap) {
  const int32_t width = bitmap.getWidth();
  const int32_t height = bitmap.getHeight();
  if (width <= 0 || height <= 0 || bitmap.getPixels() == nullptr) return 0;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * kCardReadbackBytesPerPixel;
  // A 100 x 50 bitmap needs 20,000 bytes; with fewer, the description below would claim memory the
  // bitmap does not have.
  if (bitmap.getByteLength() < bytes) return 0;
  const CardImageDescription description{0, bitmap.getPixels(), bytes, width, height};
  const int64_t id = m_adapter->createImage(&description);
  // Ids above the int32_t range are deleted here because the caller would get a truncated id,
  // 4,294,967,297 turning into 1, and could not free the image.
  if (id > std::numeric_limits<int32_t>::max()) {
    m_adapter->deleteImage(id);
    return 0;
  }
  return static_cast<int32_t>(id);
}

void AdapterCardCanvas::deleteTexture(int32_t textureId) {
  if (textureId > 0) m_adapter->deleteImage(textureId);
}

void AdapterCardCanvas::drawTexture(int32_t textureId, const card::CanvasRect& source, const card::CanvasRect& target) {
  m_adapter->call(kCardCanvasSlotDrawImage, CardIdAndRects(textureId, source, target));
}

void AdapterCardCanvas::fillRect(const card::CanvasRect& target, uint32_t argb) {
  CardDrawCall colour;
  colour.colors = {argb};
  // The rectangle carries no colour, so the fill colour goes first; the previous one is not put
  // back.
  m_adapter->call(kCardCanvasSlotFillColor, colour);
  m_adapter->call(kCardCanvasSlotFillRect, CardFloats({target.x, target.y, target.width, target.height}));
}

void AdapterCardCanvas::flush() { m_adapter->call(kCardCanvasSlotFlush, {}); }

int32_t AdapterCardCanvas::createTarget(int32_t width, int32_t height, float scale) {
  if (width <= 0 || height <= 0) return 0;
  void* id = m_adapter->call(kCardCanvasSlotCreateTarget,
                             CardFloats({static_cast<float>(width), static_cast<float>(height), scale}));
  const intptr_t value = reinterpret_cast<intptr_t>(id);
  // The id comes back as a pointer value; null, negative or oversized values become 0, which
  // releaseTarget ignores.
  return value > 0 && value <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(value) : 0;
}

void AdapterCardCanvas::bindTarget(int32_t targetId) { m_adapter->call(kCardCanvasSlotBindTarget, CardId(targetId)); }

void AdapterCardCanvas::releaseTarget(int32_t targetId) {
  if (targetId > 0) m_adapter->call(kCardCanvasSlotDestroyTarget, CardId(targetId));
}

void AdapterCardCanvas::copyTarget(int32_t targetId, const card::CanvasRect& source, const card::CanvasRect& target) {
  m_adapter->call(kCardCanvasSlotDrawTarget, CardIdAndRects(targetId, source, target));
}

// The pixel callback touches the registry but not m_readbacks, so answered keys stay in the vector
// until they are pruned here; without that it would grow with each call.
void AdapterCardCanvas::readPixels(const card::CanvasRect& source, ReadbackDone done, ReadbackCancelled cancelled) {
  // Pending keys whose read-back came or was cancelled are forgotten.
  m_readbacks.erase(
      std::remove_if(m_readbacks.begin(), m_readbacks.end(), [](uint64_t key) { return !CardReadbacks().has(key); }),
      m_readbacks.end());
  // Part pixels are dropped: 10.7 becomes 10, and 0.9 becomes 0 and is cancelled.
  const float w = floorf(source.width), h = floorf(source.height);
  // Written as a negated conjunction so that a NaN, which fails each comparison, is cancelled too.
  if (!(w >= 1.0f && h >= 1.0f && w <= kCardMaxReadSide && h <= kCardMaxReadSide && source.x >= 0.0f &&
        source.y >= 0.0f)) {
    if (cancelled) cancelled();
    return;
  }
  // Registered before the slot call, since a callback that came during it would otherwise find
  // nothing.
  const uint64_t key = CardReadbacks().add(PendingCardReadback{std::move(done), std::move(cancelled)});
  m_readbacks.push_back(key);
  CardDrawCall call = CardFloats({source.x, source.y, w, h});
  call.pointers = {reinterpret_cast<const void*>(&OnCardReadbackPixels),
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(key))};
  m_adapter->call(kCardCanvasSlotReadPixels, call);
}

size_t AdapterCardCanvas::pendingReadbacks() const {
  size_t n = 0;
  // m_readbacks may still hold answered keys, so the registry decides: three keys with one taken
  // give 2.
  for (const uint64_t key : m_readbacks) n += CardReadbacks().has(key) ? 1 : 0;
  return n;
}

}  // namespace veld
