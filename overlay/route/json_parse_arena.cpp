#include "overlay/route/json_parse_arena.h"

#include <cjson/cJSON.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <cstddef>
#include <memory>

#include "overlay/route/route_data_constants.h"
#include "overlay/route/route_parser_support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JSON_ARENA_POISONS 1
#endif
#endif
#if !defined(JSON_ARENA_POISONS) && defined(__SANITIZE_ADDRESS__)
#define JSON_ARENA_POISONS 1
#endif
#if defined(JSON_ARENA_POISONS)
#include <sanitizer/asan_interface.h>
#endif

namespace veld {
namespace route_data {

namespace {

// Texts shorter than this are parsed from a NUL-terminated copy.
constexpr size_t kJsonShortText = 5;

// What malloc promises: any object cJSON places in a block fits.
constexpr size_t kJsonArenaAlign = alignof(std::max_align_t);

// Under AddressSanitizer the arena's free room and a gap after each block
// stay poisoned, so that reading past a block shows as it would on the heap.
#if defined(JSON_ARENA_POISONS)
constexpr size_t kJsonArenaGap = kJsonArenaAlign;
void PoisonArena(void* p, size_t size) { ASAN_POISON_MEMORY_REGION(p, size); }
void UnpoisonArena(void* p, size_t size) { ASAN_UNPOISON_MEMORY_REGION(p, size); }
#else
constexpr size_t kJsonArenaGap = 0;
void PoisonArena(void*, size_t) {}
void UnpoisonArena(void*, size_t) {}
#endif

}  // namespace

class ThreadJsonArena {
 public:
  ~ThreadJsonArena();

  // Room for `bytes`, made again only when it holds less and nothing of it
  // is alive.
  void Reserve(size_t bytes) {
    if (capacity_ >= bytes) return;
    if (block_ != nullptr) UnpoisonArena(block_.get(), capacity_);
    block_.reset();
    block_ = std::make_unique<unsigned char[]>(bytes);
    capacity_ = bytes;
    used_ = capacity_;
    Rewind();
  }
  bool Holds(const void* p) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(block_.get());
    return block_ != nullptr && at >= begin && at - begin < capacity_;
  }
  // A block from the arena, or nullptr when it has no room (the caller
  // takes the heap).
  void* Take(size_t size) {
    const size_t rounded = size == 0 ? kJsonArenaAlign : (size + kJsonArenaAlign - 1) & ~(kJsonArenaAlign - 1);
    const size_t need = rounded + kJsonArenaGap;
    if (rounded < size || need > capacity_ - used_) return nullptr;
    void* p = block_.get() + used_;
    UnpoisonArena(p, size);
    used_ += need;
    ++live_;
    return p;
  }
  void Release() {
    if (live_ == 0) {
      ROUTE_LOGE("JSON arena: a block freed twice or never handed out");
      abort();
    }
    --live_;
  }

  // Every block handed out counts as unused again (nothing of them is
  // alive).
  void Rewind() {
    PoisonArena(block_.get(), used_);
    used_ = 0;
  }
  size_t live() const { return live_; }
  size_t used() const { return used_; }

  bool open = false;  // a scope takes from it

 private:
  std::unique_ptr<unsigned char[]> block_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  size_t live_ = 0;  // blocks handed out and not freed yet
};

namespace {

// The calling thread's arena as the hooks see it: a plain pointer, read
// without a guard on every cJSON allocation; set while the thread's arena
// exists.
thread_local ThreadJsonArena* t_arena = nullptr;
// Its owner, reached only when a scope opens.
thread_local std::unique_ptr<ThreadJsonArena> t_arenaOwner;

void* ArenaMalloc(size_t size) {
  ThreadJsonArena* arena = t_arena;
  if (arena != nullptr && arena->open) {
    if (void* p = arena->Take(size)) return p;
  }
  return malloc(size);
}

void ArenaFree(void* p) {
  ThreadJsonArena* arena = t_arena;
  if (arena != nullptr && arena->Holds(p)) {
    arena->Release();
    return;
  }
  free(p);
}

// With hooks of its own cJSON gives up realloc for every user: a printed
// text then grows into a new block with a copy.
bool InstallHooks() {
  cJSON_Hooks hooks = {};
  hooks.malloc_fn = ArenaMalloc;
  hooks.free_fn = ArenaFree;
  cJSON_InitHooks(&hooks);
  return true;
}

// Once per process; also reached from a scope opened by another static
// initialiser before this file's own.
bool EnsureHooks() {
  static const bool installed = InstallHooks();
  return installed;
}

// When the library is loaded, before the process starts threads that use
// cJSON (the hooks are one process-wide record cJSON reads unguarded).
const bool g_hooksAtLoad = EnsureHooks();

size_t ArenaBytesFor(size_t inputLength) {
  size_t bytes = kJsonArenaMinBytes;
  const size_t want = inputLength > kJsonArenaMaxBytes / kJsonArenaBytesPerInputByte
                          ? kJsonArenaMaxBytes
                          : inputLength * kJsonArenaBytesPerInputByte;
  // Powers of two, so that inputs of a nearby size keep the arena.
  while (bytes < want && bytes < kJsonArenaMaxBytes) bytes *= 2;
  return bytes < kJsonArenaMaxBytes ? bytes : kJsonArenaMaxBytes;
}

}  // namespace

ThreadJsonArena::~ThreadJsonArena() {
  if (t_arena == this) t_arena = nullptr;
  if (block_ != nullptr) UnpoisonArena(block_.get(), capacity_);
}

JsonArenaScope::JsonArenaScope(size_t inputLength) {
  static_cast<void>(g_hooksAtLoad);
  EnsureHooks();
  if (t_arena != nullptr && t_arena->open) return;
  if (t_arenaOwner == nullptr) {
    t_arenaOwner = std::make_unique<ThreadJsonArena>();
    t_arena = t_arenaOwner.get();
  }
  ThreadJsonArena& arena = *t_arenaOwner;
  // A tree of an earlier scope still alive: its blocks are left alone.
  if (arena.live() != 0) return;
  arena.Reserve(ArenaBytesFor(inputLength));
  arena.Rewind();
  arena.open = true;
  // The hooks in place: cJSON's allocator hands out an arena block.
  void* probe = cJSON_malloc(1);
  const bool hooked = arena.Holds(probe);
  cJSON_free(probe);
  if (!hooked) {
    arena.open = false;
    return;
  }
  arena.Rewind();
  arena_ = &arena;
}

JsonArenaScope::~JsonArenaScope() {
  if (arena_ != nullptr) arena_->open = false;
}

size_t JsonArenaScope::BytesTaken() const { return arena_ != nullptr ? arena_->used() : 0; }

cJSON* ParseJsonText(const uint8_t* text, size_t size) {
  if (text == nullptr) return nullptr;
  // A NUL ends the text as it ends a copy's; the copy's NUL itself is one
  // more byte cJSON may look at.
  const void* nul = memchr(text, 0, size);
  if (nul != nullptr) {
    return cJSON_ParseWithLength(reinterpret_cast<const char*>(text),
                                 static_cast<size_t>(static_cast<const uint8_t*>(nul) - text) + 1);
  }
  // Only its byte-order-mark test looks past the last byte it reads (it
  // wants five bytes for the three of the mark): texts that short are read
  // from a NUL-terminated copy.
  if (size < kJsonShortText) {
    char copy[kJsonShortText + 1] = {};
    memcpy(copy, text, size);
    return cJSON_Parse(copy);
  }
  return cJSON_ParseWithLength(reinterpret_cast<const char*>(text), size);
}

bool JsonArenaHolds(const void* p) { return t_arena != nullptr && t_arena->Holds(p); }

}  // namespace route_data
}  // namespace veld
