// Codes of the render system's error record and results of GPU object
// operations (RenderSystem::RecordError, GPUOperateResult).
#pragma once

#include <stdint.h>

namespace vitrel {

// Result of GPU object operations: 0 success, any other value one failure
// of one object kind.
typedef int32_t GPUOperateResult;

// --- buffers -----------------------------------------------------------------------

inline constexpr GPUOperateResult kBufferOk = 0;
inline constexpr GPUOperateResult kBufferNoMemory = 1;     // the accounting refused the size
inline constexpr GPUOperateResult kBufferBadBlock = 2;     // bad range, unregistered or mismatching block
inline constexpr GPUOperateResult kBufferUnsupported = 3;  // wrapper view or API level too low

// --- render system -----------------------------------------------------------------

// A GL call on a thread other than the render thread, a failed GL copy, or
// more bytes freed than the accounting holds.
inline constexpr GPUOperateResult kRenderErrorInvalidOperation = 5;

// --- shader stages (the stage classes' Create) -------------------------------------

inline constexpr GPUOperateResult kVertexShaderInvalidInput = 6;
inline constexpr GPUOperateResult kVertexShaderCreateFailed = 7;
inline constexpr GPUOperateResult kVertexShaderCompileFailed = 8;
inline constexpr GPUOperateResult kPixelShaderInvalidInput = 9;
inline constexpr GPUOperateResult kPixelShaderCreateFailed = 10;
inline constexpr GPUOperateResult kPixelShaderCompileFailed = 11;
inline constexpr GPUOperateResult kComputeShaderInvalidInput = 12;
inline constexpr GPUOperateResult kComputeShaderCreateFailed = 13;
inline constexpr GPUOperateResult kComputeShaderCompileFailed = 14;

// --- shader and compute programs (Create) ------------------------------------------

inline constexpr GPUOperateResult kShaderProgramInvalidInput = 15;
inline constexpr GPUOperateResult kShaderProgramLinkFailed = 17;

// --- buffer kinds ------------------------------------------------------------------

inline constexpr GPUOperateResult kVertexBufferBadRange = 18;
inline constexpr GPUOperateResult kVertexBufferCreateFailed = 19;
inline constexpr GPUOperateResult kIndexBufferBadRange = 21;
inline constexpr GPUOperateResult kIndexBufferCreateFailed = 22;
inline constexpr GPUOperateResult kUniformBufferCreateFailed = 25;
inline constexpr GPUOperateResult kStorageBufferBadRange = 27;
inline constexpr GPUOperateResult kStorageBufferCreateFailed = 28;
inline constexpr GPUOperateResult kTextureBufferFailed = 31;

// --- textures and render targets ---------------------------------------------------

inline constexpr GPUOperateResult kTextureOperationFailed = 34;  // texture creation, upload or copy failed
inline constexpr GPUOperateResult kRenderTargetIncomplete = 40;  // a framebuffer is not complete

// --- draw path ---------------------------------------------------------------------

inline constexpr GPUOperateResult kDrawBadData = 46;
inline constexpr GPUOperateResult kDrawBadTexture = 48;
inline constexpr GPUOperateResult kDrawNoInstancing = 50;

}  // namespace vitrel
