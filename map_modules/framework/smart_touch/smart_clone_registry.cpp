/*
 * Copies a placemark's card into a clone object and indexes the clones by item id, so that a
 * touched component leads back to its clone. The constructor makes the copy, addClone files it
 * under the copy's id and notes the source's id, and findClone searches by both. The registry
 * holds clones by shared pointer and a registered clone points back through m_registry, so both
 * sides change together: addClone sets the link, removeClone and clear cut it.
 */
#include "map_modules/framework/smart_touch/smart_clone_registry.h"

#include "map_base/core/keys/base36.h"

namespace smartmap {

namespace {

int64_t ItemId(const veld::MapComponent* component, int64_t none) {
  const veld::MapData* item = component != nullptr ? component->getData() : nullptr;
  // The 32-bit id is read as signed before it is widened, so 0xFFFFFFFE becomes -2, not
  // 4294967294. Stored and looked-up keys must both pass through here to match.
  return item != nullptr ? static_cast<int64_t>(static_cast<int32_t>(item->getObjectId())) : none;
}

bool IsStandardCard(const veld::MapComponent* component) {
  return component != nullptr && component->getKind() == veld::kComponentKindStandardCard;
}

// The card's own label key of an item without a style key.
uint64_t RankKey(float rank) {
  const float scaled = rank * kCloneRankKeyScale;
  // The unsigned subtraction wraps modulo 2^64: rank 2 scales to 2000000 and ends as
  // 0xE600000000000000 + 2000000.
  return static_cast<uint64_t>(scaled) - kCloneRankKeyOffset;
}

}  // namespace

void CopySmartPoi(veld::MapPoi& to, const veld::MapPoi& from) {
  if (&to == &from) return;
  to = from;
}

CZvSmartMapCloneObject::CZvSmartMapCloneObject(std::shared_ptr<veld::MapComponent> source, SmartCloneHost* host)
    : m_source(std::move(source)), m_host(host) {
  auto* card = dynamic_cast<SmartCloneableCard*>(m_source.get());
  if (card == nullptr) return;
  m_clone = card->copyCard();
  veld::MapData* item = m_clone ? m_clone->getData() : nullptr;
  if (item == nullptr) {
    // A copy without a data item is dropped, so hasCloneComponent() answers false and addClone
    // refuses the object.
    m_clone.reset();
    return;
  }
  item->placemarkId += kCloneIdSuffix;
  if (SmartCloneableCard* copy = cloneCard()) {
    copy->setLabelPlacemark(item->placemarkId, maco::DecodeBase36(item->placemarkId.c_str()));
  }
}

CZvSmartMapCloneObject::~CZvSmartMapCloneObject() = default;

SmartCloneableCard* CZvSmartMapCloneObject::cloneCard() const {
  return dynamic_cast<SmartCloneableCard*>(m_clone.get());
}

int64_t CZvSmartMapCloneObject::getCloneItemId() const { return m_clone ? ItemId(m_clone.get(), -1) : -1; }

int64_t CZvSmartMapCloneObject::getSourceItemId() const { return ItemId(m_source.get(), 0); }

void CZvSmartMapCloneObject::detach() {
  if (m_registry == nullptr) return;
  CZvSmartMapCloneRegistry* registry = m_registry;
  registry->removeClone(getCloneItemId());
  m_registry = nullptr;
}

void CZvSmartMapCloneObject::setSelected(bool selected) {
  if (selected == m_selected) return;
  // The flag is kept even when the checks below return early, so selected() reports the last
  // request, not a finished label change.
  m_selected = selected;
  if (!IsStandardCard(m_clone.get())) return;
  veld::MapData* item = m_clone->getData();
  SmartCloneableCard* card = cloneCard();
  if (item == nullptr || card == nullptr) return;
  if (selected) {
    item->rank += 1.0f;
    uint64_t key = 0;
    // With style key 41 and rank 2 the item moves to 42 and 3 and the label key is 42. With style
    // key 0 only the rank moves, and the key is computed from rank 3.
    if (item->styleKey != 0) {
      item->styleKey = static_cast<int64_t>(static_cast<uint64_t>(item->styleKey) + 1u);
      key = static_cast<uint64_t>(item->styleKey);
    }
    if (key == 0) key = RankKey(item->rank);
    m_labelKey = key;
    card->setLabelKey(key);
    card->applyDisplayState(kCloneRaisedState);
  } else {
    item->styleKey = static_cast<int64_t>(static_cast<uint64_t>(item->styleKey) - 1u);
    item->rank -= 1.0f;
    const veld::MapData* source = m_source ? m_source->getData() : nullptr;
    // The clone takes the state its source has now, not the one it had when it was raised; state 0
    // serves when the source has no data.
    card->applyDisplayState(source != nullptr ? source->styleState : 0);
  }
  if (m_host != nullptr) m_host->refreshLabels();
}

void CZvSmartMapCloneObject::updatePoi(const veld::MapPoi* poi) {
  if (!m_poi || poi == nullptr) return;
  CopySmartPoi(*m_poi, *poi);
}

void CZvSmartMapCloneObject::setPoi(const veld::MapPoi& poi) {
  // A later call overwrites the record in place, so a pointer obtained from poi() stays valid.
  if (!m_poi) m_poi = std::make_unique<veld::MapPoi>();
  CopySmartPoi(*m_poi, poi);
}

CZvSmartMapCloneRegistry::CZvSmartMapCloneRegistry() { m_clones.max_load_factor(1.0f); }

CZvSmartMapCloneRegistry::~CZvSmartMapCloneRegistry() { clear(); }

void CZvSmartMapCloneRegistry::addClone(const SmartCloneObjectPtr& clone) {
  if (!clone || !clone->hasCloneComponent()) return;
  const int64_t id = clone->getCloneItemId();
  auto it = m_clones.find(id);
  if (it != m_clones.end()) {
    // Keep the earlier object alive while it leaves.
    SmartCloneObjectPtr earlier = it->second;
    if (earlier) earlier->detach();
    // detach() has normally erased the entry through removeClone, which leaves the iterator
    // invalid, so the erase goes by id. It also clears an entry that holds a null pointer.
    m_clones.erase(id);
  }
  m_clones[id] = clone;
  m_sources.insert(clone->getSourceItemId());
  clone->m_registry = this;
}

void CZvSmartMapCloneRegistry::removeClone(int64_t cloneItemId) {
  auto it = m_clones.find(cloneItemId);
  if (it == m_clones.end()) return;
  // This copy keeps the object alive past the erase, because its link and source id are still
  // needed below.
  SmartCloneObjectPtr clone = it->second;
  m_clones.erase(it);
  if (!clone) return;
  clone->m_registry = nullptr;
  const int64_t source = clone->getSourceItemId();
  // The source stays known while another registered clone was made from it.
  bool shared = false;
  for (const auto& entry : m_clones) shared = shared || (entry.second && entry.second->getSourceItemId() == source);
  if (!shared) m_sources.erase(source);
}

bool CZvSmartMapCloneRegistry::containsComponent(const veld::MapComponent* component) const {
  const int64_t id = ItemId(component, 0);
  if (component == nullptr || component->getData() == nullptr) return false;
  if (m_sources.count(id) != 0) return true;
  auto it = m_clones.find(id);
  return it != m_clones.end() && it->second;
}

SmartCloneObjectPtr CZvSmartMapCloneRegistry::findClone(const veld::MapComponent* component) const {
  if (component == nullptr || component->getData() == nullptr) return nullptr;
  const int64_t id = ItemId(component, 0);
  // A source id is not a key of m_clones, so its clone is found by a linear scan. Should two
  // clones share a source, the map's unspecified order decides which one is returned.
  if (m_sources.count(id) != 0) {
    for (const auto& entry : m_clones) {
      if (entry.second && entry.second->getSourceItemId() == id) return entry.second;
    }
  }
  auto it = m_clones.find(id);
  return it != m_clones.end() ? it->second : nullptr;
}

void CZvSmartMapCloneRegistry::collectCloneComponents(std::vector<std::shared_ptr<veld::MapComponent>>& out) const {
  for (const auto& entry : m_clones) {
    if (entry.second && IsStandardCard(entry.second->cloneComponent().get())) {
      out.push_back(entry.second->cloneComponent());
    }
  }
}

void CZvSmartMapCloneRegistry::clear() {
  for (auto& entry : m_clones) {
    // Clone objects may outlive the registry in a caller's hands; without this their detach()
    // would call into a destroyed registry.
    if (entry.second) entry.second->m_registry = nullptr;
  }
  m_clones.clear();
  m_sources.clear();
}

}  // namespace smartmap
