/*
 * Forwards numbered drawing slots to the operations of a wrapped context through a fixed table,
 * reshaping the arguments of a few slots on the way. Images take their own path: an id is reserved
 * in the process-wide factory, the pixels are decoded if need be and uploaded under that id, and
 * the id is given back when this fails. Locking goes through a process-wide registry keyed by the
 * context's address, so adapters of one context exclude each other.
 */
#include "map_modules/components/drawing_context_adapter.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "qtk/codec/image_decoder.h"
#include "qtk/lock.h"

namespace veld {

namespace {

// Slot -> context operation; -1 for the adapter's own slots.
constexpr int32_t kSlotTargets[kDrawSlotCount] = {
    -1, -1, 67, 68, 69, 77, 2,  3,  4,  13, 20, 21, 22, 27, 28, 24, 25, 26, 29, 30, 34, 35, 37,
    38, 36, 39, 41, 42, 43, -1, -1, 58, 70, 74, 72, 71, 59, 73, -1, -1, -1, -1, -1, -1, -1, -1,
};
constexpr int32_t kSlotOneColor[] = {6, 7};
constexpr int32_t kSlotGradient = 8;
constexpr int32_t kSlotUnsigned = 36;
// This slot and the next have -1 in the table, yet call serves them: it trims their arguments and
// runs the slot named without "Subset".
constexpr int32_t kSlotUnsignedSubset = 40;
constexpr int32_t kSlotOp73Subset = 41;
constexpr int32_t kSlotOp73 = 37;

// The process-wide lock registry: one mutex per drawing context.
class DrawLockRegistry {
 public:
  // Finds or makes the mutex under the registry's own guard, which is released on return. Waiting
  // for a context's mutex therefore never blocks the registry. The pointer stays valid while other
  // entries come and go, until forget is called for this target.
  qtk::Mutex* get(const void* target) {
    qtk::AutoLock guard(m_guard);
    std::unique_ptr<qtk::Mutex>& mutex = m_mutexes[target];
    if (mutex == nullptr) mutex = std::make_unique<qtk::Mutex>();
    return mutex.get();
  }

  // Drops the mutex of a context that is going away, so that the registry
  // does not grow with every context made and destroyed (a map's card
  // target is one) and a later context at the same address starts with a
  // fresh one.
  void forget(const void* target) {
    qtk::AutoLock guard(m_guard);
    // Destroys the mutex, so pointers handed out by get for this target dangle from here on.
    m_mutexes.erase(target);
  }

  size_t size() {
    qtk::AutoLock guard(m_guard);
    return m_mutexes.size();
  }

 private:
  qtk::Mutex m_guard;
  std::map<const void*, std::unique_ptr<qtk::Mutex>> m_mutexes;
};

DrawLockRegistry& LockRegistry() {
  // Allocated once and never deleted, so no destructor pulls the mutexes away from code still
  // running during exit.
  static DrawLockRegistry* registry = new DrawLockRegistry();  // lives until exit
  return *registry;
}

std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

// Keeps the elements `keep` (indices) of `values`, in that order.
template <class T>
std::vector<T> Pick(const std::vector<T>& values, std::initializer_list<size_t> keep) {
  std::vector<T> out;
  // Indices past the end are skipped, not filled in, so the result may be shorter than the list
  // asked for.
  for (const size_t i : keep)
    if (i < values.size()) out.push_back(values[i]);
  return out;
}

}  // namespace

// Reorders as well as scales, since alpha is the top byte but comes last: 0x80FF0000 gives 1, 0, 0
// and about 0.502.
void UnpackCardColor(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFFu) / 255.0f;
  out[1] = static_cast<float>((argb >> 8) & 0xFFu) / 255.0f;
  out[2] = static_cast<float>(argb & 0xFFu) / 255.0f;
  out[3] = static_cast<float>((argb >> 24) & 0xFFu) / 255.0f;
}

int64_t CardImageFactory::create(const CardImageDescription& description) {
  (void)description;
  std::lock_guard<std::mutex> guard(FactoryMutex());
  // Ids start at 1 and only count up, so 0 stays free to mean failure and a released id is not
  // handed out again.
  const int64_t id = m_next++;
  m_live.push_back(id);
  return id;
}

void CardImageFactory::release(int64_t id) {
  std::lock_guard<std::mutex> guard(FactoryMutex());
  m_live.erase(std::remove(m_live.begin(), m_live.end(), id), m_live.end());
}

size_t CardImageFactory::liveCount() const {
  std::lock_guard<std::mutex> guard(FactoryMutex());
  return m_live.size();
}

CardImageFactory& DrawingContextAdapter::ImageFactory() {
  static CardImageFactory* factory = new CardImageFactory();  // lives until exit
  return *factory;
}

qtk::Mutex* DrawingContextAdapter::MutexFor(const void* target) { return LockRegistry().get(target); }

void DrawingContextAdapter::ForgetMutex(const void* target) { LockRegistry().forget(target); }

size_t DrawingContextAdapter::MutexCount() { return LockRegistry().size(); }

int32_t DrawingContextAdapter::TargetOperation(int32_t slot) {
  return slot >= 0 && slot < kDrawSlotCount ? kSlotTargets[slot] : -1;
}

DrawingContextAdapter::DrawingContextAdapter(ICardDrawingContext* target)
    : m_target(target), m_imageFactory(&ImageFactory()) {}

// The trimmed slots are resolved first because the table lookup would reject them. The colour
// slots and the unsigned slot then send a changed copy of the arguments, and the remaining slots
// pass theirs through untouched.
void* DrawingContextAdapter::call(int32_t slot, const CardDrawCall& call) {
  if (m_target == nullptr) return nullptr;
  if (slot == kSlotUnsignedSubset) {
    CardDrawCall subset;
    // Drops the middle value: floats 5, 9, 7 become 5, 7, which the unsigned slot sends on as
    // integers 5, 7, 0, 0.
    subset.floats = Pick(call.floats, {0, 2});
    return this->call(kSlotUnsigned, subset);
  }
  if (slot == kSlotOp73Subset) {
    CardDrawCall subset;
    subset.floats = Pick(call.floats, {0, 1, 3});
    subset.pointers = Pick(call.pointers, {0, 1, 3});
    return this->call(kSlotOp73, subset);
  }
  const int32_t op = TargetOperation(slot);
  if (op < 0) return nullptr;
  if (slot == kSlotOneColor[0] || slot == kSlotOneColor[1] || slot == kSlotGradient) {
    const size_t colors = slot == kSlotGradient ? 2 : 1;
    CardDrawCall unpacked = call;
    unpacked.colors.clear();
    unpacked.floats.clear();
    for (size_t i = 0; i < colors; ++i) {
      float rgba[4];
      // A missing colour counts as 0, which is transparent black, so the floats after it keep
      // their positions.
      UnpackCardColor(i < call.colors.size() ? call.colors[i] : 0u, rgba);
      unpacked.floats.insert(unpacked.floats.end(), rgba, rgba + 4);
    }
    if (slot == kSlotGradient) {
      // The stops 0 and 1 follow the eight colour floats, and the caller's own floats start at
      // index 10. For the one-colour slots they start at index 4.
      unpacked.floats.push_back(0.0f);
      unpacked.floats.push_back(1.0f);
    }
    unpacked.floats.insert(unpacked.floats.end(), call.floats.begin(), call.floats.end());
    return m_target->invoke(op, unpacked);
  }
  if (slot == kSlotUnsigned) {
    CardDrawCall converted = call;
    converted.floats.clear();
    converted.integers.clear();
    for (size_t i = 0; i < 4; ++i) {
      const float value = i < call.floats.size() ? call.floats[i] : 0.0f;
      // Fractions are cut off, and negative values and NaN become 0, because converting a negative
      // float to unsigned is undefined: 12.7 gives 12, -3 gives 0.
      converted.integers.push_back(value > 0.0f ? static_cast<uint32_t>(value) : 0u);
    }
    return m_target->invoke(op, converted);
  }
  return m_target->invoke(op, call);
}

int64_t DrawingContextAdapter::createImage(const CardImageDescription* description) {
  if (m_target == nullptr || m_imageFactory == nullptr || description == nullptr) return 0;
  const int64_t id = m_imageFactory->create(*description);
  if (id == 0) return 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
  // Must outlive the upload below, as data may point into its pixels.
  vitrel::ImageDecoder decoder;
  int32_t container = -1;
  switch (description->kind) {
    case 0:
    case 11:
      data = description->data;
      size = description->size;
      break;
    case 1:
      container = vitrel::kImageTypePVR;
      break;
    case 2:
      container = vitrel::kImageTypePNG;
      break;
    case 3:
      container = vitrel::kImageTypeJPEG;
      break;
    default:
      break;
  }
  // The size is checked against 32 bits because the decoder takes a uint32_t; a larger value would
  // be cut short by the cast. When a check or the decoding fails, data stays null and the id is
  // released below.
  if (container >= 0 && description->data != nullptr && description->size > 0 && description->size <= UINT32_MAX &&
      decoder.DecodeByType(container, description->data, static_cast<uint32_t>(description->size))) {
    data = static_cast<const uint8_t*>(decoder.pixels.data());
    size = decoder.pixels.size();
  }
  if (data != nullptr && m_target->uploadImage(id, description->width, description->height, 0, data, size, 0, true))
    return id;
  m_imageFactory->release(id);
  return 0;
}

void DrawingContextAdapter::deleteImage(int64_t id) {
  if (m_target == nullptr) return;
  // The context drops the image while the id still counts as live; only then is the id given back.
  m_target->deleteImage(id);
  if (m_imageFactory != nullptr) m_imageFactory->release(id);
}

void DrawingContextAdapter::lock() {
  if (m_target != nullptr) MutexFor(m_target)->Lock();
}

void DrawingContextAdapter::unlock() {
  if (m_target != nullptr) MutexFor(m_target)->Unlock();
}

}  // namespace veld
