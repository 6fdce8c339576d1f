// The records with which the turn-arrow items hand one part of an arrow's
// mesh to the arrow painter (arrow_painter.h): the part's vertex streams,
// indexes, counts and draw-order token (ArrowPartMesh), and how the part is
// drawn (ArrowPartStyle). The item fills both on the logic thread during its
// layout pass; the painter reads them during the call only (the buffers it
// makes take their own copies).
//
// The streams are outside data as far as the painter is concerned: it
// checks every count and size against what the part's operation reads
// before uploading anything (ArrowPainter::CheckPartMesh).
#pragma once

#include <stdint.h>

#include "overlay/arrow/arrow_mesh_parts.h"
#include "render/base/ref_counted.h"
#include "render/handoff/command_system.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace veld {

class CMapOverlayTexture;

// Stream roles of a part (each stream carries one attribute).
inline constexpr int32_t kArrowStreamPosition = 0;  // 4 floats (TECH_BROADLINE) or 3 floats
inline constexpr int32_t kArrowStreamNormal = 1;    // extrusion normal, 3 floats
inline constexpr int32_t kArrowStreamTexCoord = 2;  // 2 floats
inline constexpr int32_t kArrowStreamColor = 3;     // RGBA, 4 floats
inline constexpr int32_t kArrowStreamUnused = 4;    // not read
inline constexpr int32_t kArrowStreamIndexes = 5;   // 16-bit indexes of a triangle list
inline constexpr int32_t kArrowStreamGradient = 6;  // gradient distance, 1 float
inline constexpr int32_t kArrowPartStreamCount = 7;

// Bytes of one element of each stream role.
inline constexpr uint32_t kArrowFlatPositionBytes = 16;
inline constexpr uint32_t kArrowPositionBytes = 12;
inline constexpr uint32_t kArrowNormalBytes = 12;
inline constexpr uint32_t kArrowTexCoordBytes = 8;
inline constexpr uint32_t kArrowColorBytes = 16;
inline constexpr uint32_t kArrowGradientBytes = 4;
// The one draw part of every part's renderer.
inline constexpr uint16_t kArrowDrawPart = 0;

struct ArrowPartMesh {
  int32_t strides[kArrowPartStreamCount] = {};
  const void* data[kArrowPartStreamCount] = {};
  uint32_t sizes[kArrowPartStreamCount] = {};
  uint32_t vertexCount = 0;
  // 16-bit indexes in stream 5.
  uint32_t indexCount = 0;
  vitrel::CommandToken token;
};

struct ArrowPartStyle {
  // Stream 5's indexes as a triangle list; otherwise the vertices as a line
  // list.
  bool indexed = false;
  bool depthTested = false;
  // Hidden where the stencil buffer holds 15.
  bool stencilMasked = false;
  // 0 for the ordinary draw; above 0 (0..255) a see-through copy.
  float seeThroughAlpha = 0.0f;
  float width = 0.0f;
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float matrix[16] = {};
  // Texture of the normal and stencil-textured parts (not owned).
  CMapOverlayTexture* overlayTexture = nullptr;
  // Texture of the texture-gradient part.
  vitrel::SmartPtr<vitrel::Texture> renderTexture;
  // Start distance, end distance, fade strength, fourth component.
  float gradient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace veld
