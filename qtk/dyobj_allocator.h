// The allocators behind qtk::dyobj values: the pooling allocator of a
// document and the plain heap allocator. The value handles (dyobj.h) and
// the record layouts of the value sources (dyobj_internal.h) both build on
// them; their definitions are in dyobj.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "qtk/refcount.h"

namespace qtk {
namespace dyobj {
namespace details {

struct DyobjNode;
struct DyobjObject;
struct DyobjMember;
struct DyobjArray;
struct DyobjElement;
struct DyobjBlob;
struct DyobjPoolAccess;

// Texts and blob records of this many bytes or more never come from a pool.
constexpr uint64_t kDyobjPoolLimit = 40960;

// The pooling allocator of a document. It is created on the heap
// (`new DyobjAllocator`) with its count at the "never referenced" value and
// lives until the last reference, held by its nodes, is released. Small
// allocations are pointer bumps in chunks of at most kDyobjPoolLimit bytes;
// freeing a pooled record returns no memory, the chunks go with the
// allocator. Texts and blobs of kDyobjPoolLimit bytes or more use the heap.
// A raw allocator pointer is only valid while some node holds it: make the
// document's root value first and keep it while creating more values.
class DyobjAllocator : public qtk::RefCountedThreadSafe<DyobjAllocator> {
 public:
  DyobjAllocator() = default;
  // Frees every chunk of the pool.
  virtual ~DyobjAllocator();
  DyobjAllocator(const DyobjAllocator&) = delete;
  DyobjAllocator& operator=(const DyobjAllocator&) = delete;

  virtual void AddRef();
  // Drops a reference; the last one deletes the allocator and returns true.
  virtual bool Release();
  // Add or drop `count` references in one step, for a caller that holds
  // another reference throughout (so the count neither leaves its initial
  // bias nor reaches zero here). An override of AddRef and Release
  // overrides these too.
  virtual void AddRefs(int32_t count);
  virtual void ReleaseRefs(int32_t count);

  // Copies a NUL-terminated text; null gives null.
  virtual char* CopyString(const char* text);
  // Copies `length` bytes and appends a NUL. Null on allocation failure.
  virtual char* CopyString(const char* bytes, size_t length);
  virtual void FreeString(char* text);
  // A blob record holding a copy of the bytes. Null on allocation failure.
  virtual DyobjBlob* NewBlob(const void* bytes, uint64_t length);
  virtual void FreeBlob(DyobjBlob* blob);
  virtual DyobjObject* NewObject();
  // Frees every member in order.
  virtual void FreeObject(DyobjObject* object);
  virtual DyobjMember* NewMember();
  // Frees the key and releases the value node.
  virtual void FreeMember(DyobjMember* member);
  virtual DyobjArray* NewArray();
  // Frees every element in order.
  virtual void FreeArray(DyobjArray* array);
  virtual DyobjElement* NewElement();
  // Releases the element's node.
  virtual void FreeElement(DyobjElement* element);
  // Storage for one node (not initialised).
  virtual DyobjNode* NewNode();
  // Frees the node's payload by kind, then, as its last step, drops the
  // node's reference on its allocator, which may delete the allocator (an
  // override must not touch it after calling this one).
  virtual void FreeNode(DyobjNode* node);

 protected:
  friend struct DyobjPoolAccess;
  struct Chunk;
  // Pool allocation; null when `size` exceeds kDyobjPoolLimit or the heap
  // is exhausted.
  void* PoolAlloc(size_t size);

  uint64_t chunk_size_ = 128;
  uint8_t* cursor_ = nullptr;
  uint8_t* end_ = nullptr;
  Chunk* first_chunk_ = nullptr;
  Chunk* last_chunk_ = nullptr;
  // Set once a text or blob of this allocator was put on the heap (too big
  // for the pool); until then a teardown has no texts to look at.
  std::atomic<bool> made_heap_blocks_{false};
};

// Plain heap allocator: every operation uses malloc and free. Its count is
// never used; there is one process-wide instance.
class SimpleAllocator : public DyobjAllocator {
 public:
  static SimpleAllocator* Instance();

  void AddRef() override;
  bool Release() override;
  void AddRefs(int32_t count) override;
  void ReleaseRefs(int32_t count) override;
  char* CopyString(const char* text) override;
  char* CopyString(const char* bytes, size_t length) override;
  void FreeString(char* text) override;
  DyobjBlob* NewBlob(const void* bytes, uint64_t length) override;
  void FreeBlob(DyobjBlob* blob) override;
  DyobjObject* NewObject() override;
  void FreeObject(DyobjObject* object) override;
  DyobjMember* NewMember() override;
  void FreeMember(DyobjMember* member) override;
  DyobjArray* NewArray() override;
  void FreeArray(DyobjArray* array) override;
  DyobjElement* NewElement() override;
  void FreeElement(DyobjElement* element) override;
  DyobjNode* NewNode() override;
  void FreeNode(DyobjNode* node) override;
};

}  // namespace details

}  // namespace dyobj
}  // namespace qtk
