// Named values of the common scene, its plugin, layers and layout nodes.
#pragma once

#include <stdint.h>

namespace maco {

// --- the common scene ---------------------------------------------------------------

// Framework user slot that holds the view's core user parameters.
inline constexpr int32_t kCoreUserParameterUserSlot = 0;
// Integer engine parameter with the application's activity: 1 active for the
// first time in the process, 2 active again, 3 inactive.
inline constexpr int32_t kIntStateAppActivity = 49;
inline constexpr int32_t kAppActivityFirstActive = 1;
inline constexpr int32_t kAppActivityActiveAgain = 2;
inline constexpr int32_t kAppActivityInactive = 3;
// Seconds between two global batch-version requests while the map is culled.
inline constexpr int64_t kBatchVersionRequestInterval = 3600;
inline constexpr int64_t kMillisPerSecond = 1000;
inline constexpr double kSecondsPerMicro = 1e-6;

// Scene operations the common scene handles.
inline constexpr int32_t kSceneOpShowState = 1;
inline constexpr int32_t kSceneOpResetVisibleGrid = 10;
inline constexpr int32_t kSceneOpResetAll = 11;
// kSceneOpStyleChanged (15) is every map-core scene's: map_core_scene.h.
inline constexpr int32_t kSceneOpForceUpdateBatch = 54;

// --- the common plugin and its layers --------------------------------------------------

// Layer ids the plugin gives its layers, whatever the document says.
inline constexpr int32_t kMaskLayerId = 0;
inline constexpr int32_t kDynamicMaskLayerId = 1;
inline constexpr int32_t kBackLayerId = 2;
// Trace of the screen source.
inline constexpr uint16_t kCommonTraceId = 27;
inline constexpr char kCommonTraceName[] = "mapcore.common";

// Dynamic mask: the order offset after the node it follows.
inline constexpr double kDynamicMaskOrderOffset = 0.1;

// --- the layout nodes ------------------------------------------------------------------

// Boolean engine parameters the back node reads: whether the back draws at
// all, and whether the first background texture uses the second-texture
// render flag.
inline constexpr int32_t kBoolStateBackEnabled = 149;
inline constexpr int32_t kBoolStateBackSecondFlag = 77;
// Background textures of the texture manager.
inline constexpr int32_t kBackTextureFirst = 1;
inline constexpr int32_t kBackTextureSecond = 2;
// Buffer usage and trace id of the nodes' buffers.
inline constexpr uint32_t kCommonBufferUsage = 0x800000;
inline constexpr uint16_t kCommonBufferTraceId = 27;
// The back quad replaces what lies under it (the render manager's opaque
// blend preset).
inline constexpr uint32_t kBackBlendPreset = 0;
// Command tokens of the two nodes.
inline constexpr int32_t kMaskCommandKey = 2000000;
inline constexpr int32_t kMaskCommandOrder = 116001;
inline constexpr int32_t kMaskCommandFlags = 1000001;
inline constexpr int32_t kBackCommandOrder = 116002;
// The mask's colour is blended over the map by its alpha (the render
// manager's source-alpha / one-minus-source-alpha blend preset).
inline constexpr int32_t kMaskBlendPreset = 2;
// Render flags of the back renderer.
inline constexpr uint32_t kBackRenderFlagMask = 0x40030;
inline constexpr uint32_t kBackRenderFlagTextured = 0x10;
inline constexpr uint32_t kBackRenderFlagSecond = 0x40010;
// Texture coordinates repeat this many times per tile.
inline constexpr float kBackTextureRepeatPerTile = 8.0f;
// Back quad height: camera height / kBackHeightDivisor within [min, max].
inline constexpr double kBackHeightDivisor = -3000.0;
inline constexpr double kBackHeightMin = -3.0;
inline constexpr double kBackHeightMax = -0.01;
// Vertex layouts: the mask quad's x, y, z; the back quad's x, y, z, u, v.
inline constexpr int32_t kMaskVertexFloats = 3;
inline constexpr int32_t kBackVertexFloats = 5;
inline constexpr int32_t kQuadVertexCount = 4;
inline constexpr int32_t kMaskIndexCount = 6;

}  // namespace maco
