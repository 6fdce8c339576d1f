/*
 * Keeps the sub-icon list under the item's lock and hands taps a separate copy of corners and
 * flags through a sequence count. A publication makes the count odd with claim, writes the words
 * and makes it even again with release; readers repeat their test if the count moved. Adding an
 * icon makes room in that copy first, but taps see the icon only after the next publication.
 * Clearing the list empties the copy too.
 */
#include "overlay/point/item/point_item_sub_icons.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <thread>

#include "overlay/core/map_base_overlay_item.h"
#include "overlay/point/item/point_polygon.h"

namespace veld {

namespace {

constexpr double kSubIconEps = 1e-8;

bool NearSubIconValue(double a, double b) { return fabs(a - b) <= kSubIconEps; }

}  // namespace

#define SUB_ICONS_LOCKED() MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__)
#define SUB_ICONS_LOCKED_READ() \
  MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__, MapBaseOverlayItem::ItemLock::kRead)

// Numbers match within 1e-8. Scale and display size are not compared, so addSubIcon turns down an
// icon that differs from a listed one in those alone.
bool PointSubIcon::sameAs(const PointSubIcon& o) const {
  if (id != o.id || textureId != o.textureId || reserved != o.reserved || billboardType != o.billboardType) {
    return false;
  }
  const double a[8] = {rotateAngle, alpha, offsetX, offsetY, extra[0], extra[1], extra[2], extra[3]};
  const double b[8] = {o.rotateAngle, o.alpha, o.offsetX, o.offsetY, o.extra[0], o.extra[1], o.extra[2], o.extra[3]};
  for (int i = 0; i < 8; ++i) {
    if (!NearSubIconValue(a[i], b[i])) return false;
  }
  return useItemStyle == o.useItemStyle && visible == o.visible && hitTestable == o.hitTestable;
}

void PointSubIconTaps::reserve(size_t count) {
  if (count <= m_capacity) return;
  // Doubling keeps reallocations rare as icons are added one by one: the capacity goes 1, 2, 4, 8.
  const size_t capacity = std::max(count, 2 * m_capacity);
  auto words = std::make_unique<std::atomic<uint64_t>[]>(capacity * kWordsPerIcon);
  for (size_t i = 0; i < capacity * kWordsPerIcon; ++i) {
    // The old words are carried over and the published count is left alone, so the last
    // publication can still be tested after growth. New words start at 0, which means neither
    // tappable nor visible.
    const uint64_t kept = i < m_capacity * kWordsPerIcon ? m_words[i].load(std::memory_order_relaxed) : 0;
    words[i].store(kept, std::memory_order_relaxed);
  }
  // Taps that could read the old room wait for the list's lock, held here.
  m_words = std::move(words);
  m_capacity = capacity;
}

uint32_t PointSubIconTaps::claim() {
  uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
  for (;;) {
    // Only an even count can be claimed, which keeps two publishers from writing at once. The weak
    // exchange may fail without a rival; it then reloads the sequence and the loop tries again.
    if ((sequence & kPublishing) == 0 &&
        m_sequence.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
      break;
    }
    if ((sequence & kPublishing) != 0) {
      std::this_thread::yield();
      sequence = m_sequence.load(std::memory_order_relaxed);
    }
  }
  // Keeps the word stores that follow from being seen ahead of the odd count. A reader that picks
  // up a new word therefore finds the count changed when it checks again.
  std::atomic_thread_fence(std::memory_order_release);
  return sequence;
}

void PointSubIconTaps::publish(const std::vector<PointSubIcon>& icons) {
  // Limits the writes to the reserved room, since a publication must not allocate.
  const size_t count = std::min(icons.size(), m_capacity);
  const uint32_t sequence = claim();
  for (size_t i = 0; i < count; ++i) {
    const PointSubIcon& s = icons[i];
    std::atomic<uint64_t>* out = &m_words[i * kWordsPerIcon];
    for (size_t k = 0; k < kFlagWord; ++k) {
      uint64_t bits = 0;
      // The bit pattern of each double travels in an atomic integer, so a tap may load a word
      // while it is being stored; loadCorners copies the bits back.
      memcpy(&bits, &s.corners[k], sizeof bits);
      out[k].store(bits, std::memory_order_relaxed);
    }
    // A visible icon with alpha 0 gets the flags 2: it counts for overlapsRect but not for
    // hitTest.
    const bool counts = s.visible && s.hitTestable && !NearSubIconValue(static_cast<float>(s.alpha), 0.0);
    out[kFlagWord].store((counts ? kTapFlag : 0u) | (s.visible ? kVisibleFlag : 0u), std::memory_order_relaxed);
  }
  m_count.store(static_cast<uint32_t>(count), std::memory_order_relaxed);
  release(sequence);
}

void PointSubIconTaps::clear() {
  const uint32_t sequence = claim();
  m_count.store(0, std::memory_order_relaxed);
  release(sequence);
}

template <class Read>
auto PointSubIconTaps::readStable(Read read) const {
  for (;;) {
    const uint32_t before = m_sequence.load(std::memory_order_acquire);
    if ((before & kPublishing) != 0) {
      // A publication is a few word writes: let its thread finish it.
      std::this_thread::yield();
      continue;
    }
    const auto answer = read(std::min<size_t>(m_count.load(std::memory_order_relaxed), m_capacity));
    // The answer counts only when no publication ran while it was read.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (m_sequence.load(std::memory_order_relaxed) == before) return answer;
  }
}

bool PointSubIconTaps::loadCorners(size_t index, uint64_t flag, double corners[kFlagWord]) const {
  const std::atomic<uint64_t>* in = &m_words[index * kWordsPerIcon];
  // On a flag miss the corners are left unwritten, so callers must test the result before using
  // them.
  if ((in[kFlagWord].load(std::memory_order_relaxed) & flag) == 0) return false;
  for (size_t k = 0; k < kFlagWord; ++k) {
    const uint64_t bits = in[k].load(std::memory_order_relaxed);
    memcpy(&corners[k], &bits, sizeof bits);
  }
  return true;
}

int32_t PointSubIconTaps::hitTest(double x, double y) const {
  return readStable([this, x, y](size_t count) {
    double corners[kFlagWord];
    // Walks from the end because the last icon in the list wins where quads overlap. With a count
    // of 0 the loop body does not run.
    for (size_t i = count; i-- > 0;) {
      if (loadCorners(i, kTapFlag, corners) && IsPointInPolygon(corners, 4, x, y)) return static_cast<int32_t>(i);
    }
    return int32_t{-1};
  });
}

bool PointSubIconTaps::overlapsRect(double left, double top, double right, double bottom) const {
  return readStable([&](size_t count) {
    double corners[kFlagWord];
    for (size_t i = 0; i < count; ++i) {
      if (!loadCorners(i, kVisibleFlag, corners)) continue;
      double l = corners[0], r = corners[0], t = corners[1], b = corners[1];
      for (size_t k = 1; k < 4; ++k) {
        l = std::min(l, corners[2 * k]);
        r = std::max(r, corners[2 * k]);
        t = std::min(t, corners[2 * k + 1]);
        b = std::max(b, corners[2 * k + 1]);
      }
      // For a rectangle from x = 0 to 10, a box starting at 10 overlaps, but for one from 10 to 20
      // a box ending at 10 does not. The same holds vertically.
      if (left < r && !(right < l) && top < b && !(bottom < t)) return true;
    }
    return false;
  });
}

PointItemSubIcons::PointItemSubIcons(const MapBaseOverlayItem& item) : m_item(item) {}

bool PointItemSubIcons::addSubIcon(const PointSubIcon& subIcon) {
  SUB_ICONS_LOCKED();
  for (const PointSubIcon& s : m_icons) {
    if (s.sameAs(subIcon)) return false;
  }
  m_taps.reserve(m_icons.size() + 1);
  m_icons.push_back(subIcon);
  return true;
}

void PointItemSubIcons::clearSubIcons() {
  SUB_ICONS_LOCKED();
  m_icons.clear();
  m_taps.clear();
}

int32_t PointItemSubIcons::getSubIconCount() const {
  SUB_ICONS_LOCKED_READ();
  return static_cast<int32_t>(m_icons.size());
}

// The pointer leads into the vector and outlives the lock taken here: a later add may reallocate
// the list, and a clear destroys the icon.
const PointSubIcon* PointItemSubIcons::getSubIconAt(int32_t index) const {
  SUB_ICONS_LOCKED_READ();
  if (index < 0 || static_cast<size_t>(index) >= m_icons.size()) return nullptr;
  return &m_icons[static_cast<size_t>(index)];
}

PointSubIcon* PointItemSubIcons::findSubIcon(int32_t id) {
  SUB_ICONS_LOCKED();
  // Ids need not be unique, as addSubIcon compares the other fields too; the first match in list
  // order is returned. Changes made through the pointer reach taps with the next publication.
  for (PointSubIcon& s : m_icons) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

}  // namespace veld
