/*
 * Sorts the records of one decoded package into containers that later lookups read by kind.
 * addData picks an ordered bucket through bucketOf, or else the heat map or the animation list,
 * while the item, image, reference and timeline lists are public and filled directly. reset
 * returns the cache to an empty state and leaves it holding a resource manager. CollectGridItems
 * is independent of the cache and flattens groups of drawable items.
 */
#include "smartmap/smart_data_cache.h"

namespace smartmap {

void CZvSmartMapDataCache::reset(const SmartResourceManagerPtr& manager) {
  m_bFeatureCache = false;
  for (SmartBucket* bucket : {&m_default, &m_sceneConfigs, &m_postures, &m_openLayers, &m_texts, &m_filters}) {
    bucket->clear();
  }
  m_heat.clear();
  m_advert = SmartDataItemPtr();
  m_vecItems.clear();
  m_animations.clear();
  m_images.clear();
  m_references.clear();
  m_timelines.clear();
  if (manager) {
    // A given manager is shared as it is, without a reset; only one created here is initialised.
    m_pResourceManager = manager;
  } else {
    m_pResourceManager = vitrel::MakeSmart<CZvSmartMapResourceManager>();
    m_pResourceManager->reset();
  }
}

SmartBucket* CZvSmartMapDataCache::bucketOf(int32_t kind) {
  switch (kind) {
    case kSmartKindSceneConfig:
      return &m_sceneConfigs;
    case kSmartKindPosture:
      return &m_postures;
    case kSmartKindOpenLayer:
      return &m_openLayers;
    case kSmartKindText:
      return &m_texts;
    case kSmartKindFilter:
      return &m_filters;
    default:
      return nullptr;
  }
}

void CZvSmartMapDataCache::addData(int32_t kind, const SmartDataItemPtr& item) {
  if (!item) return;
  if (SmartBucket* bucket = bucketOf(kind)) {
    (*bucket)[item->getOrder()].push_back(item);
    return;
  }
  if (kind == kSmartKindHeatPoint) {
    uint64_t key = 0;
    // The item's own kind is checked because `kind` is only the caller's word and the cast needs a
    // real heat point; other items land under key 0.
    if (item->m_nKind == kSmartKindHeatPoint) key = static_cast<CZvSmartMapHeatPointData*>(item.Get())->m_nHeatStyleKey;
    m_heat[key].push_back(item);
    return;
  }
  if (kind == kSmartKindAnimation) m_animations.push_back(item);
}

const SmartBucket& CZvSmartMapDataCache::getBucket(int32_t kind) const {
  // The const_cast only lets bucketOf be reused; nothing is modified. m_default is never filled,
  // so unknown kinds read as empty.
  SmartBucket* bucket = const_cast<CZvSmartMapDataCache*>(this)->bucketOf(kind);
  return bucket != nullptr ? *bucket : m_default;
}

void CZvSmartMapDataCache::findAnimationsByName(const SmartItemList& list, const std::string& name,
                                                SmartItemList& out) {
  for (const SmartDataItemPtr& item : list) {
    if (!item || item->m_nKind != kSmartKindAnimation) continue;
    const auto* animation = static_cast<const CZvSmartMapAnimationData*>(item.Get());
    for (const std::string& target : animation->getTargets()) {
      if (target == name) {
        out.push_back(item);
        // Stops at the first match, so a target listed twice still adds the animation once.
        break;
      }
    }
  }
}

// Opens one level only: a group inside a group is appended as a group. `out` must be a different
// vector from `items`, since appending can reallocate the storage being walked.
void CollectGridItems(const std::vector<veld::MapDataPtr>& items, std::vector<veld::MapDataPtr>& out) {
  for (const veld::MapDataPtr& item : items) {
    if (!item) continue;
    if (item->GetType() != veld::kMapDataGroup) {
      out.push_back(item);
      continue;
    }
    for (const veld::MapDataPtr& member : static_cast<const veld::GroupData*>(item.Get())->children) {
      if (member) out.push_back(member);
    }
  }
}

}  // namespace smartmap
