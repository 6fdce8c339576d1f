/*
 * Keeps one owner's attributes in a map of raw pointers, where each entry holds one reference that
 * the set releases by hand. Lookups lock for reading and changes for writing. Find and
 * FindOrCreate hand out retained references, so an attribute obtained here outlives its removal
 * from the set. The lock covers the map, not the values inside an attribute.
 */
#include "map_modules/components/animation_attribute.h"

namespace veld {

namespace {

// Read or write section of the set's lock for one scope.
class AnimAttrSetScopedLock {
 public:
  AnimAttrSetScopedLock(qtk::RWLock* lock, bool write) : m_lock(lock) {
    if (write) {
      qtk::RWLockWriteLock(m_lock);
    } else {
      qtk::RWLockReadLock(m_lock);
    }
  }
  ~AnimAttrSetScopedLock() { qtk::RWLockUnlock(m_lock); }
  AnimAttrSetScopedLock(const AnimAttrSetScopedLock&) = delete;
  AnimAttrSetScopedLock& operator=(const AnimAttrSetScopedLock&) = delete;

 private:
  qtk::RWLock* m_lock;
};

}  // namespace

AnimationAttributeSet::AnimationAttributeSet() { qtk::RWLockInit(&m_lock); }

AnimationAttributeSet::~AnimationAttributeSet() {
  // No lock is taken, so no other thread may still use the set.
  for (auto& entry : m_attributes) entry.second->Release();
  m_attributes.clear();
  qtk::RWLockDestroy(&m_lock);
}

vitrel::SmartPtr<AnimationAttribute> AnimationAttributeSet::Find(int32_t key) const {
  AnimAttrSetScopedLock guard(&m_lock, false);
  auto it = m_attributes.find(key);
  if (it == m_attributes.end()) return nullptr;
  // Retained before the guard unlocks, or a Remove in between could free it.
  return vitrel::SmartPtr<AnimationAttribute>(it->second);
}

bool AnimationAttributeSet::Add(AnimationAttribute* attribute) {
  if (attribute == nullptr) return false;
  AnimAttrSetScopedLock guard(&m_lock, true);
  auto inserted = m_attributes.emplace(attribute->getKey(), attribute);
  if (!inserted.second) return false;
  // Comes after the insertion, so a refused attribute keeps its count.
  attribute->AddRef();
  return true;
}

vitrel::SmartPtr<AnimationAttribute> AnimationAttributeSet::FindOrCreate(int32_t key) {
  // Write lock from the start: under a read lock two threads could both miss the key and create.
  AnimAttrSetScopedLock guard(&m_lock, true);
  auto it = m_attributes.find(key);
  if (it != m_attributes.end()) return vitrel::SmartPtr<AnimationAttribute>(it->second);
  AnimationAttribute* created = new AnimationAttribute(key);  // the set keeps the creator's reference
  m_attributes.emplace(key, created);
  return vitrel::SmartPtr<AnimationAttribute>(created);
}

bool AnimationAttributeSet::Remove(int32_t key) {
  AnimationAttribute* removed = nullptr;
  {
    AnimAttrSetScopedLock guard(&m_lock, true);
    auto it = m_attributes.find(key);
    if (it == m_attributes.end()) return false;
    removed = it->second;
    m_attributes.erase(it);
  }
  // Outside the lock, as this may drop the last reference.
  removed->Release();
  return true;
}

size_t AnimationAttributeSet::Count() const {
  AnimAttrSetScopedLock guard(&m_lock, false);
  return m_attributes.size();
}

}  // namespace veld
