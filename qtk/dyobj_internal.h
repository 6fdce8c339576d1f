// Record layouts behind qtk::dyobj::Dyobj. Only the dynamic-value sources
// include this header.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "qtk/dyobj.h"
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
void DyobjLinkMember(DyobjNode* object_node, DyobjMember* member);
void DyobjLinkElement(DyobjNode* array_node, DyobjElement* element);

// Adds a reference to a node.
void DyobjNodeAddRef(DyobjNode* node);
// Drops a reference; the last one frees the node through its allocator
// (which is kept alive across the free).
void DyobjNodeRelease(DyobjNode* node);

}  // namespace details
}  // namespace dyobj
}  // namespace qtk
