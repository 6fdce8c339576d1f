/*
 * Reads a binary route buffer into point, status, flag and road name data. ParseRoute drops the
 * former route, checks header, checksum, section offsets and section sizes in that order, and
 * stores counts and tables only once they fit the buffer. Points and statuses are decoded into
 * vectors, while flags and road names stay pointers into the caller's buffer, which must therefore
 * outlive their use. A failed parse leaves the counts at zero and the tables empty.
 */
#include "map_modules/business/overlay/route/map_route_overlay_binary_parser.h"

#include <math.h>

#include "map_modules/business/overlay/route/route_data_constants.h"
#include "map_modules/business/overlay/route/route_parser_support.h"
#include "qtk/checksum.h"

namespace veld {

using namespace route_data;

namespace {

// True when `count` records of `width` bytes after a count word at `offset`
// end inside `size` bytes (taken in 64 bits).
bool RecordsFit(uint32_t offset, int32_t count, uint32_t width, uint32_t size) {
  // A negative count must go first, since the cast below would turn it into a huge unsigned value.
  if (count < 0) return false;
  const uint64_t end = static_cast<uint64_t>(offset) + kCountBytes + static_cast<uint64_t>(count) * width;
  return end <= size;
}

}  // namespace

// Drops the pointers into the last buffer as well as the decoded vectors, so nothing refers to
// memory the caller may have freed.
void CMapRouteOverLayBinaryParser::Clear() {
  m_nPntNum = 0;
  m_nLineNum = 0;
  m_nFlagNum = 0;
  m_nRoadNum = 0;
  m_states.clear();
  m_xs.clear();
  m_ys.clear();
  m_dists.clear();
  m_flags = nullptr;
  m_roadNames = nullptr;
  m_roadNamesSize = 0;
}

// Offset 0 counts as absent and is refused like a negative one. The end is taken in 64 bits, so an
// offset near the 32-bit limit cannot wrap round to a small value.
bool CMapRouteOverLayBinaryParser::CheckSection(const char* name, int32_t offset, uint32_t size) const {
  // The section's count word must lie inside the buffer.
  if (offset < 1 || static_cast<uint64_t>(offset) + kCountBytes > size) {
    ROUTE_LOGW("[this=%p]error %s = %d, bufDataSize = %d", static_cast<const void*>(this), name, offset,
               static_cast<int32_t>(size));
    return false;
  }
  return true;
}

// Road records vary in length, so their total size is found by walking them one by one. Zero roads
// are valid and leave a size of 0.
bool CMapRouteOverLayBinaryParser::CheckRoadSection(const uint8_t* data, uint32_t size, uint32_t roadOffset,
                                                    int32_t roadNum) {
  if (roadNum < 0) return false;
  const uint64_t tail = Has3DIndex() ? kRoadTail3DBytes : kRoadTailBytes;
  const uint64_t start = static_cast<uint64_t>(roadOffset) + kCountBytes;
  uint64_t at = start;
  for (int32_t i = 0; i < roadNum; ++i) {
    // The length word must lie inside the buffer before it is read.
    if (at + kRoadNameLengthBytes > size) return false;
    const uint64_t nameLength = ReadUint32(data + at);
    // Even a name length of 4294967295 cannot wrap here, because the sum is 64 bits wide; the test
    // below then refuses it.
    at += kRoadNameLengthBytes + nameLength + tail;
    if (at > size) return false;
  }
  // Set only after the whole walk succeeded, and starting past the count word. The size fits 32
  // bits because the walk ended inside the buffer.
  m_roadNames = data + start;
  m_roadNamesSize = static_cast<uint32_t>(at - start);
  return true;
}

// Keeps each status record pointing at an existing point: with 5 points, indexes 0 to 4 pass and 5
// fails. It reads m_states and the counts, so it must run after they are filled.
bool CMapRouteOverLayBinaryParser::CheckDataValid() {
  const int ints = Has3DIndex() ? kExtendedStatusInts : kNarrowStatusInts;
  for (int32_t line = 0; line < m_nLineNum; ++line) {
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

// Returns true only with a complete route loaded. The two float arguments are not used.
bool CMapRouteOverLayBinaryParser::ParseRoute(const uint8_t* pBufData, uint32_t bufDataSize, float, float) {
  Clear();
  if (pBufData == nullptr) {
    ROUTE_LOGI("[this=%p]pBufData Invalid.\n", static_cast<void*>(this));
    return false;
  }
  // Nothing is read before the header is known to be whole.
  if (bufDataSize < kHeaderMinBytes) {
    ROUTE_LOGI("[this=%p]Param Invalid.\n", static_cast<void*>(this));
    return false;
  }
  m_nPointDataOffset = ReadInt32(pBufData + kHeaderPointOffsetAt);
  // The cast also catches negative offsets, as -1 becomes 4294967295 and exceeds the buffer size.
  if (static_cast<uint32_t>(m_nPointDataOffset) > bufDataSize) {
    ROUTE_LOGI("[this=%p]Param Invalid.\n", static_cast<void*>(this));
    return false;
  }
  // The checksum lies after the four offset fields and before the point
  // section, so the point offset is checked before the checksum is read.
  if (m_nPointDataOffset < static_cast<int32_t>(kHeaderMinBytes) ||
      static_cast<uint32_t>(m_nPointDataOffset) >= bufDataSize) {
    ROUTE_LOGW("[this=%p]error nPointDataOffset = %d, bufDataSize = %d", static_cast<void*>(this), m_nPointDataOffset,
               static_cast<int32_t>(bufDataSize));
    return false;
  }
  const uint32_t pointOffset = static_cast<uint32_t>(m_nPointDataOffset);
  const uint32_t stored = ReadUint32(pBufData + pointOffset - kChecksumBytes);
  // The sum covers the bytes from the point section to the end of the buffer. The header offsets
  // lie before that range, so they still need the section checks below.
  if (qtk::Crc32(pBufData + pointOffset, bufDataSize - pointOffset) != stored) {
    ROUTE_LOGW("[this=%p]CRC32 error !", static_cast<void*>(this));
    return false;
  }
  const int32_t statusOffset = ReadInt32(pBufData + kHeaderStatusOffsetAt);
  const int32_t roadOffset = ReadInt32(pBufData + kHeaderRoadOffsetAt);
  const int32_t flagOffset = ReadInt32(pBufData + kHeaderFlagOffsetAt);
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
  // A route needs at least one point and one status record, and exactly one flag per point.
  if (pntNum < 1 || lineNum < 1 || flagNum != pntNum) {
    ROUTE_LOGI("[this=%p]nPntNum = %d, nLineNum = %d.\n", static_cast<void*>(this), pntNum, lineNum);
    return false;
  }
  const uint32_t statusWidth = Has3DIndex() ? kExtendedStatusBytes : kNarrowStatusBytes;
  const bool pointsFit = RecordsFit(pointOffset, pntNum, kPointBytes, bufDataSize);
  const bool statesFit = RecordsFit(static_cast<uint32_t>(statusOffset), lineNum, statusWidth, bufDataSize);
  const bool flagsFit = RecordsFit(static_cast<uint32_t>(flagOffset), flagNum, 1, bufDataSize);
  // The road check stands last because it sets members; the short circuit skips it when another
  // section does not fit.
  if (!pointsFit || !statesFit || !flagsFit ||
      !CheckRoadSection(pBufData, bufDataSize, static_cast<uint32_t>(roadOffset), roadNum)) {
    ROUTE_LOGW("[this=%p]error section past the buffer. nPntNum = %d, nLineNum = %d, roadNum = %d, bufDataSize = %d",
               static_cast<void*>(this), pntNum, lineNum, roadNum, static_cast<int32_t>(bufDataSize));
    Clear();
    return false;
  }
  ROUTE_LOGI("[this=%p]m_nLineNum = %d, m_nPntNum = %d", static_cast<void*>(this), lineNum, pntNum);

  m_nPntNum = pntNum;
  m_nLineNum = lineNum;
  m_nFlagNum = flagNum;
  m_nRoadNum = roadNum;
  m_flags = pBufData + flagOffset + kCountBytes;
  // Turns the record width from bytes into ints. The result must agree with the step that
  // CheckDataValid takes through m_states.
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
    double x = 0.0;
    double y = 0.0;
    GeoToWorld(ReadInt32(points + i * kPointBytes), ReadInt32(points + i * kPointBytes + kCountBytes), x, y);
    m_xs[i] = TruncateCoordinate(x);
    m_ys[i] = TruncateCoordinate(y);
    if (i == 0) {
      m_dists[i] = 0.0f;
    } else {
      // The step runs from the stored, truncated previous point to the new point before
      // truncation. The distances are a running total: a step of 3 and 4 after a total of 10
      // stores 15.
      const double dx = x - m_xs[i - 1];
      const double dy = y - m_ys[i - 1];
      m_dists[i] = static_cast<float>(m_dists[i - 1] + sqrt(dx * dx + dy * dy));
    }
  }
  if (!CheckDataValid()) {
    Clear();
    return false;
  }
  return true;
}

}  // namespace veld
