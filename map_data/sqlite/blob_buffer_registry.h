// Process-wide holder counts of shared blob buffers, by address. Blob bytes
// read from the stores are plain malloc'd blocks that several holders (the
// data accessors, cached tile holders, background tasks) may share; the
// registry only counts them. Rule for holders: call retainBuffer when you
// start to keep a block and releaseBuffer when you let go; when
// releaseBuffer answers 0 or less, free the block (or hand it to its
// deleter). Any thread may call these, at any time until the process ends
// (the registry is never destroyed, so threads that outlive main, as the
// data engine's do, may still let go of their blocks); each call holds a
// spin lock for one map look-up and update.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A block not yet registered enters with count 1 and the call answers 0;
// otherwise the count is raised and the new count answered. Null: 0,
// nothing registered.
int32_t retainBuffer(const void* buffer);
// Drops one holder and answers the count that remains, removing the entry
// when its count was 1 or less. An unregistered block and null answer 0.
int32_t releaseBuffer(const void* buffer);

// The names the data provider uses; the same registry.
inline int32_t retainBlobBuffer(const void* buffer) { return retainBuffer(buffer); }
inline int32_t releaseBlobBuffer(const void* buffer) { return releaseBuffer(buffer); }

// Number of registered blocks (for diagnostics and tests).
size_t registeredBufferCount();
