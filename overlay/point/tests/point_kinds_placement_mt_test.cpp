// The placements of the 3D point and the skeleton items under concurrent
// calls: a host thread stores positions, offsets and aux positions while
// another thread (the frame pass's reader) reads them without the item's
// lock; every read is one whole stored value (TSan sees no race).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "overlay/point/map_3d_point_overlay_item.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"

namespace veld {
namespace {

constexpr int kReads = 20000;

// The two values a host stores by turns; a read mixing them is torn.
const Coord3D<double> kPositions[2] = {{1000.0, 2000.0, 3.0}, {5000.0, 7000.0, 11.0}};
const Coord3D<double> kOffsets[2] = {{0.5, 0.25, 0.125}, {4.0, 8.0, 16.0}};

bool SameCoord(const Coord3D<double>& a, const Coord3D<double>& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool IsOneOf(const Coord3D<double>& p, const Coord3D<double> (&values)[2]) {
  return SameCoord(p, values[0]) || SameCoord(p, values[1]);
}

Coord3D<double> Sum(const Coord3D<double>& a, const Coord3D<double>& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Runs `store(which)` on a host thread by turns until `read()` has run
// kReads times on this thread; answers how many reads were torn.
int TornReads(const std::function<void(int)>& store, const std::function<bool()>& read) {
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int n = 0; !done.load(); ++n) store(n % 2);
  });
  int torn = 0;
  for (int i = 0; i < kReads; ++i)
    if (!read()) ++torn;
  done.store(true);
  host.join();
  return torn;
}

TEST(PointKindsPlacementMtTest, HostStoresAndLockFreeReadsSeeWholeValues) {
  auto point = vitrel::MakeSmart<MapPoint3DOverlayItemProxy>(1, true);
  MapPoint3DOverlayItem* p3 = point->impl();
  p3->setPosition3D(kPositions[0], kOverlayCoordWorld20, false);
  p3->setPositionHook(kOffsets[0], kOverlayCoordWorld20);
  p3->setAuxPosition3D(kPositions[0], kOverlayCoordWorld20);

  auto skeleton = vitrel::MakeSmart<MapSkeletonOverlayItemProxy>(2, true);
  MapSkeletonOverlayItem* sk = skeleton->impl();
  sk->setPosition(kPositions[0], kOverlayCoordWorld20, false);
  sk->setPosition3D(kPositions[0], kOverlayCoordWorld20, false);

  struct Case {
    const char* name;
    std::function<void(int)> store;
    std::function<bool()> read;
  };
  const Case cases[] = {
      {"3D point position and offset",
       [&](int which) {
         p3->setPosition3D(kPositions[which], kOverlayCoordWorld20, false);
         p3->setPositionHook(kOffsets[1 - which], kOverlayCoordWorld20);
       },
       [&] {
         const Coord3D<double> sum = p3->getPosition3DWithOffset();
         Coord3D<double> offset;
         OverlayCoordType type = kOverlayCoordScreen;
         p3->getPosition3DOffset(offset, type);
         bool whole = false;
         for (const auto& position : kPositions)
           for (const auto& off : kOffsets) whole = whole || SameCoord(sum, Sum(position, off));
         return whole && IsOneOf(offset, kOffsets) && type == kOverlayCoordWorld20 &&
                p3->getPosition3DType() == kOverlayCoordWorld20;
       }},
      {"3D point aux position", [&](int which) { p3->setAuxPosition3D(kPositions[which], kOverlayCoordWorld20); },
       [&] {
         Coord3D<double> aux;
         p3->getAuxPosition3D(aux, kOverlayCoordWorld20);
         return IsOneOf(aux, kPositions);
       }},
      {"skeleton positions",
       [&](int which) {
         sk->setPosition(kPositions[which], kOverlayCoordWorld20, false);
         sk->setPosition3D(kPositions[1 - which], kOverlayCoordWorld20, false);
       },
       [&] {
         Coord3D<double> position, position3D;
         sk->getPosition(position, kOverlayCoordWorld20, false);
         sk->getPosition3D(position3D, kOverlayCoordWorld20);
         return IsOneOf(position, kPositions) && IsOneOf(position3D, kPositions) &&
                IsOneOf(sk->getDisplayPosition(), kPositions);
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(0, TornReads(c.store, c.read)) << c.name;
}

}  // namespace
}  // namespace veld
