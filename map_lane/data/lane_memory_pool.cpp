/*
 * Serves small allocations from slab allocators that threads claim one by one, so the slab paths
 * take no lock. PoolAllocate() finds the manager, asks it for the calling thread's allocator and
 * takes an element there; a slab cuts pages into equal elements and gets those pages from its own
 * page pool, which cuts them from larger heap blocks. Sizes without a class go straight to the
 * heap. LanePoolManager::create() must come before the first allocation, and memory goes back on
 * the thread that took it, with the same size, since the size picks the path.
 */
#include "map_lane/data/lane_memory_pool.h"

#include <stdarg.h>
#include <stdio.h>

#include <new>

#include "qtk/engine_assert.h"
#include "qtk/host_hooks.h"

namespace lane {

namespace {

constexpr uint32_t kLogInfo = 8;
constexpr uint32_t kLogGroup = 4;
constexpr const char* kLogModule = "laneengine";
constexpr const char* kLogTag = "lanenavi";

// debugAbort lines of the pool.
constexpr uint32_t kLineAllocNoPool = 306;
constexpr uint32_t kLineDeallocNoPool = 314;
constexpr uint32_t kLineDeallocNoThread = 345;
constexpr uint32_t kLineChunkNotFound = 227;
constexpr uint32_t kLinePageNotFound = 108;
constexpr size_t kLaneLogLineBytes = 512;

std::atomic<LanePoolManager*> gManager{nullptr};
// Source of manager generations. It outlives the managers, so one created after destroy() gets a
// new number.
std::atomic<uint64_t> gGeneration{0};

// The calling thread's allocator and the manager generation it belongs to.
struct ThreadAssignment {
  // Managers number from 1, so 0 matches none and marks a thread without an allocator.
  uint64_t generation = 0;
  LaneAllocatorBase* allocator = nullptr;
};
thread_local ThreadAssignment tAssignment;

// Works for steps that are not powers of two; a value already on a multiple stays unchanged.
uintptr_t roundUp(uintptr_t value, uintptr_t step) { return (value + step - 1) / step * step; }

// A unit of `step` bytes (not aligned to `step`) is registered under its
// start rounded up to `step`; a pointer inside it rounds up to that key or
// to the next one. Both are tried; the unit must hold the pointer.
template <typename Map, typename StartOf>
typename Map::const_iterator findUnit(const Map& map, const void* pointer, uintptr_t step, StartOf startOf) {
  const auto address = reinterpret_cast<uintptr_t>(pointer);
  const uintptr_t key = roundUp(address, step);
  for (const uintptr_t candidate : {key, key - step}) {
    if (candidate > key) continue;  // no key below 0
    auto it = map.find(candidate);
    if (it == map.end()) continue;
    const uintptr_t start = startOf(it->second);
    if (address >= start && address < start + step) return it;
  }
  return map.end();
}

}  // namespace

void laneLog(const char* format, ...) {
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  if (logger == nullptr) return;
  char line[kLaneLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  // The finished text goes through "%s" so that percent signs in it are not read as format
  // directives. Longer messages are cut to fit the buffer.
  logger->Log(kLogInfo, 0, kLogGroup, kLogModule, kLogTag, __PRETTY_FUNCTION__, __LINE__, "%s", line);
}

// Only logs, despite the name: control returns, so callers must leave their function themselves.
// Without a logger it does nothing.
void debugAbort(const char* function, uint32_t line) {
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  if (logger == nullptr) return;
  logger->Log(kLogInfo, 0, kLogGroup, kLogModule, kLogTag, __PRETTY_FUNCTION__, __LINE__,
              "[fbcache]debugAbort func: %s, line: %u", function, line);
}

// ---------------------------------------------------------------------------

void* LaneFallbackAllocator::allocate(size_t size) { return new (std::nothrow) uint8_t[size]; }

void LaneFallbackAllocator::deallocate(void* pointer, size_t /*size*/) { delete[] static_cast<uint8_t*>(pointer); }

// ---------------------------------------------------------------------------

void* LanePagePool::takePage() {
  // Blocks in free_ have at least one free page, so a non-empty list can serve from its front
  // without a search.
  if (free_.empty()) {
    Block block;
    block.memory.reset(new (std::nothrow) uint8_t[kLaneBlockBytes]);
    if (block.memory == nullptr) return nullptr;
    // Link the eight pages in address order.
    uint8_t* base = block.memory.get();
    for (size_t i = kLanePagesPerBlock; i > 0; --i) {
      uint8_t* page = base + (i - 1) * kLanePageBytes;
      *reinterpret_cast<void**>(page) = block.freeHead;
      block.freeHead = page;
    }
    block.freePages = kLanePagesPerBlock;
    free_.push_front(std::move(block));
    // The map keeps a list iterator. It stays valid when splice() moves the block between free_
    // and full_, so later moves only update the flag.
    map_[roundUp(reinterpret_cast<uintptr_t>(base), kLaneBlockBytes)] = Where{free_.begin(), false};
  }
  auto it = free_.begin();
  void* page = it->freeHead;
  // A free page stores the link to the next one in its own first bytes, so the link must be read
  // before the caller overwrites the page.
  it->freeHead = *static_cast<void**>(page);
  --it->freePages;
  if (it->freePages == 0) {
    full_.splice(full_.begin(), free_, it);
    map_[roundUp(reinterpret_cast<uintptr_t>(it->memory.get()), kLaneBlockBytes)].full = true;
  }
  return page;
}

bool LanePagePool::givePage(void* page) {
  auto found = findUnit(map_, page, kLaneBlockBytes,
                        [](const Where& w) { return reinterpret_cast<uintptr_t>(w.block->memory.get()); });
  if (found == map_.end()) {
    debugAbort("deallocate", kLinePageNotFound);
    return false;
  }
  // Copied, because the erase at the end removes the entry that found points to.
  const uintptr_t key = found->first;
  Where where = found->second;
  if (where.full) {
    free_.splice(free_.begin(), full_, where.block);
    map_[key].full = false;
  }
  Block& block = *where.block;
  *static_cast<void**>(page) = block.freeHead;
  block.freeHead = page;
  ++block.freePages;
  // One block with free pages is kept even when wholly unused; otherwise a take and give in turn
  // could allocate and free a block each time.
  if (block.freePages == kLanePagesPerBlock && free_.size() > 1) {
    free_.erase(where.block);
    map_.erase(key);
  }
  return true;
}

void LanePagePool::releaseAll() {
  free_.clear();
  full_.clear();
  map_.clear();
}

// ---------------------------------------------------------------------------

int32_t LaneSlabAllocator::sizeClass(size_t size) {
  // Checked in full width: a huge size never wraps into a small class.
  if (size == 0 || size > kLaneMaxClassBytes) return -1;
  // Rounds up to whole steps, counted from 0: a size of exactly one step gives class 0, one byte
  // more gives class 1.
  return static_cast<int32_t>((size + kLaneClassStep - 1) / kLaneClassStep) - 1;
}

uint32_t LaneSlabAllocator::elementsPerPage(int32_t sizeClass) {
  return static_cast<uint32_t>(kLanePageBytes / (kLaneClassStep * static_cast<size_t>(sizeClass + 1)));
}

size_t LaneSlabAllocator::chunkCount(int32_t c) const {
  if (c < 0 || c >= static_cast<int32_t>(kLaneSizeClasses)) return 0;
  size_t count = classes_[c].size();
  // Full chunks of all classes share one list, so they have to be picked out by class.
  for (const Chunk& chunk : full_) count += chunk.sizeClass == c ? 1 : 0;
  return count;
}

void* LaneSlabAllocator::allocate(size_t size) {
  const int32_t c = sizeClass(size);
  // No chunk records this memory; deallocate() recognises it by the size alone.
  if (c < 0) return new (std::nothrow) uint8_t[size];
  ChunkList& list = classes_[c];
  if (list.empty()) {
    auto* page = static_cast<uint8_t*>(pages_.takePage());
    // Nothing has been changed yet, so a failed page request leaves the lists and the map as they
    // were.
    if (page == nullptr) return nullptr;
    Chunk chunk;
    chunk.start = page;
    chunk.sizeClass = static_cast<uint16_t>(c);
    const size_t element = kLaneClassStep * static_cast<size_t>(c + 1);
    const uint32_t count = elementsPerPage(c);
    // The free list in address order; the remainder of the page stays unused.
    for (uint32_t i = count; i > 0; --i) {
      uint8_t* at = page + (i - 1) * element;
      *reinterpret_cast<void**>(at) = chunk.freeHead;
      chunk.freeHead = at;
    }
    list.push_back(chunk);
    map_[roundUp(reinterpret_cast<uintptr_t>(page), kLanePageBytes)] = Where{std::prev(list.end()), false};
  }
  auto it = list.begin();
  void* element = it->freeHead;
  it->freeHead = *static_cast<void**>(element);
  ++it->inUse;
  // The last element is gone. Moving the chunk to full_ keeps the rule that the front of a class
  // list can serve the next request.
  if (it->freeHead == nullptr) {
    full_.splice(full_.begin(), list, it);
    map_[roundUp(reinterpret_cast<uintptr_t>(it->start), kLanePageBytes)].full = true;
  }
  return element;
}

const LaneSlabAllocator::Where* LaneSlabAllocator::find(const void* pointer) const {
  auto found = findUnit(map_, pointer, kLanePageBytes,
                        [](const Where& w) { return reinterpret_cast<uintptr_t>(w.chunk->start); });
  return found == map_.end() ? nullptr : &found->second;
}

bool LaneSlabAllocator::owns(const void* pointer) const { return find(pointer) != nullptr; }

void LaneSlabAllocator::deallocate(void* pointer, size_t size) {
  // Must make the same choice as allocate(), which is why the caller has to pass the original
  // size.
  if (sizeClass(size) < 0) {
    delete[] static_cast<uint8_t*>(pointer);
    return;
  }
  if (pointer == nullptr) return;
  const Where* found = find(pointer);
  if (found == nullptr) {
    // Freed on another thread than the one that took it, or with a wrong
    // size: the memory is kept.
    debugAbort("deallocate", kLineChunkNotFound);
    ENGINE_ASSERT(found != nullptr);
    return;
  }
  const ChunkList::iterator chunk = found->chunk;
  const uintptr_t key = roundUp(reinterpret_cast<uintptr_t>(chunk->start), kLanePageBytes);
  ChunkList& list = classes_[chunk->sizeClass];
  if (found->full) {
    // Back at the front, so the next allocation of this class reuses this chunk first.
    list.splice(list.begin(), full_, chunk);
    map_[key].full = false;
  }
  *static_cast<void**>(pointer) = chunk->freeHead;
  chunk->freeHead = pointer;
  --chunk->inUse;
  // The last chunk in a class list stays even when empty, which spares rebuilding its free list on
  // the next allocation. The page start is saved first because the erase destroys the chunk.
  if (chunk->inUse == 0 && list.size() > 1) {
    uint8_t* page = chunk->start;
    list.erase(chunk);
    map_.erase(key);
    pages_.givePage(page);
  }
}

// Pages go back before the blocks are dropped, as givePage() writes its link into the page. Heap
// allocations outside the size classes are not tracked and stay untouched.
void LaneSlabAllocator::releaseAll() {
  for (ChunkList& list : classes_) {
    for (Chunk& chunk : list) pages_.givePage(chunk.start);
    list.clear();
  }
  for (Chunk& chunk : full_) pages_.givePage(chunk.start);
  full_.clear();
  map_.clear();
  pages_.releaseAll();
}

// ---------------------------------------------------------------------------

LanePoolManager::LanePoolManager() : generation_(gGeneration.fetch_add(1) + 1) {
  for (auto& slot : slots_) slot = std::make_unique<LaneSlabAllocator>();
}

LanePoolManager::~LanePoolManager() {
  for (size_t i = kLaneSlotCount; i > 0; --i) slots_[i - 1].reset();
}

void LanePoolManager::create() {
  if (gManager.load() != nullptr) return;
  gManager.store(std::unique_ptr<LanePoolManager>(new LanePoolManager()).release());
}

// The global pointer becomes null before the destructor runs, so instance() no longer hands out a
// manager being torn down. Without a manager this does nothing.
void LanePoolManager::destroy() { std::unique_ptr<LanePoolManager> gone(gManager.exchange(nullptr)); }

LanePoolManager* LanePoolManager::instance() { return gManager.load(); }

LaneAllocatorBase* LanePoolManager::threadAllocator(bool assign) {
  // The generation check rejects a pointer left from a destroyed manager, whose slots are gone.
  if (tAssignment.generation == generation_ && tAssignment.allocator != nullptr) return tAssignment.allocator;
  if (!assign) return nullptr;
  // The counter saturates at the slot count.
  uint32_t taken = slotCounter_.load();
  // A failed exchange reloads taken, so the body is empty. If two threads both read 3, one claims
  // slot 3 and the other retries with 4. Once the slots run out, threads share the fallback, which
  // goes directly to the heap.
  while (taken < kLaneSlotCount && !slotCounter_.compare_exchange_weak(taken, taken + 1)) {
  }
  LaneAllocatorBase* mine = taken < kLaneSlotCount ? static_cast<LaneAllocatorBase*>(slots_[taken].get()) : &fallback_;
  tAssignment.generation = generation_;
  tAssignment.allocator = mine;
  return mine;
}

void* PoolAllocate(size_t size) {
  LanePoolManager* manager = LanePoolManager::instance();
  if (manager == nullptr) {
    debugAbort("alloc", kLineAllocNoPool);
    return nullptr;
  }
  return manager->threadAllocator(true)->allocate(size);
}

void PoolDeallocate(void* pointer, size_t size) {
  LanePoolManager* manager = LanePoolManager::instance();
  if (manager == nullptr) {
    debugAbort("dealloc", kLineDeallocNoPool);
    return;
  }
  // Passing false keeps a release from claiming a slot: a thread that has not allocated from this
  // manager has nothing of its own to return.
  LaneAllocatorBase* mine = manager->threadAllocator(false);
  if (mine == nullptr) {
    debugAbort("deallocate", kLineDeallocNoThread);
    ENGINE_ASSERT(mine != nullptr);
    return;
  }
  mine->deallocate(pointer, size);
}

void* PoolDecoderAllocate(size_t size) { return PoolAllocate(size); }

void PoolDecoderRelease(void* pointer, size_t size) {
  // A null pointer stops here, before the pool lookup, so releasing nothing logs no debugAbort
  // line even when no pool exists.
  if (pointer != nullptr && size != 0) PoolDeallocate(pointer, size);
}

}  // namespace lane
