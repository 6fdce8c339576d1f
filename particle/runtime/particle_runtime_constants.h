// Numbers of the particle runtime, shared by the code and its tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace particle {

// Angle reduction of the polynomial sine and cosine: 1 / (2 pi) and 2 pi as
// the reduction uses them.
constexpr float kInverseTwoPi = 0.15915494f;
constexpr float kTwoPi = 6.2831855f;
// SinCos reduces angles up to this size by whole turns counted in an
// integer; larger ones (a file may hold any float) are first taken modulo a
// turn, and angles that are not finite count as 0.
constexpr float kSinCosDirectLimit = 1.0e6f;
// Angles at most this large count as 0 in the combined rotations.
constexpr float kZeroAngle = 1e-8f;
// Row lengths at most this large are not normalised by Decompose.
constexpr float kMinRowLength = 1e-8f;
// Vectors shorter than this normalise to the X axis.
constexpr float kMinNormalLength = 0.0001f;

// The linear congruential generator of a playing effect.
constexpr uint32_t kRandomMultiplier = 1103515245u;
constexpr uint32_t kRandomIncrement = 12345u;
constexpr uint32_t kRandomMask = 0x7FFFFFFFu;
constexpr int32_t kRandomModulus = 32767;
constexpr float kRandomDivisor = 32766.0f;

// Key curve behaviours before the first and after the last key.
constexpr int32_t kCurveHold = 0;
constexpr int32_t kCurveRepeat = 1;
constexpr int32_t kCurvePingPong = 2;
// Default values of scalar and colour curves.
constexpr float kCurveDefaultScalar = 0.0f;
constexpr float kCurveDefaultColour = 255.0f;
// A curve record: its fixed part, then 4 bytes per key.
constexpr size_t kCurveRecordBytes = 32;
constexpr size_t kCurveKeyBytes = 4;
// Keys of one curve at most (outside files are capped).
constexpr int32_t kMaxCurveKeys = 65536;

// Packed colours: R, G, B, A from the lowest byte.
constexpr uint32_t kColourWhite = 0xFFFFFFFFu;
constexpr float kColourChannelMax = 255.0f;
constexpr uint32_t kColourChannelMaxInt = 255u;

// Effect settings: coordinate systems.
constexpr int32_t kCoordinateLeftHanded = 0;
constexpr int32_t kCoordinateRightHanded = 1;
// Full resource paths are built in buffers of this many 16-bit code units
// (the terminator included).
constexpr size_t kPathBufferUnits = 512;

// Default file access: paths are converted into buffers of this many bytes;
// a character needs at most three bytes plus the terminator.
constexpr size_t kNarrowPathBytes = 256;
constexpr size_t kNarrowCharRoom = 4;
// Effect files larger than this are refused by the default loader.
constexpr int64_t kMaxEffectFileBytes = 64 * 1024 * 1024;

}  // namespace particle
