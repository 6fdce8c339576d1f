/*
 * Checks a binary route buffer and loads it into the parser's members. ParseRoute starts from a
 * cleared state and hands over to ParseBuffer, which proves the header, the checksum, the section
 * offsets, the counts and the section extents before it decodes a record. Status words and points
 * are copied into vectors, with points turned into world coordinates and running distances. The
 * flags and road names stay pointers into the caller's buffer, so that buffer must outlive their
 * use. A failed parse leaves its reason in m_refusal and the route data empty.
 */
#include "overlay/route/map_route_overlay_binary_parser.h"

#include <math.h>

#include <algorithm>

#include "overlay/route/route_data_check.h"
#include "overlay/route/route_data_constants.h"
#include "overlay/route/route_parser_support.h"
#include "qtk/checksum.h"

namespace veld {

using namespace route_data;

namespace {

// True when `count` records of `width` bytes after a count word at `offset`
// end inside `size` bytes (taken in 64 bits).
bool RecordsFit(uint32_t offset, int32_t count, uint32_t width, uint32_t size) {
  if (count < 0) return false;
  // In 32 bits, 536,870,912 records of 8 bytes would wrap to 0 and seem to fit. The end is
  // exclusive, so a section may finish exactly at the buffer's last byte.
  const uint64_t end = static_cast<uint64_t>(offset) + kCountBytes + static_cast<uint64_t>(count) * width;
  return end <= size;
}

// One section's bytes, [start, end).
struct SectionSpan {
  uint64_t start;
  uint64_t end;
};

// True when no two sections share a byte.
bool SectionsApart(SectionSpan* spans, size_t count) {
  // Once sorted by start, comparing neighbours is enough to find any overlap. The caller's array
  // is reordered by this.
  std::sort(spans, spans + count, [](const SectionSpan& a, const SectionSpan& b) { return a.start < b.start; });
  for (size_t i = 1; i < count; ++i) {
    // Sections may touch: [100, 140) and [140, 160) pass, [100, 140) and [139, 160) do not.
    if (spans[i].start < spans[i - 1].end) return false;
  }
  return true;
}

}  // namespace

// The caller must have checked that pointOffset is at least the minimum header size and inside the
// buffer, or the reads and subtractions here leave it. Without the header tag only the bytes from
// the point section on are covered.
uint32_t CMapRouteOverLayBinaryParser::Checksum(const uint8_t* data, uint32_t size, uint32_t pointOffset) {
  const uint32_t body = qtk::Crc32(data + pointOffset, size - pointOffset);
  if (ReadUint32(data + kHeaderChecksumTagAt) != kHeaderChecksumTag) return body;
  // The header up to the checksum word, then everything after it.
  const uint32_t header = qtk::Crc32(data, pointOffset - kChecksumBytes);
  // Carries the header's CRC on over the rest, as if the two pieces were adjacent. The stored
  // checksum word between them is left out, since it cannot cover itself.
  return qtk::Crc32Update(header, data + pointOffset, size - pointOffset);
}

// Leaves m_refusal alone: ParseBuffer sets the reason and then clears, and ParseRoute still has to
// log it.
void CMapRouteOverLayBinaryParser::Clear() {
  m_nPntNum = 0;
  m_nLineNum = 0;
  m_nFlagNum = 0;
  m_nRoadNum = 0;
  m_states.clear();
  m_xs.clear();
  m_ys.clear();
  m_dists.clear();
  // These two pointers refer to the caller's buffer, so they are dropped and not freed.
  m_flags = nullptr;
  m_roadNames = nullptr;
  m_roadNamesSize = 0;
}

bool CMapRouteOverLayBinaryParser::CheckSection(const char* name, int32_t offset, uint32_t size) {
  // The section's count word must lie inside the buffer.
  if (offset < 1 || static_cast<uint64_t>(offset) + kCountBytes > size) {
    ROUTE_LOGW("[this=%p]error %s = %d, bufDataSize = %d", static_cast<const void*>(this), name, offset,
               static_cast<int32_t>(size));
    m_refusal.Set("%s %d outside the buffer of %u bytes", name, offset, size);
    return false;
  }
  return true;
}

bool CMapRouteOverLayBinaryParser::CheckRoadSection(const uint8_t* data, uint32_t size, uint32_t roadOffset,
                                                    int32_t roadNum) {
  if (roadNum < 0) return false;
  // Road records have no fixed width, so RecordsFit cannot measure them. Each is a length word, a
  // name of that many bytes and a tail whose size depends on Has3DIndex.
  const uint64_t tail = Has3DIndex() ? kRoadTail3DBytes : kRoadTailBytes;
  const uint64_t start = static_cast<uint64_t>(roadOffset) + kCountBytes;
  uint64_t at = start;
  for (int32_t i = 0; i < roadNum; ++i) {
    // The length word must be known to lie in the buffer before it is read. Sums are kept in 64
    // bits, so a name length near 4 GB fails the next check and does not wrap past it.
    if (at + kRoadNameLengthBytes > size) return false;
    const uint64_t nameLength = ReadUint32(data + at);
    at += kRoadNameLengthBytes + nameLength + tail;
    if (at > size) return false;
  }
  // Set only after the whole walk succeeded, so m_roadNamesSize spans complete records. With no
  // roads it is 0 and the section is still valid.
  m_roadNames = data + start;
  m_roadNamesSize = static_cast<uint32_t>(at - start);
  return true;
}

bool CMapRouteOverLayBinaryParser::CheckDataValid() {
  const int ints = Has3DIndex() ? kExtendedStatusInts : kNarrowStatusInts;
  for (int32_t line = 0; line < m_nLineNum; ++line) {
    // The second word of a status record is its index into the points. Valid indexes run from 0 to
    // m_nPntNum - 1, and an index equal to the count is refused.
    const int32_t index = m_states[static_cast<size_t>(line) * ints + 1];
    if (index < 0 || index >= m_nPntNum) {
      ROUTE_LOGI("[this=%p]Route State 2DIndex Info Error. Line = %d, 2DIndex = %d, pt2DNum = %d.\n",
                 static_cast<void*>(this), line, index, m_nPntNum);
      ROUTE_LOGW("[this=%p]Check Data DrawValid Failure!!!", static_cast<void*>(this));
      return false;
    }
  }
  return true;
}

bool CMapRouteOverLayBinaryParser::ParseRoute(const uint8_t* pBufData, uint32_t bufDataSize, float, float) {
  Clear();
  // A reason left from an earlier parse must not be reported for this one.
  m_refusal = RouteFault();
  const bool parsed = ParseBuffer(pBufData, bufDataSize);
  if (!parsed) {
    LogRefusal(this, m_refusal);
    Clear();
  }
  return parsed;
}

bool CMapRouteOverLayBinaryParser::ParseBuffer(const uint8_t* pBufData, uint32_t bufDataSize) {
  if (pBufData == nullptr) {
    ROUTE_LOGI("[this=%p]pBufData Invalid.\n", static_cast<void*>(this));
    m_refusal.Set("no route buffer");
    return false;
  }
  // Nothing is read before the header is known to be whole.
  if (bufDataSize < kHeaderMinBytes) {
    ROUTE_LOGI("[this=%p]Param Invalid.\n", static_cast<void*>(this));
    m_refusal.Set("a buffer of %u bytes, shorter than its header", bufDataSize);
    return false;
  }
  m_nPointDataOffset = ReadInt32(pBufData + kHeaderPointOffsetAt);
  // The cast makes a negative offset larger than most buffers, so it is refused here. An offset
  // equal to the size passes this test and is stopped by the next one.
  if (static_cast<uint32_t>(m_nPointDataOffset) > bufDataSize) {
    ROUTE_LOGI("[this=%p]Param Invalid.\n", static_cast<void*>(this));
    m_refusal.Set("nPointDataOffset %d outside the buffer of %u bytes", m_nPointDataOffset, bufDataSize);
    return false;
  }
  // The checksum lies after the four offset fields and before the point
  // section, so the point offset is checked before the checksum is read.
  if (m_nPointDataOffset < static_cast<int32_t>(kHeaderMinBytes) ||
      static_cast<uint32_t>(m_nPointDataOffset) >= bufDataSize) {
    ROUTE_LOGW("[this=%p]error nPointDataOffset = %d, bufDataSize = %d", static_cast<void*>(this), m_nPointDataOffset,
               static_cast<int32_t>(bufDataSize));
    m_refusal.Set("nPointDataOffset %d outside the buffer of %u bytes", m_nPointDataOffset, bufDataSize);
    return false;
  }
  const uint32_t pointOffset = static_cast<uint32_t>(m_nPointDataOffset);
  const uint32_t stored = ReadUint32(pBufData + pointOffset - kChecksumBytes);
  if (Checksum(pBufData, bufDataSize, pointOffset) != stored) {
    ROUTE_LOGW("[this=%p]CRC32 error !", static_cast<void*>(this));
    m_refusal.Set("the CRC-32 does not match the buffer");
    return false;
  }
  const int32_t statusOffset = ReadInt32(pBufData + kHeaderStatusOffsetAt);
  const int32_t roadOffset = ReadInt32(pBufData + kHeaderRoadOffsetAt);
  const int32_t flagOffset = ReadInt32(pBufData + kHeaderFlagOffsetAt);
  // The point offset is tested again because so far it is only known to lie inside the buffer, and
  // its whole count word must fit as well. The four counts are read only after this.
  if (!CheckSection("nPointDataOffset", m_nPointDataOffset, bufDataSize) ||
      !CheckSection("nStatusDataOffset", statusOffset, bufDataSize) ||
      !CheckSection("nRoadDataOffset", roadOffset, bufDataSize) ||
      !CheckSection("nFlagDataOffset", flagOffset, bufDataSize)) {
    return false;
  }
  const int32_t pntNum = ReadInt32(pBufData + pointOffset);
  const int32_t lineNum = ReadInt32(pBufData + statusOffset);
  const int32_t flagNum = ReadInt32(pBufData + flagOffset);
  const int32_t roadNum = ReadInt32(pBufData + roadOffset);
  // A route needs at least one point and one status record, and exactly one flag for each point. A
  // route without roads is allowed; a negative road count is refused by CheckRoadSection.
  if (pntNum < 1 || lineNum < 1 || flagNum != pntNum) {
    ROUTE_LOGI("[this=%p]nPntNum = %d, nLineNum = %d.\n", static_cast<void*>(this), pntNum, lineNum);
    m_refusal.Set("%d points, %d status records and %d flags", pntNum, lineNum, flagNum);
    return false;
  }
  const uint32_t statusWidth = Has3DIndex() ? kExtendedStatusBytes : kNarrowStatusBytes;
  const bool pointsFit = RecordsFit(pointOffset, pntNum, kPointBytes, bufDataSize);
  const bool statesFit = RecordsFit(static_cast<uint32_t>(statusOffset), lineNum, statusWidth, bufDataSize);
  const bool flagsFit = RecordsFit(static_cast<uint32_t>(flagOffset), flagNum, 1, bufDataSize);
  if (!pointsFit || !statesFit || !flagsFit ||
      !CheckRoadSection(pBufData, bufDataSize, static_cast<uint32_t>(roadOffset), roadNum)) {
    ROUTE_LOGW("[this=%p]error section past the buffer. nPntNum = %d, nLineNum = %d, roadNum = %d, bufDataSize = %d",
               static_cast<void*>(this), pntNum, lineNum, roadNum, static_cast<int32_t>(bufDataSize));
    m_refusal.Set("a section runs past the buffer of %u bytes (%d points, %d status records, %d roads)", bufDataSize,
                  pntNum, lineNum, roadNum);
    Clear();
    return false;
  }
  // Every section lies in the checksummed bytes after the header, and no
  // two share a byte: a damaged offset that still points inside the buffer
  // is refused here.
  const uint64_t roadEnd = static_cast<uint64_t>(roadOffset) + kCountBytes + m_roadNamesSize;
  SectionSpan spans[] = {
      {pointOffset, pointOffset + kCountBytes + static_cast<uint64_t>(pntNum) * kPointBytes},
      {static_cast<uint64_t>(statusOffset),
       static_cast<uint64_t>(statusOffset) + kCountBytes + static_cast<uint64_t>(lineNum) * statusWidth},
      {static_cast<uint64_t>(flagOffset),
       static_cast<uint64_t>(flagOffset) + kCountBytes + static_cast<uint64_t>(flagNum)},
      {static_cast<uint64_t>(roadOffset), roadEnd},
  };
  // The point section must come first; the other three may follow in any order.
  const bool afterHeader = static_cast<uint32_t>(std::min({statusOffset, roadOffset, flagOffset})) >= pointOffset;
  if (!afterHeader || !SectionsApart(spans, sizeof spans / sizeof spans[0])) {
    m_refusal.Set("sections at %d, %d, %d and %d overlap or lie in the header", m_nPointDataOffset, statusOffset,
                  flagOffset, roadOffset);
    // CheckRoadSection has already set the road name pointer and size, so a refusal at this stage
    // has to reset them.
    Clear();
    return false;
  }
  ROUTE_LOGI("[this=%p]m_nLineNum = %d, m_nPntNum = %d", static_cast<void*>(this), lineNum, pntNum);

  m_nPntNum = pntNum;
  m_nLineNum = lineNum;
  m_nFlagNum = flagNum;
  m_nRoadNum = roadNum;
  // One byte for each point, just after the count word.
  m_flags = pBufData + flagOffset + kCountBytes;
  const size_t statusInts = static_cast<size_t>(lineNum) * (statusWidth / kCountBytes);
  m_states.resize(statusInts);
  const uint8_t* states = pBufData + statusOffset + kCountBytes;
  for (size_t i = 0; i < statusInts; ++i) m_states[i] = ReadInt32(states + i * kCountBytes);

  const size_t count = static_cast<size_t>(pntNum);
  m_xs.resize(count);
  m_ys.resize(count);
  m_dists.resize(count);
  const uint8_t* points = pBufData + pointOffset + kCountBytes;
  for (size_t i = 0; i < count; ++i) {
    const int32_t lon = ReadInt32(points + i * kPointBytes);
    const int32_t lat = ReadInt32(points + i * kPointBytes + kCountBytes);
    // Longitude is stored before latitude. The pair is checked before it is converted, and one bad
    // point refuses the whole route.
    if (!GeoPointInWorld(lon, lat)) {
      m_refusal.Set("point %d outside the world", static_cast<int32_t>(i));
      Clear();
      return false;
    }
    double x = 0.0;
    double y = 0.0;
    GeoToWorld(lon, lat, x, y);
    m_xs[i] = TruncateCoordinate(x);
    m_ys[i] = TruncateCoordinate(y);
    if (i == 0) {
      m_dists[i] = 0.0f;
    } else {
      const double dx = x - m_xs[i - 1];
      const double dy = y - m_ys[i - 1];
      // Distances add up along the line: points at (0, 0), (3, 4) and (3, 10) give 0, 5 and 11.
      m_dists[i] = static_cast<float>(m_dists[i - 1] + sqrt(dx * dx + dy * dy));
    }
  }
  // The checks of every route form; a record past the points fails the
  // binary form's own check as well, whose lines come first.
  const bool statesValid = CheckDataValid();
  // Runs last because it reads the route through this object, whose members must be filled by
  // then.
  if (!CheckRouteContents(*this, &m_refusal) || !statesValid) {
    Clear();
    return false;
  }
  return true;
}

}  // namespace veld
