// Member indices of the pipeline uniform blocks: the position of each member
// in a block's UniformBlockDesc, in the order the shaders declare them.
#pragma once

#include <stdint.h>

namespace vitrel {

// "PipelineViewport"
inline constexpr uint32_t kViewportMemberViewportSize = 0;
inline constexpr uint32_t kViewportMemberScreenPixelSize = 1;
inline constexpr uint32_t kViewportMemberTime = 2;
inline constexpr uint32_t kViewportMemberOpaquePrepassThreshold = 3;

// "PipelineEnvParam": four vec4 colours and energies from member 0, then
inline constexpr uint32_t kEnvParamMemberReflectionMultiplier = 4;
inline constexpr uint32_t kEnvParamMemberUseRadianceMap = 5;

// "PipelineColorAdjustment"
inline constexpr uint32_t kColorAdjustmentMemberExposure = 0;
inline constexpr uint32_t kColorAdjustmentMemberWhite = 1;
inline constexpr uint32_t kColorAdjustmentMemberMode = 2;

// "PipelineIBL"
inline constexpr uint32_t kIblMemberMatrix = 0;
inline constexpr uint32_t kIblMemberFloat = 1;
inline constexpr uint32_t kIblMemberInt = 2;

// "PipelineSHParams"
inline constexpr uint32_t kSHParamsMemberCoefficients = 0;  // nine floats
inline constexpr uint32_t kSHParamsMemberMatrix = 1;

// The direct-light shadow block
inline constexpr uint32_t kShadowMemberLightClamp = 0;
inline constexpr uint32_t kShadowMemberColorContact = 1;
inline constexpr uint32_t kShadowMemberSplitOffsets = 2;
inline constexpr uint32_t kShadowMemberPixelSize = 3;
inline constexpr uint32_t kShadowMemberPcssParam = 4;
inline constexpr uint32_t kShadowMemberPssmCount = 5;
inline constexpr uint32_t kShadowMemberUsePssmBlend = 6;
inline constexpr uint32_t kShadowMemberMatrix1 = 7;  // four matrices from here
inline constexpr uint32_t kShadowMemberCount = 11;

// The fog block
inline constexpr uint32_t kFogMemberColorEnabled = 0;
inline constexpr uint32_t kFogMemberSunColorAmount = 1;
inline constexpr uint32_t kFogMemberDepthEnabled = 2;  // eleven floats from here
inline constexpr uint32_t kFogMemberDepthBegin = 3;
inline constexpr uint32_t kFogMemberDepthEnd = 4;
inline constexpr uint32_t kFogMemberDensity = 5;
inline constexpr uint32_t kFogMemberDepthCurve = 6;
inline constexpr uint32_t kFogMemberTransmitEnabled = 7;
inline constexpr uint32_t kFogMemberTransmitCurve = 8;
inline constexpr uint32_t kFogMemberHeightEnabled = 9;
inline constexpr uint32_t kFogMemberHeightMin = 10;
inline constexpr uint32_t kFogMemberHeightMax = 11;
inline constexpr uint32_t kFogMemberHeightCurve = 12;
inline constexpr uint32_t kFogMemberCount = 13;

}  // namespace vitrel
