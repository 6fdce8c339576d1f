/*
 * Implements small building blocks that engine code shares: a linked list threaded through its
 * nodes, a vertex layout with a summary mask, an array with mixed ownership and a set of global
 * service slots. The list never allocates or frees a node, so callers keep ownership. Service
 * slots hold plain pointers and take no reference, so a service must outlive its use or be
 * replaced first.
 */
#include "render/base/engine_types.h"

#include <ctype.h>
#include <string.h>

#include <atomic>

#include "platform/properties.h"
#include "render/base/creator_registry.h"
#include "render/base/log.h"

namespace vitrel {

// ---------------------------------------------------------------------------
// IntrusiveList

void IntrusiveList::PushFront(IntrusiveListNode* node) {
  if (node == nullptr || node == head_) return;
  // A node with links is taken out first, so pushing moves it within this list and the count stays
  // right; it must not be linked into a different list.
  if (node->prev != nullptr || node->next != nullptr) Remove(node);
  node->prev = nullptr;
  node->next = head_;
  if (head_ != nullptr) {
    head_->prev = node;
  } else {
    tail_ = node;
  }
  head_ = node;
  ++count_;
}

void IntrusiveList::PushBack(IntrusiveListNode* node) {
  if (node == nullptr || node == tail_) return;
  if (node->prev != nullptr || node->next != nullptr) Remove(node);
  node->next = nullptr;
  node->prev = tail_;
  if (tail_ != nullptr) {
    tail_->next = node;
  } else {
    head_ = node;
  }
  tail_ = node;
  ++count_;
}

void IntrusiveList::Remove(IntrusiveListNode* node) {
  if (node == nullptr) return;
  // Two null links mean either a node in no list or the sole element. Only a count of 1 and a
  // match with the head tell them apart; otherwise nothing changes.
  if (node->prev == nullptr && node->next == nullptr) {
    if (count_ != 1) return;
    if (head_ != tail_) {
      VITREL_FATAL(kLogTagCore, "IntrusiveList %p: one element but head %p != tail %p", static_cast<void*>(this),
                   static_cast<void*>(head_), static_cast<void*>(tail_));
    }
    if (node != head_) return;
    head_ = tail_ = nullptr;
    count_ = 0;
    return;
  }
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    head_ = node->next;
  }
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else {
    tail_ = node->prev;
  }
  // Cleared links mark the node as free, which the push methods and the test above rely on.
  node->prev = node->next = nullptr;
  --count_;
}

IntrusiveListNode* IntrusiveList::PopFront() {
  IntrusiveListNode* node = head_;
  if (node != nullptr) Remove(node);
  return node;
}

IntrusiveListNode* IntrusiveList::PopBack() {
  IntrusiveListNode* node = tail_;
  if (node != nullptr) Remove(node);
  return node;
}

void IntrusiveList::Reset() {
  // The nodes are not visited, so they keep their old links.
  count_ = 0;
  head_ = tail_ = nullptr;
}

// ---------------------------------------------------------------------------
// VertexLayoutDesc

void VertexLayoutDesc::AddElement(uint16_t a, int32_t b, int32_t c, int32_t semantic, int32_t e, uint16_t f) {
  elements_.push_back(VertexLayoutElement{a, f, b, c, semantic, e});
  uint32_t s = static_cast<uint32_t>(semantic);
  // Semantics from 0x10000000 up, negative ones included, are stored as elements but leave the
  // mask alone.
  if (s >= 0x10000000u) return;
  uint32_t mask = static_cast<uint32_t>(mask_);
  if (s & 0xF00u) {
    // Bits 4 to 7 act as a number whose maximum is kept, not as flags. Mask 0x121 with semantic
    // 0x130 becomes 0x131; with 0x110 it stays 0x121.
    uint32_t field = (mask & 0xF0u) > (s & 0xF0u) ? (mask & 0xF0u) : (s & 0xF0u);
    mask = (mask & ~0x1F0u) | field | 0x100u;
  } else {
    mask |= s;
  }
  mask_ = static_cast<int32_t>(mask);
}

const VertexLayoutElement* VertexLayoutDesc::FindElement(int32_t semantic) const {
  for (const VertexLayoutElement& e : elements_) {
    if (e.semantic == semantic) return &e;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// ObjectArray

ObjectArray::~ObjectArray() { Clear(); }

void ObjectArray::PushReference(RefCounted* object) {
  if (object != nullptr) references_.emplace_back(object);
}

void ObjectArray::PushOwned(std::unique_ptr<RefCounted> object) {
  if (object != nullptr) owned_.push_back(std::move(object));
}

void ObjectArray::PushEntry(void* entry) { entries_.push_back(entry); }

void ObjectArray::Clear() {
  // Owned objects go before shared references, each group in index order, which clearing the
  // vectors alone would not promise. Plain entries are dropped without being freed.
  for (std::unique_ptr<RefCounted>& object : owned_) object.reset();
  for (SmartPtr<RefCounted>& object : references_) object.Reset();
  owned_.clear();
  references_.clear();
  entries_.clear();
}

// ---------------------------------------------------------------------------
// Global services

namespace {

std::atomic<void*> g_engine_services[kServiceSlotCount];

}  // namespace

void SetGlobalService(GlobalServiceSlot slot, void* service) {
  if (slot < 0 || slot >= kServiceSlotCount) return;
  if (slot == kServiceLogger) {
    // The logger lives with the logging code, so its cell in the array stays unused. The pointer
    // must have been an EngineLogger pointer before it became void.
    SetLogger(static_cast<EngineLogger*>(service));
    return;
  }
  // Pairs with the acquire load in GetGlobalService: a thread that sees the pointer also sees the
  // service's setup.
  g_engine_services[slot].store(service, std::memory_order_release);
}

void* GetGlobalService(GlobalServiceSlot slot) {
  if (slot < 0 || slot >= kServiceSlotCount) return nullptr;
  if (slot == kServiceLogger) return GetLogger();
  return g_engine_services[slot].load(std::memory_order_acquire);
}
void SetThreadService(ThreadService* service) { SetGlobalService(kServiceThread, service); }
ThreadService* GetThreadService() { return static_cast<ThreadService*>(GetGlobalService(kServiceThread)); }

CreatorRegistry* GetLayoutNodeCreators() {
  static CreatorRegistry registry;
  return &registry;
}

bool IsHuaweiFamilyDevice() {
  char maker[1024] = "";
  if (platform::GetSystemProperty("ro.product.manufacturer", maker, sizeof maker) <= 0) return false;
  // Lower-casing lets a maker reported in capitals match; the unsigned cast is needed because
  // tolower is undefined for negative characters.
  for (char* p = maker; *p != '\0'; ++p) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  return strstr(maker, "huawei") != nullptr || strstr(maker, "oce") != nullptr || strstr(maker, "honor") != nullptr;
}

}  // namespace vitrel
