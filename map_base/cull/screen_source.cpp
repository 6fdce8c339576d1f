#include "map_base/cull/screen_source.h"

#include <string.h>

#include <algorithm>

#include "map_base/cull/cull_collector.h"
#include "map_base/grid/grid_key.h"
#include "map_base/grid/map_data_source_type.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"

namespace maco {

namespace {
// State values 8-11: the view quadrilateral of each family of data types.
constexpr int32_t kViewQuadStateFirst = 8;
constexpr uint32_t kViewQuadBytes = sizeof(ScreenSource::ViewQuad);
constexpr int32_t kQuadCorners = 4;
static_assert(kViewQuadBytes == 64, "four points of two doubles");

// Data types without a name in MapDataSourceType yet.
constexpr uint32_t kMapDataType42 = 42;
constexpr uint32_t kMapDataType43 = 43;
constexpr uint32_t kMapDataType48 = 48;
constexpr uint32_t kMapDataType49 = 49;
constexpr uint32_t kMapDataType50 = 50;
constexpr uint32_t kMapDataType51 = 51;

// Placeholder: the family of a data type as the view covering defines it,
// repeated here until the covering's own look-up exists in this library.
int32_t ViewQuadStateId(uint32_t data_type) {
  switch (data_type) {
    case kMapDataPoi:
    case kMapDataSmartMap:
      return kViewQuadStateFirst + 1;
    case kMapDataType6:
    case kMapDataBuilding:
    case kMapDataBuilding2:
    case kMapDataIndoorParking:
    case kMapDataIndoorParking2:
    case kMapDataSeniorIndoor:
    case kMapDataSeniorIndoor2:
    case kMapDataType42:
    case kMapDataType43:
    case kMapDataType50:
    case kMapDataType51:
      return kViewQuadStateFirst + 2;
    case kMapDataType48:
    case kMapDataType49:
      return kViewQuadStateFirst + 3;
    default:
      return kViewQuadStateFirst;
  }
}

// Holds a read or write lock for a scope; nothing for a null lock.
class RWGuard {
 public:
  RWGuard(qtk::RWLock* lock, bool write) : lock_(lock) {
    if (lock_ == nullptr) return;
    if (write) {
      qtk::RWLockWriteLock(lock_);
    } else {
      qtk::RWLockReadLock(lock_);
    }
  }
  ~RWGuard() {
    if (lock_) qtk::RWLockUnlock(lock_);
  }
  RWGuard(const RWGuard&) = delete;
  RWGuard& operator=(const RWGuard&) = delete;

 private:
  qtk::RWLock* lock_;
};

struct Point {
  double x;
  double y;
};

// Cross product of (b - a) and (c - a).
double Cross(const Point& a, const Point& b, const Point& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool OnSegment(const Point& a, const Point& b, const Point& p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Closed segments ab and cd meet.
bool SegmentsMeet(const Point& a, const Point& b, const Point& c, const Point& d) {
  const double d1 = Cross(c, d, a);
  const double d2 = Cross(c, d, b);
  const double d3 = Cross(a, b, c);
  const double d4 = Cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  return (d1 == 0 && OnSegment(c, d, a)) || (d2 == 0 && OnSegment(c, d, b)) || (d3 == 0 && OnSegment(a, b, c)) ||
         (d4 == 0 && OnSegment(a, b, d));
}

// Even-odd test of a point against a polygon.
bool PointInPolygon(const Point* poly, int32_t count, const Point& p) {
  bool inside = false;
  for (int32_t i = 0, j = count - 1; i < count; j = i++) {
    if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
        p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x) {
      inside = !inside;
    }
  }
  return inside;
}

// Whether the rectangle [x0, x1] x [y0, y1] and the quadrilateral meet:
// bounding-rectangle rejection first, then a corner of either inside the
// other or two edges crossing.
bool QuadMeetsRect(const ScreenSource::ViewQuad& quad, double x0, double y0, double x1, double y1) {
  Point poly[kQuadCorners];
  double min_x = quad.points[0], max_x = quad.points[0];
  double min_y = quad.points[1], max_y = quad.points[1];
  for (int32_t i = 0; i < kQuadCorners; ++i) {
    poly[i] = Point{quad.points[2 * i], quad.points[2 * i + 1]};
    min_x = std::min(min_x, poly[i].x);
    max_x = std::max(max_x, poly[i].x);
    min_y = std::min(min_y, poly[i].y);
    max_y = std::max(max_y, poly[i].y);
  }
  if (max_x < x0 || min_x > x1 || max_y < y0 || min_y > y1) return false;
  // A quadrilateral without area (none copied yet) shows nothing.
  double twice_area = 0;
  for (int32_t i = 0; i < kQuadCorners; ++i) twice_area += Cross(poly[0], poly[i], poly[(i + 1) % kQuadCorners]);
  if (twice_area == 0) return false;
  for (const Point& p : poly) {
    if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) return true;
  }
  const Point rect[kQuadCorners] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (const Point& corner : rect) {
    if (PointInPolygon(poly, kQuadCorners, corner)) return true;
  }
  for (int32_t i = 0; i < kQuadCorners; ++i) {
    const Point& a = poly[i];
    const Point& b = poly[(i + 1) % kQuadCorners];
    for (int32_t j = 0; j < kQuadCorners; ++j) {
      if (SegmentsMeet(a, b, rect[j], rect[(j + 1) % kQuadCorners])) return true;
    }
  }
  return false;
}
}  // namespace

ScreenSource::ScreenSource() = default;

ScreenSource::~ScreenSource() {
  if (lock_) qtk::RWLockDestroy(lock_.get());
}

bool ScreenSource::Initialize(vitrel::Scene* scene) {
  SetScene(scene);
  if (!lock_) {
    lock_ = std::make_unique<qtk::RWLock>();
    qtk::RWLockInit(lock_.get());
  }
  return true;
}

bool ScreenSource::Update(vitrel::VisitorParameter* param) {
  vitrel::Framework* framework = GetFramework();
  if (framework == nullptr && param != nullptr) framework = param->GetFramework();
  vitrel::StateMachine* states = framework ? framework->GetStateMachine() : nullptr;
  if (states == nullptr || !states->GetBool(vitrel::kBoolStateLogicProducedFrame)) return false;

  CullCollector collector;
  if (param != nullptr) {
    param->SetSlotA(&keys_);
    param->SetSlotC(&collector);
    param->SetSlotD(0);
    param->SetSlotF(static_cast<TileSource*>(this));
    if (vitrel::Visitor* filter = GetFilter()) filter->Visit(param);
    // The collector dies with this call.
    param->SetSlotC(nullptr);
  }

  // A value that is not exactly one quadrilateral leaves no view behind.
  ViewQuad copies[kViewQuadCount] = {};
  for (int32_t i = 0; i < kViewQuadCount; ++i) {
    const vitrel::Value& value = states->GetValue(kViewQuadStateFirst + i);
    const void* data = value.Data();
    if (value.GetSize() == kViewQuadBytes && data != nullptr) memcpy(&copies[i], data, kViewQuadBytes);
  }
  RWGuard guard(lock_.get(), true);
  memcpy(quads_, copies, sizeof quads_);
  return true;
}

bool ScreenSource::IsKeyInView(uint64_t key, uint32_t data_type) {
  vitrel::Framework* framework = GetFramework();
  vitrel::StateMachine* states = framework ? framework->GetStateMachine() : nullptr;
  if (states != nullptr && states->GetBool(vitrel::kBoolStateGlobe)) return true;
  GridRect bounds;
  if (!GetGridKeyBounds(bounds, key, false)) return false;
  const ViewQuad quad = GetViewQuad(ViewQuadStateId(data_type) - kViewQuadStateFirst);
  return QuadMeetsRect(quad, bounds.left, bounds.top, bounds.right, bounds.bottom);
}

ScreenSource::ViewQuad ScreenSource::GetViewQuad(int32_t index) const {
  ViewQuad copy = {};
  if (index < 0 || index >= kViewQuadCount) return copy;
  RWGuard guard(lock_.get(), false);
  copy = quads_[index];
  return copy;
}

}  // namespace maco
