/*
 * Finds the fog record that holds at a zoom level, or builds one from two neighbours when the zoom
 * falls between their ranges. One template serves both record types: the Start and End overloads
 * hide their different range fields, and the Interpolate overloads decide what a gap yields.
 * MixFogRecords blends two full records and is used both for such gaps and by callers that fade
 * between skies.
 */
#include "map_base/sky/sky_fog_records.h"

#include <algorithm>
#include <vector>

#include "qtk/stable_sort.h"

namespace maco {

namespace {

float Lerp(float a, float b, float x) { return a + (b - a) * x; }

float Start(const SimpleFogRecord& r) { return r.zoomStart; }
float End(const SimpleFogRecord& r) { return r.zoomEnd; }
float Start(const FullFogRecord& r) { return r.minLevel; }
float End(const FullFogRecord& r) { return r.maxLevel; }

// Starts from the later record, so the texture id, which cannot be blended, is taken from there.
// The unnamed fourth parameter is there only so that the template can call both overloads alike.
SimpleFogRecord Interpolate(const SimpleFogRecord& a, const SimpleFogRecord& b, float x, const SimpleFogRecord&) {
  SimpleFogRecord out = b;
  out.distanceFactor = Lerp(a.distanceFactor, b.distanceFactor, x);
  out.opacity = Lerp(a.opacity, b.opacity, x);
  out.zoomStart = Lerp(a.zoomStart, b.zoomStart, x);
  out.zoomEnd = Lerp(a.zoomEnd, b.zoomEnd, x);
  return out;
}

FullFogRecord Interpolate(const FullFogRecord& a, const FullFogRecord& b, float x, const FullFogRecord& start) {
  // Only colour, depth, transmit and height change; the pitch and zoom
  // range stay those of the record the look-up started from.
  FullFogRecord mixed = MixFogRecords(a, b, x);
  // `start` is the caller's output record, which the result then overwrites; building a separate
  // copy and returning it by value keeps the two from interfering.
  FullFogRecord out = start;
  for (int n = 0; n < 4; ++n) {
    // MixFogRecords leaves the fourth colour component at the earlier record's value, so it is
    // taken from the later one here.
    out.fogColor[n] = n < 3 ? mixed.fogColor[n] : b.fogColor[n];
    out.sunColor[n] = mixed.sunColor[n];
  }
  out.depthEnable = mixed.depthEnable;
  out.depthBegin = mixed.depthBegin;
  out.depthEnd = mixed.depthEnd;
  out.depthDensity = mixed.depthDensity;
  out.depthCurve = mixed.depthCurve;
  out.transmitEnable = mixed.transmitEnable;
  out.transmitCurve = mixed.transmitCurve;
  out.heightEnable = mixed.heightEnable;
  out.heightMin = mixed.heightMin;
  out.heightMax = mixed.heightMax;
  out.heightCurve = mixed.heightCurve;
  return out;
}

template <typename Record>
bool Lookup(const std::vector<Record>& records, float zoom, Record* out) {
  // The empty list has to be ruled out before front() and back() are used below. `out` is written
  // only on success.
  if (records.empty() || out == nullptr) return false;
  // Looked up every frame: the order and its sort keep their storage.
  thread_local std::vector<const Record*> sorted;
  thread_local std::vector<const Record*> scratch;
  // Clearing drops the pointers of the last call, which may refer to records that no longer exist,
  // but keeps the capacity.
  sorted.clear();
  for (const Record& r : records) sorted.push_back(&r);
  // Sorts pointers, so the caller's list stays as it is. Records with equal ranges keep their list
  // order, and the first of them wins.
  qtk::StableSort(&sorted, &scratch, [](const Record* a, const Record* b) {
    return Start(*a) != Start(*b) ? Start(*a) < Start(*b) : End(*a) < End(*b);
  });
  if (zoom < Start(*sorted.front()) || zoom > End(*sorted.back())) return false;
  // Both ends are inclusive, and the earlier record wins a shared bound: with ranges 3 to 10 and
  // 10 to 15, zoom 10 takes the first.
  for (const Record* r : sorted) {
    if (Start(*r) <= zoom && zoom <= End(*r)) {
      *out = *r;
      return true;
    }
  }
  for (size_t i = 0; i + 1 < sorted.size(); ++i) {
    const Record& a = *sorted[i];
    const Record& b = *sorted[i + 1];
    // Reached only when no record contains the zoom. If one record ends at 10 and the next starts
    // at 11, zoom 10.25 gives x = 0.25. The test does not ask for a zoom beyond End(a), so the
    // clamp at 0 prevents extrapolation.
    if (zoom - 1.0f <= End(a) && zoom <= Start(b)) {
      const float x = std::min(std::max(zoom - End(a), 0.0f), 1.0f);
      *out = Interpolate(a, b, x, *out);
      return true;
    }
  }
  return false;
}

}  // namespace

// The result points into the table and is valid only as long as the table is. Type 0, the default
// sky type of a frame, gives null, which the fog layout treats as no fog.
const std::vector<SimpleFogRecord>* SimpleFogRecordsOf(const SkyFogTable* table, int32_t type) {
  if (table == nullptr || type < 1 || type > kFogSkyTypes) return nullptr;
  return &table->simple[type - 1];
}

const std::vector<FullFogRecord>* FullFogRecordsOf(const SkyFogTable* table, int32_t type) {
  if (table == nullptr || type < 1 || type > kFogSkyTypes) return nullptr;
  return &table->full[type - 1];
}

bool LookupFogRecord(const std::vector<SimpleFogRecord>& records, float zoom, SimpleFogRecord* out) {
  return Lookup(records, zoom, out);
}

bool LookupFogRecord(const std::vector<FullFogRecord>& records, float zoom, FullFogRecord* out) {
  return Lookup(records, zoom, out);
}

// The switches change over at once, even at x = 0, while the numbers glide: a depthEnd going from
// 1000 to 3000 is 1500 at x = 0.25.
FullFogRecord MixFogRecords(const FullFogRecord& a, const FullFogRecord& b, float x) {
  FullFogRecord out = a;
  for (int n = 0; n < 3; ++n) out.fogColor[n] = Lerp(a.fogColor[n], b.fogColor[n], x);
  for (int n = 0; n < 4; ++n) out.sunColor[n] = Lerp(a.sunColor[n], b.sunColor[n], x);
  out.depthBegin = Lerp(a.depthBegin, b.depthBegin, x);
  out.depthEnd = Lerp(a.depthEnd, b.depthEnd, x);
  out.depthDensity = Lerp(a.depthDensity, b.depthDensity, x);
  out.depthCurve = Lerp(a.depthCurve, b.depthCurve, x);
  out.transmitCurve = Lerp(a.transmitCurve, b.transmitCurve, x);
  out.heightMin = Lerp(a.heightMin, b.heightMin, x);
  out.heightMax = Lerp(a.heightMax, b.heightMax, x);
  out.heightCurve = Lerp(a.heightCurve, b.heightCurve, x);
  out.depthEnable = b.depthEnable;
  out.transmitEnable = b.transmitEnable;
  out.heightEnable = b.heightEnable;
  return out;
}

}  // namespace maco
