/*
 * Keeps two sorts of run-time records. Breadcrumb writes small values at fixed offsets of one
 * static byte array, shared by every caller, without a lock: each byte is stored atomically, but a
 * value of several bytes can be seen half written. TimingProbe takes a start time, and its End
 * passes the elapsed microseconds to a TimingProfileRegistry, which keeps count, total and maximum
 * per key under a read-write lock. End records only while the probe level is above zero.
 */
#include "render/base/breadcrumb.h"

#include <string.h>

#include <algorithm>

#include "qtk/clock.h"

namespace vitrel {

namespace {

// The record. Every byte is written with a relaxed atomic store: the writes
// cost what plain stores cost, and concurrent writers never make the
// program's behaviour undefined.
alignas(8) uint8_t g_breadcrumb_record[Breadcrumb::kRecordSize];

// Start offsets by kind. Slots differ in size, and some, such as 138 and 150, are not multiples of
// 4, which byte-wise stores allow.
constexpr int32_t kBreadcrumbOffsets[Breadcrumb::kKindCount] = {
    4, 20, 32, 44, 68, 92, 96, 100, 104, 108, 120, 128, 138, 150, 166, 182, 198, 202,
};

inline void BreadcrumbStoreByte(int32_t offset, uint8_t value) {
  __atomic_store_n(&g_breadcrumb_record[offset], value, __ATOMIC_RELAXED);
}

// Little-endian store of `size` bytes of `value`; the caller keeps it inside
// the record.
inline void BreadcrumbStore(int32_t offset, uint64_t value, int32_t size) {
  // The low byte goes first: 0x01020304 is stored as 04 03 02 01 on a host of either byte order.
  for (int32_t i = 0; i < size; ++i) {
    BreadcrumbStoreByte(offset + i, static_cast<uint8_t>(value >> (8 * i)));
  }
}

}  // namespace

int32_t Breadcrumb::OffsetOf(int32_t kind) {
  if (kind < 0 || kind >= kKindCount) return -1;
  return kBreadcrumbOffsets[kind];
}

void Breadcrumb::SetValue(const int32_t& kind, const int32_t& value) {
  int32_t offset = OffsetOf(kind);
  if (offset < 0) return;
  BreadcrumbStore(offset, static_cast<uint32_t>(value), 4);
}

// The slot's first four bytes are left alone: a slot at 20 gets offset in 24-27 and size in 28-31,
// just short of 32.
void Breadcrumb::SetRange(const int32_t& kind, const uint32_t& offset, const uint32_t& size) {
  int32_t at = OffsetOf(kind);
  if (at < 0) return;
  BreadcrumbStore(at + 4, offset, 4);
  BreadcrumbStore(at + 8, size, 4);
}

void Breadcrumb::SetToken(const int32_t& kind, const void* token24) {
  int32_t at = OffsetOf(kind);
  if (at < 0 || token24 == nullptr) return;
  uint64_t words[3];
  // memcpy lets token24 be unaligned; 24 readable bytes are required.
  memcpy(words, token24, sizeof(words));
  for (int i = 0; i < 3; ++i) BreadcrumbStore(at + 8 * i, words[i], 8);
}

void Breadcrumb::SetDumpAndSize(const int32_t& dump_id, const int32_t& size) {
  BreadcrumbStore(4, static_cast<uint32_t>(dump_id), 4);
  BreadcrumbStore(16, static_cast<uint32_t>(size), 4);
}

void Breadcrumb::SetTextureSize(const uint16_t& width, const uint16_t& height, const uint32_t& format) {
  // Fills bytes 8 to 15, the gap between the two values SetDumpAndSize writes at 4 and 16.
  BreadcrumbStore(8, width, 2);
  BreadcrumbStore(10, height, 2);
  BreadcrumbStore(12, format, 4);
}

void Breadcrumb::SetTriple(const int32_t& a, const int32_t& b, const int32_t& c) {
  BreadcrumbStore(108, static_cast<uint32_t>(a), 4);
  BreadcrumbStore(112, static_cast<uint32_t>(b), 4);
  BreadcrumbStore(116, static_cast<uint32_t>(c), 4);
}

void Breadcrumb::SetObject(const int32_t& record, const void* pointer, const int32_t& a, const int32_t& b) {
  if (record < 0 || record > 2) return;
  int32_t at = kBreadcrumbOffsets[kKindObject0 + record];
  BreadcrumbStore(at, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)), 8);
  BreadcrumbStore(at + 8, static_cast<uint32_t>(a), 4);
  BreadcrumbStore(at + 12, static_cast<uint32_t>(b), 4);
}

void Breadcrumb::SetText(const char* text) {
  // Looking one byte past the limit is enough to spot text that is too long, which is stored as
  // empty text and not cut.
  size_t length = text ? strnlen(text, kMaxTextLength + 1) : 0;
  if (length < 1 || length > static_cast<size_t>(kMaxTextLength)) {
    BreadcrumbStoreByte(kTextOffset, 0);
    return;
  }
  for (size_t i = 0; i < length; ++i) {
    BreadcrumbStoreByte(kTextOffset + static_cast<int32_t>(i), static_cast<uint8_t>(text[i]));
  }
  BreadcrumbStoreByte(kTextOffset + static_cast<int32_t>(length), 0);
}

const uint8_t* Breadcrumb::Data() { return g_breadcrumb_record; }

void Breadcrumb::ClearForTesting() {
  for (int32_t i = 0; i < kRecordSize; ++i) BreadcrumbStoreByte(i, 0);
}

TimingProfileRegistry::TimingProfileRegistry() { qtk::RWLockInit(&lock_); }

TimingProfileRegistry::~TimingProfileRegistry() {
  qtk::RWLockWriteLock(&lock_);
  entries_.clear();
  qtk::RWLockUnlock(&lock_);
  qtk::RWLockDestroy(&lock_);
}

void TimingProfileRegistry::Record(int32_t key, int64_t micros) {
  // A clock set back between start and end gives a negative span, counted as 0.
  if (micros < 0) micros = 0;
  qtk::RWLockWriteGuard hold(&lock_);
  TimingProbeStats& stats = entries_[key];
  ++stats.count;
  stats.total_micros += micros;
  if (micros > stats.max_micros) stats.max_micros = micros;
}

bool TimingProfileRegistry::Read(int32_t key, TimingProbeStats* out) const {
  qtk::RWLockReadGuard hold(&lock_);
  auto found = entries_.find(key);
  if (found == entries_.end()) return false;
  if (out != nullptr) *out = found->second;
  return true;
}

std::vector<std::pair<int32_t, TimingProbeStats>> TimingProfileRegistry::Snapshot() const {
  std::vector<std::pair<int32_t, TimingProbeStats>> figures;
  {
    qtk::RWLockReadGuard hold(&lock_);
    figures.assign(entries_.begin(), entries_.end());
  }
  // Sorted after the lock is released, on the copy, so writers are not held up.
  std::sort(figures.begin(), figures.end(),
            [](const std::pair<int32_t, TimingProbeStats>& a, const std::pair<int32_t, TimingProbeStats>& b) {
              return a.first < b.first;
            });
  return figures;
}

void TimingProfileRegistry::Clear() {
  qtk::RWLockWriteGuard hold(&lock_);
  entries_.clear();
}

std::atomic<int32_t> TimingProbe::level_{0};

int64_t TimingProbe::StartTime() {
  // A start is never 0: 0 marks a probe begun while the probes were off.
  const int64_t now = qtk::WallClockMicros();
  return now > 0 ? now : 1;
}

void TimingProbe::End(TimingProfileRegistry* registry, const int32_t* key, int64_t* start_slot, int32_t level) {
  if (start_slot == nullptr) return;
  // The slot is reset to now before the remaining checks, so a second End on it times the stretch
  // since this one: start 100, end 150, end 180 gives 50 and 30.
  const int64_t start = *start_slot;
  const int64_t now = qtk::WallClockMicros();
  *start_slot = now;
  if (start == 0 || registry == nullptr || key == nullptr) return;
  const int32_t on = level_.load(std::memory_order_relaxed);
  // With level 2 on, probes of level 1 and 2 count and level 3 does not.
  if (on <= 0 || level > on) return;
  registry->Record(*key, now - start);
}

}  // namespace vitrel
