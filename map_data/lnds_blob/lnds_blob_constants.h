// Named numbers of the lane-level blob decoders: status codes, stream
// widths, arena sizing and limits.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {
namespace lnds {

// Status codes of every decoder of this folder.
constexpr int32_t kLndsDecodeOk = 0;
// Invalid data: a list that must not be empty is empty, an unknown choice,
// a dictionary index out of range, or a size that does not fit its field.
constexpr int32_t kLndsDecodeInvalid = -1;
// An arena allocation failed.
constexpr int32_t kLndsDecodeNoMemory = -3;
// A feature-list entry without codes (inside the feature-list decoder only).
constexpr int32_t kLndsDecodeNoCodes = -8;

// Both blob kinds start with an 8-byte prefix that the decoders skip.
constexpr uint32_t kLndsBlobPrefixBytes = 8;

// Bit reader.
constexpr uint32_t kBitsPerByte = 8;
constexpr uint32_t kBitReaderCacheBytes = 4;
constexpr uint32_t kBitReaderMaxWidth = 32;
constexpr uint32_t kBitReaderMaxWidth64 = 64;
constexpr uint32_t kVarU16MaxBytes = 3;
constexpr uint32_t kVarU32MaxBytes = 5;
constexpr uint32_t kVarU64MaxBytes = 10;
constexpr uint32_t kVarGroupBits = 7;
constexpr uint32_t kVarGroupMask = 0x7Fu;
constexpr uint32_t kVarContinueBit = 0x80u;

// Width fields of points and polylines (5 bits, a width of 1 to 32).
constexpr uint32_t kWidthBits = 5;

// Half floats (binary16 widened to binary32).
constexpr uint32_t kHalfSignBit = 0x8000u;
constexpr uint32_t kHalfExponentShift = 10;
constexpr uint32_t kHalfExponentMask = 0x1Fu;
constexpr uint32_t kHalfMantissaMask = 0x3FFu;
constexpr uint32_t kHalfExponentMax = 31;
constexpr uint32_t kFloatSignShift = 16;
constexpr uint32_t kFloatExponentShift = 23;
constexpr uint32_t kFloatMantissaShift = 13;
constexpr uint32_t kHalfToFloatBias = 112;
constexpr uint32_t kFloatInfinityBits = 0x7F800000u;
constexpr uint32_t kFloatQuietNanBits = 0xFFC00000u;
// A subnormal half m becomes m x 2^-24.
constexpr float kHalfSubnormalScale = 1.0f / 16777216.0f;

// Arena.
// Every allocation is rounded to 8 bytes, so that the 64-bit fields of the
// records are aligned (the blocks themselves come aligned from malloc or the
// pool).
constexpr int64_t kArenaAlignment = 8;
// The most memory one decode may take, all blocks together (and the largest
// buffer the BMD-id retry doubles to).
constexpr int64_t kArenaMaxBytes = int64_t{64} << 20;
// nextBlockSize steps.
constexpr int64_t kArenaBlockRound = 1024;
constexpr int64_t kArenaStepSmall = 262144;
constexpr int64_t kArenaStepMedium = 524288;
constexpr int64_t kArenaStepLarge = 1048576;
constexpr int64_t kArenaStepHuge = 5242880;
constexpr int64_t kArenaBlockHuge = 2097152;

// First block size of a lane tile (LndsTileInitialArenaSize).
constexpr int64_t kLaneArenaTinyLength = 100;
constexpr int64_t kLaneArenaSmallLength = 200;
constexpr int64_t kLaneArenaMediumLength = 1024;
constexpr int64_t kLaneArenaLargeLength = 307200;
constexpr int64_t kLaneArenaHugeLength = 1024000;
constexpr int64_t kLaneArenaTinyBlock = 1024;
constexpr int64_t kLaneArenaSmallBlock = 2048;
constexpr int64_t kLaneArenaMediumBlock = 10240;
// Multipliers by the number of section bits 0-2 set (0, 1, 2, 3).
constexpr int64_t kLaneArenaFactorMedium[4] = {5, 6, 6, 7};
constexpr int64_t kLaneArenaFactorLarge[4] = {3, 4, 4, 5};
constexpr int64_t kLaneArenaFactorHuge = 6;
// Section bits of the lane tile mask.
constexpr uint32_t kLaneSectionBits = 0x7u;

// BMD-id retry: the first buffer is this many times the blob, doubled on
// every failed attempt, at most this many attempts.
constexpr int64_t kBmdIdBufferFactor = 2;
constexpr int32_t kBmdIdMaxAttempts = 10;
// The fewest bits a BMD-id entry takes: its 32-bit key and a one-byte id
// count.
constexpr uint64_t kBmdIdEntryMinBits = 32 + 8;

}  // namespace lnds
}  // namespace veld
