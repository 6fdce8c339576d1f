// The parser of binary route buffers: a header of section offsets, a
// CRC-32 over everything from the point section on (or, with the header
// checksum tag, over the whole buffer but the checksum word), then the
// point, status, flag and road sections.
#pragma once

#include <stdint.h>

#include <vector>

#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/route_data_constants.h"

namespace veld {

class CMapRouteOverLayBinaryParser : public CMapRouteOverLayParser {
 public:
  CMapRouteOverLayBinaryParser() = default;

  // The start distances are not used: the first distance is 0. The flag
  // bytes and the road-name blob stay in the caller's buffer, which must
  // outlive the parser's use.
  bool ParseRoute(const uint8_t* pBufData, uint32_t bufDataSize, float start2DDist, float start3DDist) override;

  int32_t GetUpdateType() const override { return 0; }
  int32_t GetLineStateNum() const override { return m_nLineNum; }
  const int32_t* GetLineStates() const override { return m_nLineNum > 0 ? m_states.data() : nullptr; }
  int32_t GetPt2DNum() const override { return m_nPntNum; }
  int32_t GetPt3DNum() const override { return 0; }
  const int32_t* GetPt2DXs() const override { return m_nPntNum > 0 ? m_xs.data() : nullptr; }
  const int32_t* GetPt2DYs() const override { return m_nPntNum > 0 ? m_ys.data() : nullptr; }
  const float* GetPt2DDists() const override { return m_nPntNum > 0 ? m_dists.data() : nullptr; }
  const int32_t* GetPt3DXs() const override { return nullptr; }
  const int32_t* GetPt3DYs() const override { return nullptr; }
  const int32_t* GetPt3DZs() const override { return nullptr; }
  const float* GetPt3DDists() const override { return nullptr; }
  int32_t GetPt2DFlagNum() const override { return m_nFlagNum; }
  const uint8_t* GetPt2DFlags() const override { return m_flags; }
  int32_t GetPt3DFlagNum() const override { return 0; }
  const uint8_t* GetPt3DFlags() const override { return nullptr; }
  int32_t GetRoadNameNum() const override { return m_nRoadNum; }
  const uint8_t* GetRoadNames() const override { return m_roadNames; }
  uint32_t GetRoadNamesSize() const override { return m_roadNamesSize; }
  bool Has3DIndex() const override { return m_nPointDataOffset > route_data::kExtendedPointOffsetAbove; }
  const int32_t* GetPt2DColors() const override { return nullptr; }
  const int32_t* GetPt3DColors() const override { return nullptr; }
  bool Has2DColors() const override { return false; }
  bool Has3DColors() const override { return false; }
  bool GetPt3DRanges(std::vector<std::pair<int32_t, int32_t>>&) const override { return false; }

  // The CRC-32 a sound buffer stores before its point section at
  // `pointOffset` (at least kHeaderMinBytes, below `size`): over the header
  // too when its tag word says so (route_data::kHeaderChecksumTag).
  static uint32_t Checksum(const uint8_t* data, uint32_t size, uint32_t pointOffset);

 private:
  // The buffer's checks and reads; false with m_refusal set when the
  // route is refused.
  bool ParseBuffer(const uint8_t* pBufData, uint32_t bufDataSize);
  bool CheckSection(const char* name, int32_t offset, uint32_t size);
  bool CheckRoadSection(const uint8_t* data, uint32_t size, uint32_t roadOffset, int32_t roadNum);
  bool CheckDataValid();
  void Clear();

  int32_t m_nPointDataOffset = 0;
  int32_t m_nPntNum = 0;
  int32_t m_nLineNum = 0;
  int32_t m_nFlagNum = 0;
  int32_t m_nRoadNum = 0;
  // Status records copied out of the buffer, whose words need not be
  // aligned.
  std::vector<int32_t> m_states;
  std::vector<int32_t> m_xs;
  std::vector<int32_t> m_ys;
  std::vector<float> m_dists;
  const uint8_t* m_flags = nullptr;
  const uint8_t* m_roadNames = nullptr;
  uint32_t m_roadNamesSize = 0;
};

}  // namespace veld
