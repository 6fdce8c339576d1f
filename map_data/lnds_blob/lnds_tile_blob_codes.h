// Value codes, list types and key kinds of the lane tile blob feature lists.
#pragma once

#include <stdint.h>

namespace veld {
namespace lnds {

// Numbers that tie the stream of a lane tile to its decoders. A list type tells the feature list
// decoder which of two sections' lists it is to read, and a value code selects the payload record
// or inline value that follows.
constexpr uint32_t kLndsListTypeSection1 = 15;
constexpr uint32_t kLndsListTypeSection2 = 16;

// Value codes with a payload record or an inline value.
enum LndsValueCode : uint16_t {
  // These numbers are matched against 16-bit codes in the stream, so an enumerator may be renamed
  // but never renumbered.
  kCodeValueBytes4 = 1,
  kCodeValueSpan2 = 2,
  kCodeBits8 = 3,
  kCodeBits32 = 4,
  kCodeValueSpan1 = 5,
  kCodeBits13 = 6,
  kCodeValue14x2 = 12,
  kCodeSlotBits8 = 56,
  kCodeSlotArrayA = 57,
  kCodeSlotBits7 = 58,
  kCodeSlotArrayB = 60,
  kCodeValue3And1 = 70,
  kCodeSignalStart95 = 95,
  kCodeLinkFlag = 133,
  kCodeValue6And1 = 208,
  kCodeSignalStart245 = 245,
  // From here the codes run without a break up to 32346, except that 32332 has no entry.
  kCodeLaneSectionForward = 32301,
  kCodeMarkingArrow = 32302,
  kCodeMarkingText = 32303,
  kCodeReferenceLine = 32304,
  kCodeRoadAttributeWord = 32305,
  kCodeKeyedRefSet = 32306,
  kCodeRangeByte = 32307,
  kCodeGroupValue64 = 32308,
  kCodePairLists = 32309,
  kCodeSignalStart32310 = 32310,
  kCodeSignalValue8 = 32311,
  kCodeNumberedStrings = 32312,
  kCodeRangeList = 32313,
  kCodeIdSelectorList = 32314,
  kCodePointGroup = 32315,
  kCodeLaneIdList = 32316,
  kCodeSignalItemKey = 32317,
  kCodeSignalByte4 = 32318,
  kCodeSignalStart32319 = 32319,
  kCodeGroupFeature = 32320,
  kCodeSignalByte8 = 32321,
  kCodeAttributeByte2 = 32322,
  kCodeByteAndId = 32323,
  kCodeSignalStart32324 = 32324,
  kCodeSignalStart32325 = 32325,
  kCodeSignalStart32326 = 32326,
  kCodePointGroupUnused = 32327,
  kCodeConnectorList = 32328,
  kCodeRefRangeList = 32329,
  kCodeAttributeByte3 = 32330,
  kCodePointMarkList = 32331,
  kCodeRangeListWithBits = 32333,
  kCodeAttributeByte1 = 32334,
  kCodeAttributeByte4 = 32335,
  kCodeKeyedLists = 32336,
  kCodeGroupTag = 32337,
  kCodeSignalStart32338 = 32338,
  kCodeStopList = 32339,
  kCodeGroupObjectList = 32340,
  kCodeSimpleSectionForward = 32341,
  kCodeStopIndex = 32342,
  kCodeGroupDetail = 32343,
  // The backward codes lie at no fixed distance from the forward ones (32301 to 32344, but 32341
  // to 32345), so direction has to be told by comparing codes, not by arithmetic.
  kCodeLaneSectionBackward = 32344,
  kCodeSimpleSectionBackward = 32345,
  kCodeSectionValueIndex = 32346,
};

}  // namespace lnds
}  // namespace veld
