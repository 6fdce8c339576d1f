// Dynamic values: allocators, nodes and the Dyobj handle.
#include "qtk/dyobj.h"

#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <limits>
#include <mutex>
#include <new>
#include <type_traits>

#include "qtk/buffer.h"
#include "qtk/dyobj_internal.h"
#include "qtk/number_cast.h"

namespace qtk {
namespace dyobj {
namespace details {

void DyobjOutOfMemory(const char* what, uint64_t size) {
  fprintf(stderr, "qtk::dyobj: out of memory allocating %s (%" PRIu64 " bytes)\n", what, size);
  abort();
}

namespace {

// Byte size of a blob record for `length` bytes; 0 when it does not fit.
uint64_t DyobjBlobRecordSize(uint64_t length) {
  if (length > std::numeric_limits<size_t>::max() - kDyobjBlobHeader) return 0;
  return length + kDyobjBlobHeader;
}

char* DyobjFillText(char* out, const char* bytes, size_t length) {
  if (length != 0) memcpy(out, bytes, length);
  out[length] = '\0';
  return out;
}

DyobjBlob* DyobjFillBlob(DyobjBlob* blob, const void* bytes, uint64_t length) {
  blob->length = length;
  if (length != 0) memcpy(DyobjBlobBytes(blob), bytes, static_cast<size_t>(length));
  return blob;
}

void* DyobjHeapZeroed(size_t size, const char* what) {
  void* p = calloc(1, size);
  if (p == nullptr) DyobjOutOfMemory(what, size);
  return p;
}

// Frees a payload of the given kind through `allocator`.
void DyobjFreePayload(DyobjAllocator* allocator, int32_t kind, const DyobjNode::Payload& payload) {
  switch (kind) {
    case kDyobjObject:
      if (payload.object != nullptr) allocator->FreeObject(payload.object);
      break;
    case kDyobjArray:
      if (payload.array != nullptr) allocator->FreeArray(payload.array);
      break;
    case kDyobjString:
      allocator->FreeString(payload.text);
      break;
    case kDyobjBlob:
      allocator->FreeBlob(payload.blob);
      break;
    default:
      break;
  }
}

// Allocator references whose release is put off during the teardown of a
// container on this thread: the nodes freed inside a container made by
// `allocator` count here instead of releasing one by one, and the container
// gives them back in one step before its own release (which it holds
// throughout, so the count cannot reach zero early).
struct DyobjDeferredRelease {
  DyobjAllocator* allocator = nullptr;
  int32_t count = 0;
};

thread_local DyobjDeferredRelease t_dyobj_deferred_release;

// Teardown of a container made by a plain pool. Its records stay in the pool
// until the allocator goes, so only what lives outside the pool needs work:
// heap texts and blobs, and nodes that other holders still reference (or
// that another allocator made), which are released the usual way after
// their slot is cleared. Nodes of this allocator held by their slot alone
// are not reset or handed back one by one. Returns how many of those were
// freed, whose allocator references the caller gives back in one step.
int32_t DyobjPoolFreeContainer(DyobjAllocator* allocator, bool heap_blocks, int32_t kind,
                               const DyobjNode::Payload& payload);

// The node in a slot of a container being torn down; the slot is cleared
// when the node goes on living. Returns the nodes freed (0 or more).
int32_t DyobjPoolFreeSlot(DyobjAllocator* allocator, bool heap_blocks, DyobjNode** slot) {
  DyobjNode* node = *slot;
  if (node == nullptr) return 0;
  // As in DyobjNodeRelease: the slot's reference is the only one, so no
  // other holder can add one meanwhile.
  if (node->allocator != allocator || node->biased_count.load(std::memory_order_acquire) != 1) {
    *slot = nullptr;
    DyobjNodeRelease(node);
    return 0;
  }
  const DyobjNode::Payload payload = node->payload;
  switch (node->kind) {
    case kDyobjObject:
    case kDyobjArray:
      return 1 + DyobjPoolFreeContainer(allocator, heap_blocks, node->kind, payload);
    case kDyobjString:
      if (heap_blocks) allocator->DyobjAllocator::FreeString(payload.text);
      return 1;
    case kDyobjBlob:
      if (heap_blocks) allocator->DyobjAllocator::FreeBlob(payload.blob);
      return 1;
    default:
      return 1;
  }
}

int32_t DyobjPoolFreeContainer(DyobjAllocator* allocator, bool heap_blocks, int32_t kind,
                               const DyobjNode::Payload& payload) {
  int32_t freed = 0;
  if (kind == kDyobjObject) {
    if (payload.object == nullptr) return 0;
    for (DyobjMember* m = payload.object->first; m != nullptr; m = m->next) {
      if (heap_blocks) allocator->DyobjAllocator::FreeString(m->key);
      freed += DyobjPoolFreeSlot(allocator, heap_blocks, &m->value);
    }
  } else {
    if (payload.array == nullptr) return 0;
    for (DyobjElement* e = payload.array->first; e != nullptr; e = e->next) {
      freed += DyobjPoolFreeSlot(allocator, heap_blocks, &e->value);
    }
  }
  return freed;
}

}  // namespace

// ---------------------------------------------------------------------------
// Node references

void DyobjNodeAddRef(DyobjNode* node) { qtk::BiasedAddRef(node); }

void DyobjNodeRelease(DyobjNode* node) {
  if (node == nullptr) return;
  // When the caller's reference is the only one, no other holder exists
  // that could add one meanwhile: the node goes without a read-modify-write
  // (the acquire load orders the frees after other threads' releases).
  if (node->biased_count.load(std::memory_order_acquire) != 1 && !qtk::BiasedDrop(node)) return;
  // FreeNode frees the payload while the node's own reference keeps the
  // allocator alive, and drops that reference as its very last step (it may
  // delete the allocator), so nothing here touches the allocator afterwards.
  node->allocator->FreeNode(node);
}

// ---------------------------------------------------------------------------
// DyobjAllocator (pooling)

struct DyobjAllocator::Chunk {
  Chunk* next;
  uint64_t size;  // usable bytes after this header
};

namespace {

// The largest pooled block is a text just below the pool limit plus its
// origin byte and terminator, rounded to 8; it is also the size of every
// chunk once a pool has grown.
constexpr size_t kDyobjChunkMax = kDyobjPoolLimit + 8;

// Full-size chunks of freed pools are kept, up to this many, for the next
// pools: documents are often made and dropped in turn, and handing their
// memory back to the system each time makes every next document fault its
// pages in again.
constexpr size_t kDyobjChunkCacheMax = 200;  // about 8 MB

struct DyobjChunkCache {
  std::mutex mutex;
  void* first = nullptr;  // chunks linked through their first word
  size_t count = 0;
};

DyobjChunkCache& DyobjChunkCacheInstance() {
  // Never destroyed: pools may be freed during static destruction.
  static DyobjChunkCache* const cache = new DyobjChunkCache();
  return *cache;
}

// A cached full-size chunk, or null.
void* DyobjChunkCacheTake() {
  DyobjChunkCache& cache = DyobjChunkCacheInstance();
  std::lock_guard<std::mutex> hold(cache.mutex);
  void* chunk = cache.first;
  if (chunk != nullptr) {
    memcpy(&cache.first, chunk, sizeof(void*));
    --cache.count;
  }
  return chunk;
}

// Keeps a full-size chunk for reuse; false when the cache is full.
bool DyobjChunkCachePut(void* chunk) {
  DyobjChunkCache& cache = DyobjChunkCacheInstance();
  std::lock_guard<std::mutex> hold(cache.mutex);
  if (cache.count >= kDyobjChunkCacheMax) return false;
  memcpy(chunk, &cache.first, sizeof(void*));
  cache.first = chunk;
  ++cache.count;
  return true;
}

}  // namespace

DyobjAllocator::~DyobjAllocator() {
  Chunk* chunk = first_chunk_;
  while (chunk != nullptr) {
    Chunk* next = chunk->next;
    if (chunk->size != kDyobjChunkMax || !DyobjChunkCachePut(chunk)) free(chunk);
    chunk = next;
  }
  first_chunk_ = last_chunk_ = nullptr;
  cursor_ = end_ = nullptr;
}

void* DyobjAllocator::PoolAlloc(size_t size) {
  if (size > kDyobjChunkMax) return nullptr;
  // Records hold 64-bit fields and pointers: keep every block 8-aligned.
  size = (size + 7) & ~static_cast<size_t>(7);
  for (;;) {
    if (cursor_ != nullptr && static_cast<size_t>(end_ - cursor_) >= size) {
      void* p = cursor_;
      cursor_ += size;
      return p;
    }
    do {
      chunk_size_ = chunk_size_ * 2 < kDyobjChunkMax ? chunk_size_ * 2 : kDyobjChunkMax;
    } while (chunk_size_ < size);
    Chunk* chunk = nullptr;
    if (chunk_size_ == kDyobjChunkMax) chunk = static_cast<Chunk*>(DyobjChunkCacheTake());
    if (chunk == nullptr) chunk = static_cast<Chunk*>(malloc(sizeof(Chunk) + chunk_size_));
    if (chunk == nullptr) return nullptr;
    chunk->next = nullptr;
    chunk->size = chunk_size_;
    if (last_chunk_ != nullptr) {
      last_chunk_->next = chunk;
    } else {
      first_chunk_ = chunk;
    }
    last_chunk_ = chunk;
    cursor_ = reinterpret_cast<uint8_t*>(chunk) + sizeof(Chunk);
    end_ = cursor_ + chunk_size_;
  }
}

void DyobjAllocator::AddRef() { qtk::RefCountedThreadSafe<DyobjAllocator>::AddRef(); }

bool DyobjAllocator::Release() { return qtk::RefCountedThreadSafe<DyobjAllocator>::Release(); }

void DyobjAllocator::AddRefs(int32_t count) {
  if (count > 0) biased_count.fetch_add(count, std::memory_order_relaxed);
}

void DyobjAllocator::ReleaseRefs(int32_t count) {
  if (count > 0) biased_count.fetch_sub(count, std::memory_order_acq_rel);
}

char* DyobjAllocator::CopyString(const char* text) {
  if (text == nullptr) return nullptr;
  return CopyString(text, strlen(text));
}

char* DyobjAllocator::CopyString(const char* bytes, size_t length) {
  if (bytes == nullptr) length = 0;
  if (length > std::numeric_limits<size_t>::max() - 2) DyobjOutOfMemory("text", length);
  char* out;
  if (length < kDyobjPoolLimit) {
    out = static_cast<char*>(PoolAlloc(length + 2));
    if (out != nullptr) out[0] = kDyobjTextFromPool;
  } else {
    out = static_cast<char*>(malloc(length + 2));
    if (out != nullptr) out[0] = kDyobjTextFromHeap;
    made_heap_blocks_.store(true, std::memory_order_relaxed);
  }
  if (out == nullptr) DyobjOutOfMemory("text", static_cast<uint64_t>(length) + 2);
  return DyobjFillText(out + 1, bytes, length);
}

void DyobjAllocator::FreeString(char* text) {
  // Only texts whose origin byte says so came from the heap.
  if (text != nullptr && text[-1] == kDyobjTextFromHeap) free(text - 1);
}

DyobjBlob* DyobjAllocator::NewBlob(const void* bytes, uint64_t length) {
  if (bytes == nullptr) length = 0;
  const uint64_t size = DyobjBlobRecordSize(length);
  if (size == 0) DyobjOutOfMemory("blob", length);
  if (size >= kDyobjPoolLimit) made_heap_blocks_.store(true, std::memory_order_relaxed);
  void* p = size < kDyobjPoolLimit ? PoolAlloc(static_cast<size_t>(size)) : malloc(static_cast<size_t>(size));
  if (p == nullptr) DyobjOutOfMemory("blob", size);
  return DyobjFillBlob(static_cast<DyobjBlob*>(p), bytes, length);
}

void DyobjAllocator::FreeBlob(DyobjBlob* blob) {
  if (blob != nullptr && blob->length >= kDyobjPoolLimit - kDyobjBlobHeader) free(blob);
}

DyobjObject* DyobjAllocator::NewObject() {
  void* p = PoolAlloc(sizeof(DyobjObject));
  if (p == nullptr) DyobjOutOfMemory("object", sizeof(DyobjObject));
  return static_cast<DyobjObject*>(memset(p, 0, sizeof(DyobjObject)));
}

void DyobjAllocator::FreeObject(DyobjObject* object) {
  DyobjMember* member = object->first;
  object->first = object->last = nullptr;
  object->count = 0;
  while (member != nullptr) {
    DyobjMember* next = member->next;
    FreeMember(member);
    member = next;
  }
}

DyobjMember* DyobjAllocator::NewMember() {
  void* p = PoolAlloc(sizeof(DyobjMember));
  if (p == nullptr) DyobjOutOfMemory("member", sizeof(DyobjMember));
  return static_cast<DyobjMember*>(memset(p, 0, sizeof(DyobjMember)));
}

void DyobjAllocator::FreeMember(DyobjMember* member) {
  FreeString(member->key);
  member->key = nullptr;
  DyobjNode* value = member->value;
  member->value = nullptr;
  DyobjNodeRelease(value);
}

DyobjArray* DyobjAllocator::NewArray() {
  void* p = PoolAlloc(sizeof(DyobjArray));
  if (p == nullptr) DyobjOutOfMemory("array", sizeof(DyobjArray));
  return static_cast<DyobjArray*>(memset(p, 0, sizeof(DyobjArray)));
}

void DyobjAllocator::FreeArray(DyobjArray* array) {
  DyobjElement* element = array->first;
  array->first = array->last = nullptr;
  array->count = 0;
  while (element != nullptr) {
    DyobjElement* next = element->next;
    FreeElement(element);
    element = next;
  }
}

DyobjElement* DyobjAllocator::NewElement() {
  void* p = PoolAlloc(sizeof(DyobjElement));
  if (p == nullptr) DyobjOutOfMemory("element", sizeof(DyobjElement));
  return static_cast<DyobjElement*>(memset(p, 0, sizeof(DyobjElement)));
}

void DyobjAllocator::FreeElement(DyobjElement* element) {
  DyobjNode* value = element->value;
  element->value = nullptr;
  DyobjNodeRelease(value);
}

DyobjNode* DyobjAllocator::NewNode() {
  void* p = PoolAlloc(sizeof(DyobjNode));
  if (p == nullptr) DyobjOutOfMemory("node", sizeof(DyobjNode));
  return static_cast<DyobjNode*>(p);
}

void DyobjAllocator::FreeNode(DyobjNode* node) {
  DyobjAllocator* allocator = node->allocator;
  DyobjDeferredRelease& deferred = t_dyobj_deferred_release;
  const int32_t kind = node->kind;
  const DyobjNode::Payload payload = node->payload;
  node->kind = kDyobjNull;
  node->payload.bits = 0;
  if (deferred.allocator == allocator) {
    // Inside the teardown of a container holding this allocator.
    DyobjFreePayload(this, kind, payload);
    ++deferred.count;
    return;
  }
  if (deferred.allocator == nullptr && (kind == kDyobjObject || kind == kDyobjArray) &&
      DyobjPoolAccess::IsPlainPool(allocator)) {
    allocator->ReleaseRefs(
        DyobjPoolFreeContainer(allocator, DyobjPoolAccess::MadeHeapBlocks(allocator), kind, payload));
  } else if (deferred.allocator == nullptr && (kind == kDyobjObject || kind == kDyobjArray)) {
    // The outermost container of a teardown on this thread: the nodes inside
    // it of the same allocator give their references back in one step.
    deferred.allocator = allocator;
    DyobjFreePayload(this, kind, payload);
    const int32_t count = deferred.count;
    deferred.allocator = nullptr;
    deferred.count = 0;
    allocator->ReleaseRefs(count);
  } else {
    DyobjFreePayload(this, kind, payload);
  }
  // Last step: this may delete the allocator itself.
  allocator->Release();
}

// ---------------------------------------------------------------------------
// SimpleAllocator (heap)

SimpleAllocator* SimpleAllocator::Instance() {
  // Never destroyed: nodes made by it may outlive static destruction.
  static SimpleAllocator* const instance = new SimpleAllocator();
  return instance;
}

void SimpleAllocator::AddRef() {}

bool SimpleAllocator::Release() { return false; }

void SimpleAllocator::AddRefs(int32_t) {}

void SimpleAllocator::ReleaseRefs(int32_t) {}

char* SimpleAllocator::CopyString(const char* text) {
  if (text == nullptr) return nullptr;
  return CopyString(text, strlen(text));
}

char* SimpleAllocator::CopyString(const char* bytes, size_t length) {
  if (bytes == nullptr) length = 0;
  if (length > std::numeric_limits<size_t>::max() - 1) DyobjOutOfMemory("text", length);
  char* out = static_cast<char*>(malloc(length + 1));
  if (out == nullptr) DyobjOutOfMemory("text", static_cast<uint64_t>(length) + 1);
  return DyobjFillText(out, bytes, length);
}

void SimpleAllocator::FreeString(char* text) { free(text); }

DyobjBlob* SimpleAllocator::NewBlob(const void* bytes, uint64_t length) {
  if (bytes == nullptr) length = 0;
  const uint64_t size = DyobjBlobRecordSize(length);
  if (size == 0) DyobjOutOfMemory("blob", length);
  void* p = malloc(static_cast<size_t>(size));
  if (p == nullptr) DyobjOutOfMemory("blob", size);
  return DyobjFillBlob(static_cast<DyobjBlob*>(p), bytes, length);
}

void SimpleAllocator::FreeBlob(DyobjBlob* blob) { free(blob); }

DyobjObject* SimpleAllocator::NewObject() {
  return static_cast<DyobjObject*>(DyobjHeapZeroed(sizeof(DyobjObject), "object"));
}

void SimpleAllocator::FreeObject(DyobjObject* object) {
  DyobjAllocator::FreeObject(object);
  free(object);
}

DyobjMember* SimpleAllocator::NewMember() {
  return static_cast<DyobjMember*>(DyobjHeapZeroed(sizeof(DyobjMember), "member"));
}

void SimpleAllocator::FreeMember(DyobjMember* member) {
  DyobjAllocator::FreeMember(member);
  free(member);
}

DyobjArray* SimpleAllocator::NewArray() {
  return static_cast<DyobjArray*>(DyobjHeapZeroed(sizeof(DyobjArray), "array"));
}

void SimpleAllocator::FreeArray(DyobjArray* array) {
  DyobjAllocator::FreeArray(array);
  free(array);
}

DyobjElement* SimpleAllocator::NewElement() {
  return static_cast<DyobjElement*>(DyobjHeapZeroed(sizeof(DyobjElement), "element"));
}

void SimpleAllocator::FreeElement(DyobjElement* element) {
  DyobjAllocator::FreeElement(element);
  free(element);
}

DyobjNode* SimpleAllocator::NewNode() {
  void* p = malloc(sizeof(DyobjNode));
  if (p == nullptr) DyobjOutOfMemory("node", sizeof(DyobjNode));
  return static_cast<DyobjNode*>(p);
}

void SimpleAllocator::FreeNode(DyobjNode* node) {
  DyobjFreePayload(this, node->kind, node->payload);
  DyobjAllocator* allocator = node->allocator;
  free(node);
  allocator->Release();
}

}  // namespace details

// ---------------------------------------------------------------------------
// Dyobj

namespace {

using details::DyobjAllocator;
using details::DyobjArray;
using details::DyobjElement;
using details::DyobjMember;
using details::DyobjNode;
using details::DyobjObject;

// A new, unreferenced node owned by `allocator` (which gets a reference).
DyobjNode* DyobjNewNode(DyobjAllocator* allocator, int32_t kind, uint64_t bits) {
  if (allocator == nullptr) {
    fprintf(stderr, "qtk::dyobj: value created without an allocator\n");
    abort();
  }
  DyobjNode* node = new (allocator->NewNode()) DyobjNode();
  node->payload.bits = bits;
  node->kind = kind;
  node->allocator = allocator;
  allocator->AddRef();
  return node;
}

uint64_t DyobjDoubleBits(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// An empty payload of `kind` made by `allocator`.
DyobjNode::Payload DyobjEmptyPayload(DyobjAllocator* allocator, int32_t kind) {
  DyobjNode::Payload payload;
  payload.bits = 0;
  if (kind == kDyobjObject) payload.object = allocator->NewObject();
  if (kind == kDyobjArray) payload.array = allocator->NewArray();
  return payload;
}

// Gives the node a new payload and kind, then frees the old payload (so the
// node is consistent while its old content goes, and a new payload may be
// copied from the old one).
void DyobjReplacePayload(DyobjNode* node, int32_t kind, const DyobjNode::Payload& payload) {
  const DyobjNode::Payload old_payload = node->payload;
  const int32_t old_kind = node->kind;
  node->payload = payload;
  node->kind = kind;
  details::DyobjFreePayload(node->allocator, old_kind, old_payload);
}

DyobjMember* DyobjFindMember(const DyobjNode* node, const char* name) {
  if (name == nullptr || node->kind != kDyobjObject) return nullptr;
  for (DyobjMember* m = node->payload.object->first; m != nullptr; m = m->next) {
    if (strcmp(m->key, name) == 0) return m;
  }
  return nullptr;
}

DyobjElement* DyobjFindElement(const DyobjNode* node, uint32_t index) {
  if (node->kind != kDyobjArray) return nullptr;
  const DyobjArray* array = node->payload.array;
  if (static_cast<int64_t>(index) >= array->count) return nullptr;
  DyobjElement* e = array->first;
  for (uint32_t i = 0; i < index && e != nullptr; ++i) e = e->next;
  return e;
}

template <class T>
T DyobjDoubleTo(double d) {
  if constexpr (std::numeric_limits<T>::is_integer) {
    return qtk::SaturatingCast<T>(d);
  } else {
    return static_cast<T>(d);
  }
}

bool DyobjIsTrue(const DyobjNode* node) {
  switch (node->kind) {
    case kDyobjBool:
      return node->payload.boolean;
    case kDyobjInt64:
    case kDyobjUint64:
      return node->payload.u64 != 0;
    case kDyobjDouble:
      // The single-precision 1e-8 widened to double.
      return fabs(node->payload.f64) > static_cast<double>(1e-8f);
    default:
      return false;
  }
}

template <class T>
bool DyobjRead(const DyobjNode* node, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    if (node->kind < kDyobjBool || node->kind > kDyobjDouble) return false;
    out = DyobjIsTrue(node);
    return true;
  } else {
    switch (node->kind) {
      case kDyobjBool:
        out = static_cast<T>(node->payload.boolean ? 1 : 0);
        return true;
      case kDyobjInt64:
        out = static_cast<T>(node->payload.i64);
        return true;
      case kDyobjUint64:
        out = static_cast<T>(node->payload.u64);
        return true;
      case kDyobjDouble:
        out = DyobjDoubleTo<T>(node->payload.f64);
        return true;
      default:
        return false;
    }
  }
}

// printf into a string, whatever the length of the result.
template <class V>
void DyobjFormat(std::string& out, const char* format, V value) {
  char small[64];
  const int n = snprintf(small, sizeof(small), format, value);
  if (n < 0) {
    out.clear();
  } else if (static_cast<size_t>(n) < sizeof(small)) {
    out.assign(small, static_cast<size_t>(n));
  } else {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    snprintf(&big[0], big.size(), format, value);
    big.resize(static_cast<size_t>(n));
    out.swap(big);
  }
}

}  // namespace

Dyobj::Dyobj(details::DyobjAllocator* allocator) : Dyobj(allocator, kDyobjNull, 0) {}

Dyobj::Dyobj(details::DyobjAllocator* allocator, int32_t kind, uint64_t bits)
    : node_(DyobjNewNode(allocator, kind, bits)), member_(nullptr), element_(nullptr) {
  details::DyobjNodeAddRef(node_);
}

Dyobj::Dyobj(double value, details::DyobjAllocator* allocator)
    : Dyobj(allocator, kDyobjDouble, DyobjDoubleBits(value)) {}

Dyobj::Dyobj(std::string_view text, details::DyobjAllocator* allocator) : Dyobj(allocator, kDyobjNull, 0) {
  node_->payload.text = allocator->CopyString(text.data(), text.size());
  node_->kind = kDyobjString;
}

Dyobj::Dyobj(const char* text, details::DyobjAllocator* allocator) : Dyobj(allocator, kDyobjNull, 0) {
  node_->payload.text = allocator->CopyString(text);
  node_->kind = kDyobjString;
}

Dyobj::Dyobj(const qtk::Buffer& bytes, details::DyobjAllocator* allocator) : Dyobj(allocator, kDyobjNull, 0) {
  node_->payload.blob = allocator->NewBlob(bytes.Data(), bytes.Size());
  node_->kind = kDyobjBlob;
}

Dyobj::Dyobj(details::DyobjNode* node, details::DyobjMember* member, details::DyobjElement* element)
    : node_(node), member_(member), element_(element) {
  details::DyobjNodeAddRef(node_);
}

Dyobj::Dyobj(const Dyobj& other) : node_(other.node_), member_(other.member_), element_(other.element_) {
  details::DyobjNodeAddRef(node_);
}

Dyobj::~Dyobj() { details::DyobjNodeRelease(node_); }

Dyobj& Dyobj::operator=(const Dyobj& other) {
  DyobjNode* node = other.node_;
  details::DyobjNodeAddRef(node);
  DyobjNode* old = node_;
  node_ = node;
  details::DyobjNodeRelease(old);
  if (member_ != nullptr) {
    details::DyobjNodeAddRef(node);
    old = member_->value;
    member_->value = node;
    details::DyobjNodeRelease(old);
  }
  if (element_ != nullptr) {
    details::DyobjNodeAddRef(node);
    old = element_->value;
    element_->value = node;
    details::DyobjNodeRelease(old);
  }
  return *this;
}

int32_t Dyobj::Kind() const { return node_->kind; }

int32_t Dyobj::Size() const {
  if (node_->kind == kDyobjObject) return node_->payload.object->count;
  if (node_->kind == kDyobjArray) return node_->payload.array->count;
  return 0;
}

details::DyobjAllocator* Dyobj::Allocator() const { return node_->allocator; }

bool Dyobj::HasMember(const char* name) const { return DyobjFindMember(node_, name) != nullptr; }

Dyobj Dyobj::GetMember(const char* name) const {
  DyobjMember* member = DyobjFindMember(node_, name);
  if (member == nullptr) return Dyobj(new details::DyobjAllocator());
  return Dyobj(member->value, member, nullptr);
}

Dyobj::MemberIterator Dyobj::FindMember(const char* name) const { return MemberIterator(DyobjFindMember(node_, name)); }

Dyobj Dyobj::At(uint32_t index) const {
  DyobjElement* element = DyobjFindElement(node_, index);
  if (element == nullptr) return Dyobj(node_->allocator);
  return Dyobj(element->value, nullptr, element);
}

Dyobj Dyobj::AtOrNull(uint32_t index) const {
  DyobjElement* element = DyobjFindElement(node_, index);
  if (element == nullptr) return Dyobj(new details::DyobjAllocator());
  return Dyobj(element->value, nullptr, element);
}

const char* Dyobj::MemberIterator::Name() const { return member_->key; }

Dyobj Dyobj::MemberIterator::Value() const { return Dyobj(member_->value, member_, nullptr); }

Dyobj::MemberIterator& Dyobj::MemberIterator::operator++() {
  member_ = member_->next;
  return *this;
}

Dyobj::MemberIterator Dyobj::MemberBegin() const {
  if (node_->kind != kDyobjObject) return MemberIterator();
  return MemberIterator(node_->payload.object->first);
}

Dyobj Dyobj::ElementIterator::Value() const { return Dyobj(element_->value, nullptr, element_); }

Dyobj::ElementIterator& Dyobj::ElementIterator::operator++() {
  element_ = element_->next;
  return *this;
}

Dyobj::ElementIterator Dyobj::ElementBegin() const {
  if (node_->kind != kDyobjArray) return ElementIterator();
  return ElementIterator(node_->payload.array->first);
}

bool Dyobj::Get(bool& out) const { return DyobjRead(node_, out); }
bool Dyobj::Get(int8_t& out) const { return DyobjRead(node_, out); }
bool Dyobj::Get(uint8_t& out) const { return DyobjRead(node_, out); }
bool Dyobj::Get(int32_t& out) const { return DyobjRead(node_, out); }
bool Dyobj::Get(uint32_t& out) const { return DyobjRead(node_, out); }
bool Dyobj::Get(int64_t& out) const { return DyobjRead(node_, out); }
bool Dyobj::Get(uint64_t& out) const { return DyobjRead(node_, out); }
bool Dyobj::Get(float& out) const { return DyobjRead(node_, out); }
bool Dyobj::Get(double& out) const { return DyobjRead(node_, out); }

bool Dyobj::IsTrue() const { return DyobjIsTrue(node_); }

int32_t Dyobj::getInt() const {
  int32_t value = 0;
  Get(value);
  return value;
}

float Dyobj::getFloat() const {
  float value = 0;
  Get(value);
  return value;
}

bool Dyobj::GetString(std::string& out) const {
  if (node_->kind != kDyobjString) return false;
  out.assign(node_->payload.text != nullptr ? node_->payload.text : "");
  return true;
}

bool Dyobj::ToText(std::string& out) const {
  switch (node_->kind) {
    case kDyobjNull:
      out.assign("null");
      return true;
    case kDyobjString:
      out.assign(node_->payload.text != nullptr ? node_->payload.text : "");
      return true;
    case kDyobjBool:
      out.assign(node_->payload.boolean ? "true" : "false");
      return true;
    case kDyobjInt64:
      DyobjFormat(out, "%" PRId64, node_->payload.i64);
      return true;
    case kDyobjUint64:
      DyobjFormat(out, "%" PRIu64, node_->payload.u64);
      return true;
    case kDyobjDouble:
      DyobjFormat(out, "%lf", node_->payload.f64);
      return true;
    default:
      return false;
  }
}

bool Dyobj::ToTextMap(std::map<std::string, std::string>& out) const {
  if (node_->kind != kDyobjObject) return false;
  out.clear();
  std::string text;
  for (DyobjMember* m = node_->payload.object->first; m != nullptr; m = m->next) {
    if (Dyobj(m->value, nullptr, nullptr).ToText(text)) out[m->key] = text;
  }
  return true;
}

void Dyobj::SetKind(int32_t kind) {
  // Codes outside the kind table have no payload layout: ignore them.
  if (kind < kDyobjNull || kind > kDyobjBlob) return;
  DyobjReplacePayload(node_, kind, DyobjEmptyPayload(node_->allocator, kind));
}

void Dyobj::SetScalar(int32_t kind, uint64_t bits) {
  DyobjNode::Payload payload;
  payload.bits = bits;
  DyobjReplacePayload(node_, kind, payload);
}

void Dyobj::Set(double value) { SetScalar(kDyobjDouble, DyobjDoubleBits(value)); }

void Dyobj::Set(std::string_view text) {
  DyobjNode::Payload payload;
  payload.bits = 0;
  payload.text = node_->allocator->CopyString(text.data(), text.size());
  DyobjReplacePayload(node_, kDyobjString, payload);
}

void Dyobj::Set(const char* text) {
  DyobjNode::Payload payload;
  payload.bits = 0;
  payload.text = node_->allocator->CopyString(text);
  DyobjReplacePayload(node_, kDyobjString, payload);
}

void Dyobj::Set(const qtk::Buffer& bytes) {
  DyobjNode::Payload payload;
  payload.bits = 0;
  payload.blob = node_->allocator->NewBlob(bytes.Data(), bytes.Size());
  DyobjReplacePayload(node_, kDyobjBlob, payload);
}

namespace {

// Appends a member holding `value` (one more reference) to an object node.
DyobjMember* DyobjAppendMember(DyobjNode* object_node, const char* name, DyobjNode* value) {
  DyobjAllocator* allocator = object_node->allocator;
  DyobjMember* member = allocator->NewMember();
  // A null name is stored as the empty key, so that every stored key is text.
  member->key = allocator->CopyString(name != nullptr ? name : "");
  details::DyobjNodeAddRef(value);
  member->value = value;
  details::DyobjLinkMember(object_node, member);
  return member;
}

}  // namespace

namespace details {

DyobjNode* DyobjNewOwnedNode(DyobjAllocator* allocator, int32_t kind, uint64_t bits) {
  DyobjNode* node = DyobjNewNode(allocator, kind, bits);
  // Nobody else can see the node yet: its first reference needs no atomic
  // read-modify-write.
  node->biased_count.store(1, std::memory_order_relaxed);
  return node;
}

void DyobjAdoptMember(DyobjNode* object_node, const char* key, size_t key_length, DyobjNode* value) {
  DyobjAllocator* allocator = object_node->allocator;
  DyobjMember* member = allocator->NewMember();
  member->key = allocator->CopyString(key, key_length);
  member->value = value;
  DyobjLinkMember(object_node, member);
}

void DyobjAdoptElement(DyobjNode* array_node, DyobjNode* value) {
  DyobjElement* element = array_node->allocator->NewElement();
  element->value = value;
  DyobjLinkElement(array_node, element);
}

}  // namespace details

Dyobj Dyobj::operator[](const char* name) {
  if (node_->kind != kDyobjObject) SetKind(kDyobjObject);
  DyobjMember* member = DyobjFindMember(node_, name);
  if (member == nullptr) {
    DyobjNode* value = DyobjNewNode(node_->allocator, kDyobjNull, 0);
    member = DyobjAppendMember(node_, name, value);
  }
  return Dyobj(member->value, member, nullptr);
}

void Dyobj::SetMember(const char* name, const Dyobj& value) {
  // Hold the value across SetKind, which may free the node it came from.
  Dyobj keep(value.node_, nullptr, nullptr);
  if (node_->kind != kDyobjObject) SetKind(kDyobjObject);
  DyobjAppendMember(node_, name, keep.node_);
}

void Dyobj::Append(const Dyobj& value) {
  Dyobj keep(value.node_, nullptr, nullptr);
  if (node_->kind != kDyobjArray) SetKind(kDyobjArray);
  DyobjElement* element = node_->allocator->NewElement();
  details::DyobjNodeAddRef(keep.node_);
  element->value = keep.node_;
  details::DyobjLinkElement(node_, element);
}

}  // namespace dyobj
}  // namespace qtk
