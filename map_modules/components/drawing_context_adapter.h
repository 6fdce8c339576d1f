// The drawing interface the card host gives the card code: an adapter around
// the drawing context of its view. Each of the adapter's 46 operation slots
// is forwarded to one operation of the wrapped context; the adapter itself
// only unpacks colour arguments, creates and deletes images (through the
// process-wide image factory) and locks the context's mutex, which every
// adapter of the same context shares.
//
// An adapter is used on the thread of its card host; the lock registry and
// the image factory are process-wide and safe on any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace qtk {
class Mutex;
}  // namespace qtk

namespace veld {

// The arguments of one drawing call. Colours arrive packed (0xAARRGGBB) in
// `colors` and reach the context unpacked in `floats` (red, green, blue,
// alpha per colour, then the gradient stops).
struct CardDrawCall {
  std::vector<float> floats;
  std::vector<uint32_t> colors;
  std::vector<uint32_t> integers;
  std::vector<const void*> pointers;
};

// An image handed to the adapter: raw pixels (kinds 0 and 11) or encoded
// (kinds 1 PVR, 2 PNG, 3 JPEG).
struct CardImageDescription {
  int32_t kind = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The drawing context of a view as the card toolkit draws into it.
class ICardDrawingContext {
 public:
  virtual ~ICardDrawingContext() = default;
  // Operation `op` of the context with `call`; its answer (may be null).
  virtual void* invoke(int32_t op, const CardDrawCall& call) = 0;
  // Operation 55: uploads image pixels under `id`; false when it fails.
  virtual bool uploadImage(int64_t id, int32_t width, int32_t height, int32_t level, const uint8_t* data, size_t size,
                           int32_t format, bool premultiplied) = 0;
  // Operation 56.
  virtual void deleteImage(int64_t id) = 0;
};

// Makes and releases image ids (process-wide).
class CardImageFactory {
 public:
  // A new id, never 0.
  int64_t create(const CardImageDescription& description);
  void release(int64_t id);
  // Ids made and not yet released.
  size_t liveCount() const;

 private:
  friend class DrawingContextAdapter;
  CardImageFactory() = default;
  int64_t m_next = 1;
  std::vector<int64_t> m_live;
};

// Operation slots of the adapter with their own handling.
inline constexpr int32_t kDrawSlotCount = 46;
inline constexpr int32_t kDrawSlotCreateImage = 29;
inline constexpr int32_t kDrawSlotDeleteImage = 30;
inline constexpr int32_t kDrawSlotLock = 38;
inline constexpr int32_t kDrawSlotUnlock = 39;

class DrawingContextAdapter {
 public:
  explicit DrawingContextAdapter(ICardDrawingContext* target);
  ~DrawingContextAdapter() = default;
  DrawingContextAdapter(const DrawingContextAdapter&) = delete;
  DrawingContextAdapter& operator=(const DrawingContextAdapter&) = delete;

  // Runs slot `slot` (2 to 45) with `call`: the forwarded context's answer,
  // or null without a target, for the adapter's own slots and for slots out
  // of range.
  void* call(int32_t slot, const CardDrawCall& call);
  // Slot 29: the new image's id, 0 when there is no target or description,
  // the factory gives none, the kind has no data or the upload fails (the id
  // is then released).
  int64_t createImage(const CardImageDescription* description);
  // Slot 30.
  void deleteImage(int64_t id);
  // Slots 38 and 39.
  void lock();
  void unlock();

  // The context operation a slot forwards to; -1 for the adapter's own slots.
  static int32_t TargetOperation(int32_t slot);
  // The mutex of a drawing context (made on first use).
  static qtk::Mutex* MutexFor(const void* target);
  // Drops a context's mutex when the context goes (its owner calls it last,
  // with nobody holding the mutex).
  static void ForgetMutex(const void* target);
  // The contexts that have a mutex.
  static size_t MutexCount();
  static CardImageFactory& ImageFactory();

 private:
  ICardDrawingContext* m_target;
  CardImageFactory* m_imageFactory;
};

// A packed 0xAARRGGBB colour as red, green, blue, alpha (byte / 255).
void UnpackCardColor(uint32_t argb, float out[4]);

}  // namespace veld
