// The sub-icons of a point item: extra icons drawn beside it at a pixel
// offset, each with its own texture, style and tap flag. The list's
// operations take the item's lock; the item's frame pass writes each
// icon's screen corners and publishes what a tap tests of them
// (PointSubIconTaps), which is all a tap reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

namespace veld {

class MapBaseOverlayItem;

// An extra icon drawn beside the item, at a pixel offset.
struct PointSubIcon {
  int32_t id = 0;
  int32_t textureId = -1;
  int32_t reserved = 0;
  int32_t billboardType = 0;
  double rotateAngle = 0.0;
  double alpha = 1.0;
  double offsetX = 0.0;
  double offsetY = 0.0;
  double extra[4] = {0, 0, 0, 0};
  uint8_t unread[16] = {};
  float scale = 1.0f;
  float displayWidth = 0.0f;
  float displayHeight = 0.0f;
  uint8_t pad[4] = {};
  // Screen corners, written by the item's frame pass.
  double corners[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  bool useItemStyle = false;
  bool visible = true;
  bool hitTestable = true;

  // Equal in the identity, placement and style fields; the unread block
  // and the computed corners do not count.
  bool sameAs(const PointSubIcon& other) const;
};

// What a tap tests of the sub-icons, as the item's last recalculation
// published them: each icon's corner quad and whether it counts (visible,
// tappable, not transparent), in list order, whole: the words lie behind
// one sequence count that is odd while a publication is in progress, so a
// tap on any thread takes no lock and tries again only when a
// publication ran meanwhile. Before the first publication, and after the
// list was cleared, nothing is hit. The room for the icons grows with the
// list, where it is written (under the item's lock, which a host tap's
// walk holds too), never in a frame; a publication takes no lock and
// allocates nothing.
class PointSubIconTaps {
 public:
  PointSubIconTaps() = default;
  PointSubIconTaps(const PointSubIconTaps&) = delete;
  PointSubIconTaps& operator=(const PointSubIconTaps&) = delete;

  // Room for `count` icons (the list's writers).
  void reserve(size_t count);
  // The icons' corners and tap flags as they stand (the frame's pass).
  void publish(const std::vector<PointSubIcon>& icons);
  // Nothing to hit until the next publication.
  void clear();
  // The index of the last published icon that counts and whose quad holds
  // (x, y) by the even-odd rule; -1 for none.
  int32_t hitTest(double x, double y) const;
  // Whether the bounding box of a published visible icon's quad overlaps
  // the rectangle (left, top, right, bottom; edges touching on the right
  // and bottom count).
  bool overlapsRect(double left, double top, double right, double bottom) const;
  size_t publishedCount() const { return m_count.load(std::memory_order_relaxed); }

 private:
  // Eight corner coordinates and the flags: whether the icon counts for a
  // tap, whether it is visible.
  static constexpr size_t kWordsPerIcon = 9;
  static constexpr size_t kFlagWord = 8;
  static constexpr uint64_t kTapFlag = 1u;
  static constexpr uint64_t kVisibleFlag = 2u;
  static constexpr uint32_t kPublishing = 1u;

  uint32_t claim();
  void release(uint32_t sequence) { m_sequence.store(sequence + 2, std::memory_order_release); }
  // read(count of published icons), repeated until no publication ran
  // while it read; its answer.
  template <class Read>
  auto readStable(Read read) const;
  // The corners of icon `index` when its flags hold `flag`.
  bool loadCorners(size_t index, uint64_t flag, double corners[kFlagWord]) const;

  std::atomic<uint32_t> m_sequence{0};
  std::atomic<uint32_t> m_count{0};
  std::unique_ptr<std::atomic<uint64_t>[]> m_words;
  size_t m_capacity = 0;
};

class PointItemSubIcons {
 public:
  explicit PointItemSubIcons(const MapBaseOverlayItem& item);
  PointItemSubIcons(const PointItemSubIcons&) = delete;
  PointItemSubIcons& operator=(const PointItemSubIcons&) = delete;

  // False when an equal sub-icon is already there.
  bool addSubIcon(const PointSubIcon& subIcon);
  void clearSubIcons();
  int32_t getSubIconCount() const;
  const PointSubIcon* getSubIconAt(int32_t index) const;
  PointSubIcon* findSubIcon(int32_t id);
  // The topmost visible, tappable, not transparent sub-icon whose corners,
  // as the last recalculation published them, hold (x, y); -1 for none.
  // Any thread, no lock: it reads only the publication.
  int32_t hitTestSubIcons(double x, double y) const { return m_taps.hitTest(x, y); }
  // Whether a visible sub-icon's box, as published, overlaps the rectangle.
  bool subIconsOverlapRect(double left, double top, double right, double bottom) const {
    return m_taps.overlapsRect(left, top, right, bottom);
  }

  // The item's frame pass (no lock of its own): the list, whose corners
  // it writes, and the publication of what a tap tests of them.
  std::vector<PointSubIcon>& entries() { return m_icons; }
  const std::vector<PointSubIcon>& entries() const { return m_icons; }
  void publishForTaps() { m_taps.publish(m_icons); }
  // Nothing to hit until the next publication (the icons stay).
  void clearTaps() { m_taps.clear(); }

 private:
  const MapBaseOverlayItem& m_item;
  std::vector<PointSubIcon> m_icons;
  PointSubIconTaps m_taps;
};

}  // namespace veld
