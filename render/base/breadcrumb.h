// GPU-operation breadcrumbs and timing probes.
//
// Breadcrumbs: before GPU operations and at a few points of the frame the
// engine writes what it is about to do into one process-wide 1024-byte
// record in static storage, so that a crash dump shows the last operations.
// Nothing in the engine reads the record back. Writes take no lock: each
// byte is a relaxed atomic store, so concurrent writers may interleave and
// the record shows whatever the last writer left. Multi-byte values are
// stored little-endian.
//
// Timing probes: layout and scene code brackets its phases with
// TimingProbe::Begin / TimingProbe::End under a probe key (2000 scene update,
// 2001 layout pass, 2003 and 2004 its two halves, a layout node's id for the
// node). While the probes are switched on (TimingProbe::SetLevel) every end
// adds the phase's duration to its key in the framework's timing-profile
// registry: how often the phase ran, its total and its longest duration,
// read back with TimingProfileRegistry::Read or Snapshot. Switched off (the
// default) Begin costs one relaxed atomic load and End one clock read (the
// time it leaves in the caller's slot); neither allocates.
#pragma once

#include <stdint.h>

#include <atomic>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qtk/lock.h"

namespace vitrel {

class Breadcrumb {
 public:
  static constexpr int32_t kRecordSize = 1024;
  static constexpr int32_t kKindCount = 18;
  // Kinds with a fixed use.
  static constexpr int32_t kKindDump = 0;            // offset 4 (size at 16)
  static constexpr int32_t kKindVertexBuffer = 1;    // offset 20 (+ offset, size)
  static constexpr int32_t kKindIndexBuffer = 2;     // offset 32 (+ offset, size)
  static constexpr int32_t kKindGpuUsedBytes = 5;    // offset 92
  static constexpr int32_t kKindLayoutNode = 6;      // offset 96
  static constexpr int32_t kKindVertexDestroy = 7;   // offset 100
  static constexpr int32_t kKindTriple = 9;          // offset 108
  static constexpr int32_t kKindStorageBuffer = 12;  // offset 138
  static constexpr int32_t kKindObject0 = 13;        // offset 150
  static constexpr int32_t kKindText = 17;           // offset 202
  static constexpr int32_t kTextOffset = 202;
  static constexpr int32_t kTextCapacity = 822;
  static constexpr int32_t kMaxTextLength = 820;

  // Byte offset of a kind in the record; -1 for a kind outside 0..17.
  static int32_t OffsetOf(int32_t kind);

  // Calls with a kind outside 0..17 change nothing.
  // 4 bytes at the kind's offset.
  static void SetValue(const int32_t& kind, const int32_t& value);
  // offset at the kind's offset + 4, size at + 8.
  static void SetRange(const int32_t& kind, const uint32_t& offset, const uint32_t& size);
  // The three 64-bit words of a 24-byte command token at the kind's offset,
  // + 8 and + 16.
  static void SetToken(const int32_t& kind, const void* token24);
  // Dump id at offset 4, size at offset 16.
  static void SetDumpAndSize(const int32_t& dump_id, const int32_t& size);
  // The last texture created: width at 8, height at 10, format at 12.
  static void SetTextureSize(const uint16_t& width, const uint16_t& height, const uint32_t& format);
  // Three values at 108, 112, 116.
  static void SetTriple(const int32_t& a, const int32_t& b, const int32_t& c);
  // Object record 0..2 (kinds 13..15): the pointer's 8 bytes, then a and b.
  // Other record numbers change nothing.
  static void SetObject(const int32_t& record, const void* pointer, const int32_t& a, const int32_t& b);
  // Copies a text of 1..820 characters with its NUL into the text area;
  // any other text (null, empty, longer) leaves an empty text.
  static void SetText(const char* text);

  // The record itself (for crash-dump tooling and tests).
  static const uint8_t* Data();
  // Zeroes the record (tests).
  static void ClearForTesting();
};

// The figures of one probe key, durations in microseconds.
struct TimingProbeStats {
  int64_t count = 0;
  int64_t total_micros = 0;
  int64_t max_micros = 0;
};

// Per-framework registry the timing probes record into: the figures of
// every probe key that ended while the probes were on. Owned and destroyed
// by its owner; any thread may record and read.
class TimingProfileRegistry {
 public:
  TimingProfileRegistry();
  ~TimingProfileRegistry();
  TimingProfileRegistry(const TimingProfileRegistry&) = delete;
  TimingProfileRegistry& operator=(const TimingProfileRegistry&) = delete;

  // Adds one duration under `key` (a negative duration counts as 0). The
  // first duration of a key allocates its entry; later ones allocate
  // nothing.
  void Record(int32_t key, int64_t micros);
  // The figures of `key`; false (and `out` untouched) when nothing was
  // recorded under it.
  bool Read(int32_t key, TimingProbeStats* out) const;
  // Every recorded key with its figures, in ascending key order.
  std::vector<std::pair<int32_t, TimingProbeStats>> Snapshot() const;
  // Forgets every figure.
  void Clear();

 private:
  mutable qtk::RWLock lock_;
  std::unordered_map<int32_t, TimingProbeStats> entries_;  // guarded by lock_
};

// Probe keys in use.
inline constexpr int32_t kProbeSceneUpdate = 2000;
inline constexpr int32_t kProbeLayout = 2001;
inline constexpr int32_t kProbeLayoutFirstHalf = 2003;
inline constexpr int32_t kProbeLayoutSecondHalf = 2004;

// Probe levels in use: the passes (2) and the layout nodes (3).
inline constexpr int32_t kProbeLevelPass = 2;
inline constexpr int32_t kProbeLevelNode = 3;

class TimingProbe {
 public:
  // Switches the probes of every level up to `level` on, process-wide; 0
  // (the default) switches every probe off. A probe records when it began
  // while the probes were on and its level is on when it ends.
  static void SetLevel(int32_t level) { level_.store(level, std::memory_order_relaxed); }
  static int32_t Level() { return level_.load(std::memory_order_relaxed); }

  // The start slot's value: 0 while the probes are off, else the wall-clock
  // time in microseconds.
  static int64_t Begin() { return level_.load(std::memory_order_relaxed) > 0 ? StartTime() : 0; }
  // Stores the wall-clock time in microseconds into *start_slot (nothing for
  // a null slot). When the slot held a start, `level` is switched on and
  // there are a registry and a key, the time since the start is recorded
  // under *key.
  static void End(TimingProfileRegistry* registry, const int32_t* key, int64_t* start_slot, int32_t level);

 private:
  static int64_t StartTime();

  static std::atomic<int32_t> level_;
};

}  // namespace vitrel
