// Small shared types and process-wide services of the render engine: the
// intrusive doubly linked list, the vertex-layout description builder, the
// object array, the object with an integer id, the global service slots
// (engine logger, thread service and further host services), the layout-node
// creator registry and the device-maker check.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "qtk/host_hooks.h"
#include "render/base/log.h"
#include "render/base/ref_counted.h"

namespace vitrel {

class CreatorRegistry;

// ---------------------------------------------------------------------------
// Intrusive list

// Links of an element of an IntrusiveList. A node belongs to at most one
// list; an unlinked node has both links null.
struct IntrusiveListNode {
  IntrusiveListNode* prev = nullptr;
  IntrusiveListNode* next = nullptr;
};

class IntrusiveList {
 public:
  IntrusiveList() = default;
  virtual ~IntrusiveList() {}
  IntrusiveList(const IntrusiveList&) = delete;
  IntrusiveList& operator=(const IntrusiveList&) = delete;

  // Makes `node` the head (moving it when linked). Null or the head itself
  // does nothing.
  void PushFront(IntrusiveListNode* node);
  // Makes `node` the tail (moving it when linked). Null or the tail itself
  // does nothing.
  void PushBack(IntrusiveListNode* node);
  // Unlinks `node`. Null, or an unlinked node that is not the only element,
  // does nothing.
  void Remove(IntrusiveListNode* node);
  // Unlink and return the head / tail; null when empty.
  IntrusiveListNode* PopFront();
  IntrusiveListNode* PopBack();
  // Forgets all nodes (their links are left as they are).
  void Reset();

  int32_t Count() const { return count_; }
  IntrusiveListNode* Head() const { return head_; }
  IntrusiveListNode* Tail() const { return tail_; }

 private:
  int32_t count_ = 0;
  IntrusiveListNode* head_ = nullptr;
  IntrusiveListNode* tail_ = nullptr;
};

// ---------------------------------------------------------------------------
// Vertex layout description

struct VertexLayoutElement {
  uint16_t a;
  uint16_t f;
  int32_t b;
  int32_t c;
  int32_t semantic;
  int32_t e;
};

class VertexLayoutDesc {
 public:
  // Appends an element (values stored as given; the render system
  // interprets them) and, for a semantic below 0x10000000, updates the
  // attribute mask.
  void AddElement(uint16_t a, int32_t b, int32_t c, int32_t semantic, int32_t e, uint16_t f);
  // The first element with `semantic`, or null.
  const VertexLayoutElement* FindElement(int32_t semantic) const;

  const std::vector<VertexLayoutElement>& Elements() const { return elements_; }
  int32_t GetMask() const { return mask_; }

 private:
  std::vector<VertexLayoutElement> elements_;
  int32_t mask_ = 0;
};

// ---------------------------------------------------------------------------
// Object array

// Three lists: references (released on clearing), owned objects (deleted on
// clearing) and plain entries.
class ObjectArray : public RefCounted {
 public:
  ObjectArray() = default;
  ~ObjectArray() override;

  // Takes a reference to `object` (null is ignored).
  void PushReference(RefCounted* object);
  // Takes ownership of `object` (null is ignored); it is deleted on clearing.
  void PushOwned(std::unique_ptr<RefCounted> object);
  void PushEntry(void* entry);

  const std::vector<SmartPtr<RefCounted>>& References() const { return references_; }
  const std::vector<std::unique_ptr<RefCounted>>& Owned() const { return owned_; }
  const std::vector<void*>& Entries() const { return entries_; }

  // Deletes the owned objects, releases the references, empties all lists.
  void Clear();

 private:
  std::vector<SmartPtr<RefCounted>> references_;
  std::vector<std::unique_ptr<RefCounted>> owned_;
  std::vector<void*> entries_;
};

// ---------------------------------------------------------------------------
// Object with an integer id

class IdObject : public RefCounted {
 public:
  IdObject() = default;
  ~IdObject() override = default;

  virtual void SetId(const int32_t& id) { id_ = id; }
  virtual int32_t* GetIdAddress() { return &id_; }
  int32_t GetId() const { return id_; }

 private:
  int32_t id_ = 0;
};

// ---------------------------------------------------------------------------
// Global services

// Host service reporting the calling thread's id.
class ThreadService {
 public:
  virtual ~ThreadService() {}
  virtual uint64_t GetCurrentThreadId() = 0;
};

// Slots of the five process-wide service pointers.
enum GlobalServiceSlot : int32_t {
  kServiceLogger = 0,
  kServiceThread = 1,
  kServiceHost2 = 2,
  kServiceHost3 = 3,
  kServiceHost4 = 4,
  kServiceSlotCount = 5,
};

// Each setter stores one pointer (no reference or ownership is taken; the
// host keeps the services alive). Slots are set during engine initialisation
// before any map exists; all start null. The logger slot is the engine
// logger of log.h (SetLogger / GetLogger).
void SetThreadService(ThreadService* service);
ThreadService* GetThreadService();
// Untyped access to any slot; out-of-range slots are ignored / read null.
void SetGlobalService(GlobalServiceSlot slot, void* service);
void* GetGlobalService(GlobalServiceSlot slot);

// The process-wide registry of named layout-node creators, created on first
// use (thread-safe) and destroyed at process exit.
CreatorRegistry* GetLayoutNodeCreators();

// True when the system property "ro.product.manufacturer", lowercased,
// contains "huawei", "oce" or "honor".
bool IsHuaweiFamilyDevice();

}  // namespace vitrel
