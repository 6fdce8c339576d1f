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
// TimingProbe::Begin / TimingProbe::End; the end only stores the current
// wall-clock time into the caller's slot.
#pragma once

#include <stdint.h>

#include <unordered_map>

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

// Per-framework (and per-map-view) registry addressed by timing probes. The
// probes store nothing here; the registry keeps its locked map only so that
// owners can hand it around. Owned and destroyed by its owner.
// Placeholder: an empty map behind a lock; collects no timings yet.
class TimingProfileRegistry {
 public:
  TimingProfileRegistry();
  ~TimingProfileRegistry();
  TimingProfileRegistry(const TimingProfileRegistry&) = delete;
  TimingProfileRegistry& operator=(const TimingProfileRegistry&) = delete;

 private:
  qtk::RWLock lock_;
  std::unordered_map<int32_t, int64_t> entries_;
};

// Probe keys in use.
inline constexpr int32_t kProbeSceneUpdate = 2000;
inline constexpr int32_t kProbeLayout = 2001;
inline constexpr int32_t kProbeLayoutFirstHalf = 2003;
inline constexpr int32_t kProbeLayoutSecondHalf = 2004;

// Placeholder: End only writes the time into the start slot; no timing is
// recorded yet.
class TimingProbe {
 public:
  // Initial value of a start slot.
  static int64_t Begin() { return 0; }
  // Stores the wall-clock time in microseconds into *start_slot (nothing for
  // a null slot). Registry, key and level are not used.
  static void End(TimingProfileRegistry* registry, const int32_t* key, int64_t* start_slot, int32_t level);
};

}  // namespace vitrel
