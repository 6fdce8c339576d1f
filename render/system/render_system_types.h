// The value types of the render system (render_system.h) that its parts use
// too: the graphics API versions, the accounted GPU resource kinds and
// allocation flags, the trace ids, the graphics configuration, viewports,
// target attachments, pixel reads, clear and push bits, the statistics
// groups and trace entries, and the parameter block of limits, caches and
// statistics.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "qtk/codec/pixel_format.h"
#include "render/math/math.h"

namespace vitrel {

// Graphics API version of a render system: 2 an OpenGL ES 2.0 context, 3 an
// OpenGL ES 3.x context (the minor version is kept beside it). Feature tests
// also accept 0 and 1.
enum RenderSystemVersion : int32_t {
  kRenderSystemVersion0 = 0,
  kRenderSystemVersion1 = 1,
  kRenderSystemGLES2 = 2,
  kRenderSystemGLES3 = 3,
};

// Kinds of GPU memory that are accounted. Other values change only the
// used-bytes total.
enum GPUResourceType : int32_t {
  GPU_RES_PROGRAM_VERTEX = 0,
  GPU_RES_VERTEX_SHADER = 1,
  GPU_RES_PROGRAM_PIXEL = 2,
  GPU_RES_PIXEL_SHADER = 3,
  GPU_RES_COMPUTE = 5,
  GPU_RES_TEXTURE = 7,
  GPU_RES_VERTEX_BUFFER = 11,
  GPU_RES_INDEX_BUFFER = 12,
  GPU_RES_RENDER_TARGET = 13,
  GPU_RES_UNIFORM_BUFFER = 14,
  GPU_RES_STORAGE_BUFFER = 16,
  GPU_RES_TEXTURE_BUFFER = 17,
  GPU_RES_IMAGE_TEXTURE = 18,
};

// Flags that GL objects pass with their allocations (written to the log only).
inline constexpr int32_t kGPUAllocFlagShader = 0x100000;
inline constexpr int32_t kGPUAllocFlagBuffer = 0x200000;

// Well-known trace ids.
inline constexpr int32_t kTraceIdOther = 0;
inline constexpr int32_t kTraceIdPipeline = 10;
inline constexpr int32_t kTraceIdSystem = 11;
// Number of trace ids (0 to 62).
inline constexpr int32_t kGraphTraceCount = 63;

// One key/value pair of a render context's settings (keys of the render
// context: 0 native display, 1 native window, 2 requested version, ...).
struct GraphicsConfig {
  int32_t key;
  int64_t value;
};

// Viewport: rectangle in pixels and depth range.
struct Viewport {
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 1;
  int16_t height = 1;
  float min_depth = 0.0f;
  float max_depth = 1.0f;
};

// Attachment a read-back reads from.
enum TargetAttachmentType : int32_t {
  kTargetAttachmentColor0 = 0,  // colour attachments 0 to 7
  kTargetAttachmentColor7 = 7,
  kTargetAttachmentDepth = 8,
  kTargetAttachmentStencil = 9,
};

// Result of a pixel read. `pixels` is resized to stride * height (its
// capacity is reused when the same result is read into again).
struct ReadPixelResult {
  std::vector<uint8_t> pixels;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // bytes per row in `pixels`
  int32_t bytes_per_pixel = 0;
  PixelFormat format = kPixelFormatRGBA8;
  uint32_t gl_format = 0;  // GL format and type the pixels were read with
  uint32_t gl_type = 0;
  bool ok = false;
};

// Called after a successful asynchronous read with the result and the
// caller's pointer.
typedef void (*PixelCallback)(const ReadPixelResult& result, void* user_data);

// Flags of Clear and ClearBuffers.
inline constexpr uint32_t kClearColor = 1;
inline constexpr uint32_t kClearDepth = 2;
inline constexpr uint32_t kClearStencil = 4;

// Flags of PushState.
inline constexpr uint32_t kPushViewport = 0x01;
inline constexpr uint32_t kPushBlend = 0x02;
inline constexpr uint32_t kPushRasterizer = 0x04;
inline constexpr uint32_t kPushDepthStencil = 0x08;
inline constexpr uint32_t kPushScissor = 0x10;
inline constexpr uint32_t kPushStateWord = 0x20;
inline constexpr uint32_t kPushFramebuffer = 0x40;
inline constexpr uint32_t kPushAll = 0xFFFFFFFFu;

// Counters of one accounted kind, all signed 32-bit.
struct GPUStatisticsGroup {
  std::atomic<int32_t> allocated{0};       // bytes allocated (this frame for reset groups)
  std::atomic<int32_t> freed{0};           // bytes freed
  std::atomic<int32_t> max_allocation{0};  // largest single allocation
  std::atomic<int32_t> max_free{0};        // largest single free
  std::atomic<int32_t> current{0};         // bytes alive
  std::atomic<int32_t> binds{0};           // binds by the render system's caches
};

// Statistics groups, in memory order.
enum GPUStatisticsKind : int32_t {
  kStatVertexBuffer = 0,
  kStatIndexBuffer = 1,
  kStatUniformBuffer = 2,
  kStatStorageBuffer = 3,
  kStatTextureBuffer = 4,
  kStatTexture = 5,
  kStatRenderTarget = 6,
  kStatImageTexture = 7,
  kStatGroupCount = 8,
};

// One entry of the trace table: current bytes of one part of the map engine
// per accounted kind (same order as GPUStatisticsKind).
struct GraphTraceInfo {
  explicit GraphTraceInfo(const std::string& trace_name) : name(trace_name) {}

  std::string name;
  std::atomic<int32_t> current[kStatGroupCount] = {};
  // "<name>.created.vbo", ".ibo", ".tbo", ".fbo"; filled only for the
  // entries the render system creates itself.
  std::string labels[4];
};

// Limits, caches and statistics of a render system.
struct RenderSystemParameter {
  int32_t m_version = kRenderSystemGLES3;
  int32_t m_minorVersion = 0;
  int32_t m_memoryBudget = 838860800;  // 800 MiB: warning threshold
  int32_t m_maxTextureUnits = 16;
  int32_t m_maxTextureSize = 1024;
  int32_t m_maxAnisotropy = 16;
  int32_t m_maxVertexAttributes = 16;
  int32_t m_maxMsaaSamples = 4;
  uint64_t m_threadID = UINT64_MAX;  // render thread; -1 until Initialize
  std::string m_rendererName;
  std::atomic<int32_t> m_usedBytes{0};
  uint64_t m_frameNumber = 0;
  Vector4f m_clearColor{-1.0f, -1.0f, -1.0f, -1.0f};
  float m_clearDepth = -1.0f;
  int32_t m_clearStencil = -1;
  std::atomic<int32_t> m_drawCount{0};
  std::atomic<int32_t> m_vertexCount{0};
  int64_t m_frameTime = 0;  // ms at BeginFrame; the frame's duration after EndFrame
  GPUStatisticsGroup m_groups[kStatGroupCount];
  // Current bytes of the shader kinds 0, 2, 1, 3, 5 (in this order).
  std::atomic<int32_t> m_shaderBytes[5] = {};
  // Trace entries indexed by trace id; filled by compare-and-swap, never
  // replaced before the render system is destroyed.
  std::atomic<GraphTraceInfo*> m_traceTable[kGraphTraceCount] = {};
};

}  // namespace vitrel
