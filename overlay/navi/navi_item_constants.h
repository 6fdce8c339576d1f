// The numbers of the navigation car-layer items: the point item's zoom
// scale table, the world wrap of positions kept relative to the camera,
// the draw-order keys of icons, labels and their occluded copies, and the
// explore and shield effect geometry and records.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {
namespace navi {

constexpr char kNaviPointLogTag[] = "overlay.navipoint";
constexpr char kNaviEffectLogTag[] = "overlay.navieffect";

// --- zoom scale table: one factor per integer level 0..20
constexpr int32_t kZoomScaleTableSize = 21;
constexpr int32_t kZoomScaleMaxLevel = kZoomScaleTableSize - 1;
constexpr float kZoomScaleDefault = 1.0f;

// --- world wrap of level-20 pixel x coordinates
constexpr double kWorldWidth = 268435456.0;      // 2^28
constexpr double kHalfWorldWidth = 134217728.0;  // 2^27
// A coordinate this near 0 counts as unset.
constexpr double kUnsetEpsilon = 1e-8;

// --- draw-order keys: (group << 32) | (sub << 24) | key
constexpr uint32_t kNaviKeyGroup = 2000000;
constexpr uint32_t kNaviKeySub = 0;
constexpr uint32_t kNaviIconKey = 45423;
constexpr uint32_t kNaviOccludedIconKey = 123445;
constexpr uint32_t kNaviLabelKey = 3233;
constexpr uint32_t kNaviOccludedLabelKey = 345342;
// The occluded (x-ray) copy is drawn at this fraction of the item alpha.
constexpr float kOccludedAlphaFactor = 0.4f;

// --- guids whose size is logged (compass and car)
constexpr int32_t kCompassGuid = 0;
constexpr int32_t kCarGuid = 4;

// --- effect items
constexpr uint32_t kExploreOrderKey = 243057;
constexpr uint32_t kShieldOrderKey = 243054;
constexpr uint32_t kEffectBufferUsage = 0x200000;
constexpr uint32_t kEffectBufferTag = 8888;
constexpr uint32_t kEffectVertexStride = 12;  // three floats
constexpr uint32_t kEffectIndexStride = 2;    // 16-bit indexes
constexpr int32_t kEffectFrameModulo = 9999;

// The explore square: 4 corners, 2 triangles.
constexpr size_t kExploreVertexCount = 4;
constexpr size_t kExploreIndexCount = 6;
constexpr uint32_t kExploreTriangleCount = 2;

// The shield sphere: a 21 x 21 grid of 20 x 20 cells, two triangles a cell.
constexpr int32_t kShieldGridSteps = 20;
constexpr int32_t kShieldGridPoints = kShieldGridSteps + 1;
constexpr size_t kShieldVertexCount = static_cast<size_t>(kShieldGridPoints) * kShieldGridPoints;
constexpr uint32_t kShieldTriangleCount = 2u * kShieldGridSteps * kShieldGridSteps;
constexpr size_t kShieldIndexCount = 3u * kShieldTriangleCount;

// Built-in navigation textures of the map-core resource component.
constexpr int32_t kNaviResourceKind = 66;
constexpr int32_t kNaviResourceFirst = 13000;
constexpr int32_t kNaviResourceSecond = 13001;
constexpr int32_t kNaviResourceThird = 13002;
constexpr int32_t kShieldTextureCount = 3;

// --- explore record (14 floats)
constexpr size_t kExploreRecordSize = 14;
constexpr size_t kExploreHalfSizeIndex = 5;
// 0-4 shader values, 5 the half size, 6-9 the first colour, 10-13 the
// second.
constexpr float kExploreDefaults[kExploreRecordSize] = {
    0.433f,          0.727f,          5.0f, 1.3f,           0.9f,           100.0f,          0.2f,
    120.0f / 255.0f, 241.0f / 255.0f, 1.0f, 34.0f / 255.0f, 80.0f / 255.0f, 220.0f / 255.0f, 1.0f};

// --- shield record (13 floats)
constexpr size_t kShieldRecordSize = 13;
constexpr size_t kShieldRadiusIndex = 0;
constexpr size_t kShieldHeightIndex = 2;
// The sphere centre sits this far below the height factor.
constexpr float kShieldHeightBias = 0.5f;
// 0 the radius, 1-4 shader values (2 also the height factor), 5-8 the
// first colour, 9-12 the second.
constexpr float kShieldDefaults[kShieldRecordSize] = {
    90.0f, 0.3f,           0.75f,           0.32f, 0.4f, 34.0f / 255.0f, 111.0f / 255.0f, 197.0f / 255.0f,
    1.0f,  80.0f / 255.0f, 200.0f / 255.0f, 1.0f,  1.0f};

}  // namespace navi
}  // namespace veld
