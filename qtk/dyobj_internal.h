// Record layouts behind qtk::dyobj::Dyobj. Only the dynamic-value sources
// include this header.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <typeinfo>

#include "qtk/dyobj_allocator.h"
#include "qtk/refcount.h"

namespace qtk {
namespace dyobj {
namespace details {

// One value. The biased count starts at "created, never referenced"; the
// node holds one reference on `allocator`.
struct DyobjNode : qtk::BiasedCount {
  int32_t kind;  // beside the 32-bit count: a node is 24 bytes
  union Payload {
    uint64_t bits;  // raw view, zero for null
    int64_t i64;
    uint64_t u64;
    double f64;
    bool boolean;
    char* text;  // string; may be null
    DyobjObject* object;
    DyobjArray* array;
    DyobjBlob* blob;  // may be null
  } payload;
  DyobjAllocator* allocator;
};

static_assert(sizeof(DyobjNode) == 24, "node layout");

struct DyobjMember {
  char* key;
  DyobjNode* value;  // holds one reference
  DyobjMember* next;
};

struct DyobjObject {
  DyobjMember* first;
  DyobjMember* last;
  int32_t count;
};

struct DyobjElement {
  DyobjNode* value;  // holds one reference
  DyobjElement* next;
};

struct DyobjArray {
  DyobjElement* first;
  DyobjElement* last;
  int32_t count;
};

// A 64-bit byte length followed by the bytes.
struct DyobjBlob {
  uint64_t length;
};

constexpr size_t kDyobjBlobHeader = sizeof(DyobjBlob);

inline uint8_t* DyobjBlobBytes(DyobjBlob* blob) { return reinterpret_cast<uint8_t*>(blob) + kDyobjBlobHeader; }

// Every copied text carries one byte in front of it that records where its
// storage came from, so that FreeString never has to guess from the text
// (a text with an inner NUL would otherwise look short and leak).
constexpr char kDyobjTextFromPool = 0;
constexpr char kDyobjTextFromHeap = 1;

// Logs and aborts: the heap is exhausted.
[[noreturn]] void DyobjOutOfMemory(const char* what, uint64_t size);

// Inline pool allocation for code that makes many records in a row in a
// plain pooling allocator (of exactly that type, so that no override of its
// New functions is bypassed). Records come out uninitialised.
struct DyobjPoolAccess {
  static bool IsPlainPool(const DyobjAllocator* allocator) { return typeid(*allocator) == typeid(DyobjAllocator); }
  static bool MadeHeapBlocks(const DyobjAllocator* allocator) {
    return allocator->made_heap_blocks_.load(std::memory_order_relaxed);
  }
  // `size` is a multiple of 8 no larger than kDyobjPoolLimit.
  static void* Alloc(DyobjAllocator* allocator, size_t size) {
    if (static_cast<size_t>(allocator->end_ - allocator->cursor_) >= size) {
      void* p = allocator->cursor_;
      allocator->cursor_ += size;
      return p;
    }
    void* p = allocator->PoolAlloc(size);
    if (p == nullptr) DyobjOutOfMemory("record", size);
    return p;
  }
  // As DyobjAllocator::CopyString(bytes, length).
  static char* CopyText(DyobjAllocator* allocator, const char* bytes, size_t length) {
    if (length >= kDyobjPoolLimit) return allocator->CopyString(bytes, length);
    constexpr size_t kAlign = 8;
    char* out = static_cast<char*>(Alloc(allocator, (length + 2 + kAlign - 1) & ~(kAlign - 1)));
    out[0] = kDyobjTextFromPool;
    if (length != 0) memcpy(out + 1, bytes, length);
    out[length + 1] = '\0';
    return out + 1;
  }
};

// A new node of `kind` with the raw payload, made by `allocator`, already
// holding the one reference that the caller hands on to a container slot
// (see DyobjAdoptMember / DyobjAdoptElement).
DyobjNode* DyobjNewOwnedNode(DyobjAllocator* allocator, int32_t kind, uint64_t bits);
// Appends a member to an object node: the key is a copy of `key_length`
// bytes, the value takes over the caller's reference on `value`.
void DyobjAdoptMember(DyobjNode* object_node, const char* key, size_t key_length, DyobjNode* value);
// Appends an element to an array node, taking over the caller's reference.
void DyobjAdoptElement(DyobjNode* array_node, DyobjNode* value);

// Link a member (element) whose value is set at the end of an object
// (array) node and count it.
inline void DyobjLinkMember(DyobjNode* object_node, DyobjMember* member) {
  DyobjObject* object = object_node->payload.object;
  if (object->last != nullptr) {
    object->last->next = member;
  } else {
    object->first = member;
  }
  object->last = member;
  ++object->count;
}

inline void DyobjLinkElement(DyobjNode* array_node, DyobjElement* element) {
  DyobjArray* array = array_node->payload.array;
  if (array->last != nullptr) {
    array->last->next = element;
  } else {
    array->first = element;
  }
  array->last = element;
  ++array->count;
}

// Adds a reference to a node.
void DyobjNodeAddRef(DyobjNode* node);
// Drops a reference; the last one frees the node through its allocator
// (which is kept alive across the free).
void DyobjNodeRelease(DyobjNode* node);

}  // namespace details
}  // namespace dyobj
}  // namespace qtk
