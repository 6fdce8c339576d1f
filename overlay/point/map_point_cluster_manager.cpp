/*
 * Turns the current zoom and frame time into visibility changes and offset moves for a group of
 * point items and their result item. setClusterGroup supplies the items first; after that
 * processClustering does the per-frame work. It steps the running animations, and once none is
 * left it searches the neighbours anew, compares the found guids with the previous cluster and
 * starts animations for the difference. The id list of the last decision and the remembered item
 * positions carry the state from one pass to the next. Both id lists must stay sorted, because the
 * comparison walks them side by side.
 */
#include "overlay/point/map_point_cluster_manager.h"

#include <math.h>

#include <algorithm>
#include <iterator>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"

namespace veld {

namespace {

constexpr char kClusterTag[] = "overlay.style.point";

bool Finite(const ClusterPosition& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The sum is formed in double and rounded to float only at the end, so the comparison with the
// float threshold is made in single precision. z counts here although the grid sorts by x and y
// alone; a height difference can only lengthen a distance, so the grid misses no pair through it.
float Distance(const ClusterPosition& a, const ClusterPosition& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return static_cast<float>(sqrt(dx * dx + dy * dy + dz * dz));
}

void SetVisible(const MapOverlayItemWrap& item, bool visible) {
  if (item) item->getImpl()->setItemVisible(visible);
}

}  // namespace

// The offset is included, so during an animation this is the place in flight, not the item's own
// place. An empty handle gives the origin.
ClusterPosition ClusterItemPosition(const MapOverlayItemWrap& item) {
  ClusterPosition out;
  if (!item) return out;
  Coord3D<double> p;
  item->getImpl()->getPosition(p, kOverlayCoordWorld20, true);
  out.x = p.x;
  out.y = p.y;
  out.z = p.z;
  return out;
}

// The new offset is the present offset plus the vector; the base position is left alone. With a
// base x of 100, an offset of 3 and dx 5, the offset becomes 8 and the item stands at 108.
void ClusterMoveItemBy(const MapOverlayItemWrap& item, double dx, double dy, double dz) {
  if (!item) return;
  MapBaseOverlayItem* impl = item->getImpl();
  Coord3D<double> base, withOffset;
  impl->getPosition(base, kOverlayCoordWorld20, false);
  impl->getPosition(withOffset, kOverlayCoordWorld20, true);
  impl->setPositionHook({withOffset.x - base.x + dx, withOffset.y - base.y + dy, withOffset.z - base.z + dz},
                        kOverlayCoordWorld20);
}

MapPointClusterManager::MapPointClusterManager() {
  m_itemsById.max_load_factor(1.0f);
  m_positions.max_load_factor(1.0f);
}

MapPointClusterManager::~MapPointClusterManager() { clear(); }

size_t MapPointClusterManager::getAnimationCount() const {
  return m_animations[0].size() + m_animations[1].size() + m_animations[2].size();
}

void MapPointClusterManager::setClusterGroup(const ClusterGroupConfig& config, std::vector<MapOverlayItemWrap>& items,
                                             MapOverlayItemWrap resultItem) {
  m_config = config;
  m_resultItem = resultItem;
  m_itemsById.clear();
  m_positions.clear();
  for (const MapOverlayItemWrap& item : items) {
    if (!item) continue;
    const int32_t guid = item->getImpl()->getGuid();
    m_itemsById[guid] = item;
    // Recorded here for hidden items too: processClustering refreshes the positions of visible
    // items only.
    m_positions[guid] = ClusterItemPosition(item);
  }
  VELD_LOGI(kClusterTag, "[this=%p]Set cluster group: total=%zd, minDistance=%d, this=%p", static_cast<void*>(this),
            items.size(), m_config.minDistance, static_cast<void*>(this));
}

// With no items left, processClustering returns at once until setClusterGroup is called again.
void MapPointClusterManager::clear() {
  VELD_LOGI(kClusterTag, "[this=%p]Clear Cluster: %zd items, this=%p", static_cast<void*>(this), m_itemsById.size(),
            static_cast<void*>(this));
  m_itemsById.clear();
  m_clusteredIds.clear();
  discardAnimations();
  m_config = ClusterGroupConfig();
}

// Nothing is moved to its target: items keep the offset and visibility their last step gave them.
void MapPointClusterManager::discardAnimations() {
  for (auto& list : m_animations) list.clear();
}

float MapPointClusterManager::Threshold(const ClusterGroupConfig& config, float zoom) {
  // The threshold doubles with each zoom level below maxZoom. With minDistance 50 and maxZoom 20
  // the base is 210.95, which gives 42.19 at zoom 20 and 168.76 at zoom 18.
  const float base = kClusterThresholdFactor * static_cast<float>(config.minDistance);
  return static_cast<float>(pow(2.0, static_cast<double>(config.maxZoom) - zoom) * static_cast<double>(base) /
                            kClusterThresholdDivisor);
}

// Separate groups of neighbours end up in the one list: x values 0, 40, 500 and 540 at a threshold
// of 42.19 give all four guids, although the two pairs are far apart.
void MapPointClusterManager::computeCluster(const std::unordered_map<int32_t, ClusterPosition>& positions,
                                            float threshold, std::vector<int32_t>& out) {
  out.clear();
  // Written as a negation so that a NaN threshold is refused along with a negative one.
  if (positions.size() < 2 || !(threshold >= 0.0f)) return;
  // Cells at least the threshold wide: a pair within it lies in the same
  // or a neighbouring cell on both axes.
  double cell = static_cast<double>(threshold) * (1.0 + kClusterCellMargin);
  // A threshold of 0 still matches items at the very same place; they share a cell of any width,
  // so 1 serves and the division below stays defined.
  if (!(cell > 0.0) || !std::isfinite(cell)) cell = 1.0;
  m_grid.clear();
  for (const auto& entry : positions) {
    const ClusterPosition& p = entry.second;
    // A position that is not finite is within no distance of another.
    if (!Finite(p)) continue;
    const double fx = floor(p.x / cell), fy = floor(p.y / cell);
    // Tested while still double, because converting a value outside the range of int64_t is
    // undefined. Points this far out are left out of the search.
    if (!(fabs(fx) < 9e18) || !(fabs(fy) < 9e18)) continue;
    m_grid.push_back({static_cast<int64_t>(fx), static_cast<int64_t>(fy), entry.first, p});
  }
  auto byCell = [](const GridEntry& a, const GridEntry& b) {
    return a.cx != b.cx ? a.cx < b.cx : (a.cy != b.cy ? a.cy < b.cy : a.guid < b.guid);
  };
  std::sort(m_grid.begin(), m_grid.end(), byCell);
  // The three neighbouring cells of column cx + dx (rows cy - 1 to cy + 1)
  // lie together in the sorted grid, and their first entry only moves on as
  // the points go by in order: one cursor per column walks forward instead
  // of a search per cell.
  const auto first = m_grid.begin();
  const auto last = m_grid.end();
  // The cursors are not reset between points, which holds only because the points are visited in
  // sorted order. For a point in cell (4, 7) they stand at row 6 of columns 3, 4 and 5; for a
  // following one in (4, 9) they move on to row 8.
  decltype(m_grid.begin()) columns[3] = {first, first, first};
  for (const GridEntry& a : m_grid) {
    for (int64_t dx = -1; dx <= 1; ++dx) {
      // (Cell numbers stay below 9e18: one more or less does not wrap.)
      const int64_t cx = a.cx + dx;
      const int64_t fromY = a.cy - 1;
      const int64_t toY = a.cy + 1;
      auto& cursor = columns[dx + 1];
      while (cursor != last && (cursor->cx < cx || (cursor->cx == cx && cursor->cy < fromY))) ++cursor;
      // Walks a copy: the next point may need the same entries again, so the cursor itself must
      // stay at the first of them.
      for (auto it = cursor; it != last && it->cx == cx && it->cy <= toY; ++it) {
        // Each unordered pair once: from its smaller guid.
        if (it->guid <= a.guid) continue;
        if (Distance(a.p, it->p) <= threshold) {
          out.push_back(a.guid);
          out.push_back(it->guid);
        }
      }
    }
  }
  // A guid is added once for each pair it is part of, so repeats are normal here.
  // processClustering needs the ascending order for its set differences.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Averages the remembered positions, not the live ones, since gathered members have been moved
// onto the result item. If none counts, the first member of the previous cluster gives the place,
// so this must run before m_clusteredIds is replaced.
ClusterPosition MapPointClusterManager::centreOf(const std::vector<int32_t>& cluster) const {
  ClusterPosition sum;
  size_t n = 0;
  for (int32_t guid : cluster) {
    if (m_itemsById.count(guid) == 0) continue;
    auto it = m_positions.find(guid);
    if (it == m_positions.end()) continue;
    sum.x += it->second.x;
    sum.y += it->second.y;
    sum.z += it->second.z;
    ++n;
  }
  if (n > 0) return {sum.x / n, sum.y / n, sum.z / n};
  if (!m_clusteredIds.empty()) {
    auto it = m_itemsById.find(m_clusteredIds.front());
    if (it != m_itemsById.end()) return ClusterItemPosition(it->second);
  }
  return ClusterPosition();
}

void MapPointClusterManager::startAnimation(int32_t kind, const std::vector<MapOverlayItemWrap>& items,
                                            const std::vector<ClusterPath>& paths) {
  ClusterAnimation animation;
  animation.kind = kind;
  // Taken at the start, so a later setAnimationDuration does not change a running animation.
  animation.duration = m_animationDuration;
  animation.resultItem = m_resultItem;
  // Handles must not be empty here; the callers take them from m_itemsById, which setClusterGroup
  // fills with non-empty ones.
  for (const MapOverlayItemWrap& item : items) animation.items[item->getImpl()->getGuid()] = item;
  for (const ClusterPath& path : paths) animation.paths[path.guid] = path;
  m_animations[kind].push_back(std::move(animation));
}

bool MapPointClusterManager::stepAnimation(ClusterAnimation& a, uint64_t t) {
  if (a.finished || a.paths.empty()) return a.finished;
  // A start time of 0 means not yet started. The first step only stamps the time and sets the
  // visibility; movement begins with the next one.
  if (a.startTime == 0) {
    a.startTime = t;
    for (auto& entry : a.items) SetVisible(entry.second, true);
    SetVisible(a.resultItem, a.kind == kClusterAnimationMoveResult);
    return false;
  }
  // The subtraction is unsigned, so a frame time before the start would wrap to a huge value; it
  // counts as 0 instead.
  const float elapsed = t > a.startTime ? static_cast<float>(t - a.startTime) : 0.0f;
  // 75 ms into 300 ms gives 0.25, so a path from x 100 to 500 stands at 200. A duration of 0 or
  // less finishes on the first step after the start.
  float p = a.duration > 0 ? elapsed / static_cast<float>(a.duration) : 1.0f;
  if (p > 1.0f) p = 1.0f;
  const int32_t resultGuid = a.resultItem ? a.resultItem->getImpl()->getGuid() : INT32_MIN;
  for (const auto& entry : a.paths) {
    const ClusterPath& path = entry.second;
    MapOverlayItemWrap item;
    // The result item is not among the animation's items, so its own path is recognised by guid.
    if (a.resultItem && path.guid == resultGuid) {
      item = a.resultItem;
    } else {
      auto it = a.items.find(path.guid);
      if (it != a.items.end()) item = it->second;
    }
    if (!item) continue;
    // The last step uses the end point itself, so no interpolation rounding remains.
    ClusterPosition target = path.to;
    if (p < 1.0f) {
      target.x = path.from.x + (path.to.x - path.from.x) * p;
      target.y = path.from.y + (path.to.y - path.from.y) * p;
      target.z = path.from.z + (path.to.z - path.from.z) * p;
    }
    // Each step moves by what is still missing to an absolute target, so rounding errors of
    // earlier steps do not add up.
    const ClusterPosition now = ClusterItemPosition(item);
    ClusterMoveItemBy(item, target.x - now.x, target.y - now.y, target.z - now.z);
  }
  if (p >= 1.0f) {
    a.finished = true;
    // Members are hidden only on arrival, when the result item takes their place.
    if (a.kind == kClusterAnimationGather) {
      for (auto& entry : a.items) SetVisible(entry.second, false);
      SetVisible(a.resultItem, true);
    } else if (a.kind == kClusterAnimationDisperse) {
      for (auto& entry : a.items) SetVisible(entry.second, true);
      SetVisible(a.resultItem, false);
    } else {
      SetVisible(a.resultItem, true);
    }
  }
  return a.finished;
}

void MapPointClusterManager::stepAnimations(uint64_t frameTime) {
  // The order of the kinds matters: gather and disperse hide the result item when they start, and
  // disperse again when it ends. A move started in the same pass is stepped after them and shows
  // it again, so it stays visible while it glides.
  for (auto& list : m_animations) {
    for (size_t i = 0; i < list.size();) {
      if (stepAnimation(list[i], frameTime)) {
        // The next animation slides into this index, so i stays.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
}

void MapPointClusterManager::processClustering(float zoom, uint64_t frameTime) {
  if (m_itemsById.empty()) return;
  // Both ends belong to the range: with maxZoom 20, zoom 20.0 still clusters and 20.5 does not.
  if (zoom < static_cast<float>(m_config.minZoom) || zoom > static_cast<float>(m_config.maxZoom)) {
    // The exit runs once; later frames outside the range leave the items' visibility alone.
    if (m_lastZoom == kClusterNotClustering) return;
    VELD_LOGI(kClusterTag, "[this=%p]Exit cluster zoom range: currentZoom=%f, range=[%d, %d], this=%p",
              static_cast<void*>(this), zoom, m_config.minZoom, m_config.maxZoom, static_cast<void*>(this));
    SetVisible(m_resultItem, false);
    for (auto& entry : m_itemsById) SetVisible(entry.second, true);
    discardAnimations();
    // The members are all shown again: forget the cluster, so that coming
    // back into the range gathers them anew instead of leaving them shown
    // with the result item hidden.
    m_clusteredIds.clear();
    m_lastZoom = kClusterNotClustering;
    return;
  }
  stepAnimations(frameTime);
  // Membership waits until the animations are done, because items in flight are visible and their
  // passing places would be recorded as their own below.
  if (getAnimationCount() > 0) return;
  // Taken once while the result item rests; members that leave later start from here. The flag is
  // cleared whenever the result item is sent elsewhere.
  if (m_resultItem && !m_clusteredIds.empty() && !m_resultPositionSaved) {
    m_savedResultPosition = ClusterItemPosition(m_resultItem);
    m_resultPositionSaved = true;
    VELD_LOGI(kClusterTag, "[this=%p]Save cluster result position: x=%.2f, y=%.2f, this=%p", static_cast<void*>(this),
              m_savedResultPosition.x, m_savedResultPosition.y, static_cast<void*>(this));
  }
  for (auto& entry : m_itemsById) {
    // Hidden members sit at the cluster centre. Their last visible position is kept, so that they
    // are still judged by their own place and can return to it.
    if (entry.second && entry.second->getImpl()->isItemVisible())
      m_positions[entry.first] = ClusterItemPosition(entry.second);
  }
  if (m_itemsById.size() >= 2) {
    computeCluster(m_positions, Threshold(m_config, zoom), m_newCluster);
  } else {
    // The list is reused between passes, so the previous result must be removed explicitly.
    m_newCluster.clear();
  }
  if (!m_resultItem) {
    VELD_LOGI(kClusterTag, "[this=%p]Result item not found, this=%p", static_cast<void*>(this),
              static_cast<void*>(this));
    return;
  }
  std::vector<int32_t> added, dispersed;
  // With an old cluster of 1, 2, 3 and a new one of 2, 3, 4, added becomes 4 and dispersed becomes
  // 1.
  std::set_difference(m_newCluster.begin(), m_newCluster.end(), m_clusteredIds.begin(), m_clusteredIds.end(),
                      std::back_inserter(added));
  std::set_difference(m_clusteredIds.begin(), m_clusteredIds.end(), m_newCluster.begin(), m_newCluster.end(),
                      std::back_inserter(dispersed));
  const ClusterPosition centre = centreOf(m_newCluster);
  const int32_t resultGuid = m_resultItem->getImpl()->getGuid();
  const bool resultVisible = m_resultItem->getImpl()->isItemVisible();

  if (added.empty() && dispersed.empty()) {
    m_lastZoom = static_cast<int32_t>(zoom);
    if (resultVisible) {
      const ClusterPosition at = ClusterItemPosition(m_resultItem);
      // Compared in single precision: floats above 134217728 are 16 apart, so a shift of a few
      // units there may not count as a move. A change in z alone does not trigger one.
      if (fabs(static_cast<float>(at.x) - static_cast<float>(centre.x)) > kClusterCentreEpsilon ||
          fabs(static_cast<float>(at.y) - static_cast<float>(centre.y)) > kClusterCentreEpsilon) {
        ClusterMoveItemBy(m_resultItem, centre.x - at.x, centre.y - at.y, centre.z - at.z);
        m_resultPositionSaved = false;
      }
      for (int32_t guid : m_clusteredIds) {
        auto it = m_itemsById.find(guid);
        if (it != m_itemsById.end()) SetVisible(it->second, false);
      }
    }
    return;
  }

  if (!added.empty()) {
    std::vector<MapOverlayItemWrap> items;
    for (int32_t guid : added) {
      auto it = m_itemsById.find(guid);
      if (it != m_itemsById.end()) items.push_back(it->second);
    }
    const ClusterPosition from = ClusterItemPosition(m_resultItem);
    // A visible result item glides to the new centre; a hidden one is placed there directly and
    // appears when the gathering ends.
    if (resultVisible) {
      startAnimation(kClusterAnimationMoveResult, {}, {{resultGuid, from, centre}});
    } else {
      ClusterMoveItemBy(m_resultItem, centre.x - from.x, centre.y - from.y, centre.z - from.z);
    }
    if (!items.empty()) {
      std::vector<ClusterPath> paths;
      for (const MapOverlayItemWrap& item : items)
        paths.push_back({item->getImpl()->getGuid(), ClusterItemPosition(item), centre});
      startAnimation(kClusterAnimationGather, items, paths);
    }
    m_resultPositionSaved = false;
    VELD_LOGI(kClusterTag, "[this=%p]Start clustering: %zd items, this=%p", static_cast<void*>(this), items.size(),
              static_cast<void*>(this));
  }
  if (!dispersed.empty()) {
    std::vector<MapOverlayItemWrap> items;
    for (int32_t guid : dispersed) {
      auto it = m_itemsById.find(guid);
      if (it != m_itemsById.end()) items.push_back(it->second);
    }
    if (!items.empty()) {
      // If items also joined in this pass, the flag was cleared above and the present position of
      // the result item is used.
      const ClusterPosition start = m_resultPositionSaved ? m_savedResultPosition : ClusterItemPosition(m_resultItem);
      std::vector<ClusterPath> paths;
      for (const MapOverlayItemWrap& item : items) {
        const int32_t guid = item->getImpl()->getGuid();
        auto p = m_positions.find(guid);
        // The target is the remembered position, not the live one, which for a gathered member is
        // the centre.
        if (p != m_positions.end()) paths.push_back({guid, start, p->second});
      }
      startAnimation(kClusterAnimationDisperse, items, paths);
    }
    // When the cluster dissolves entirely there is no new centre to glide to, and the end of the
    // dispersal leaves the result item hidden.
    if (!m_newCluster.empty())
      startAnimation(kClusterAnimationMoveResult, {}, {{resultGuid, ClusterItemPosition(m_resultItem), centre}});
    m_resultPositionSaved = false;
    VELD_LOGI(kClusterTag, "[this=%p]Start dispersing: %zd items, this=%p", static_cast<void*>(this), items.size(),
              static_cast<void*>(this));
  }
  // Replaced as the animations start, not when they end, so the next comparison is already made
  // against the new membership.
  m_clusteredIds = m_newCluster;
  m_lastZoom = static_cast<int32_t>(zoom);
}

}  // namespace veld
