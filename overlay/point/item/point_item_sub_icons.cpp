#include "overlay/point/item/point_item_sub_icons.h"

#include <math.h>

#include "overlay/point/item/map_point_overlay_item.h"

namespace veld {

namespace {

constexpr double kSubIconEps = 1e-8;

bool NearSubIconValue(double a, double b) { return fabs(a - b) <= kSubIconEps; }

}  // namespace

#define SUB_ICONS_LOCKED() MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__)
#define SUB_ICONS_LOCKED_READ() \
  MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__, MapBaseOverlayItem::ItemLock::kRead)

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

PointItemSubIcons::PointItemSubIcons(const MapBaseOverlayItem& item) : m_item(item) {}

bool PointItemSubIcons::addSubIcon(const PointSubIcon& subIcon) {
  SUB_ICONS_LOCKED();
  for (const PointSubIcon& s : m_icons) {
    if (s.sameAs(subIcon)) return false;
  }
  m_icons.push_back(subIcon);
  return true;
}

void PointItemSubIcons::clearSubIcons() {
  SUB_ICONS_LOCKED();
  m_icons.clear();
}

int32_t PointItemSubIcons::getSubIconCount() const {
  SUB_ICONS_LOCKED_READ();
  return static_cast<int32_t>(m_icons.size());
}

const PointSubIcon* PointItemSubIcons::getSubIconAt(int32_t index) const {
  SUB_ICONS_LOCKED_READ();
  if (index < 0 || static_cast<size_t>(index) >= m_icons.size()) return nullptr;
  return &m_icons[static_cast<size_t>(index)];
}

PointSubIcon* PointItemSubIcons::findSubIcon(int32_t id) {
  SUB_ICONS_LOCKED();
  for (PointSubIcon& s : m_icons) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

int32_t PointItemSubIcons::hitTestSubIcons(double x, double y) const {
  for (size_t i = m_icons.size(); i-- > 0;) {
    const PointSubIcon& s = m_icons[i];
    if (!s.visible || !s.hitTestable || NearSubIconValue(static_cast<float>(s.alpha), 0.0)) continue;
    if (IsPointInPolygon(s.corners, 4, x, y)) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace veld
