// Reading a custom map style file. The bytes come from the host: every
// entry point checks the length against what the protobuf parser takes
// (an int) and uses the checked parse, which fails on malformed wire data
// and on a required field missing anywhere in the message tree.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "1610/map_style_file.pb.h"

namespace orvo_common {

// The style type of the card containers, the only ones the SDK reads.
inline constexpr int kCustomStyleCardContainerType = CustomMapStyle::StyleTypeCard;

// Parses `size` bytes at `data` into `out` (cleared first). Zero bytes give
// an empty file; null data with a non-zero size, a size beyond the
// parser's int range or a failed checked parse answer false.
bool parseCustomStyleFile(const uint8_t* data, size_t size, CustomMapStyle::StyleFile* out);

// The same for a container held serialised in a wrap's `contents`.
bool parseCustomStyleContainer(const uint8_t* data, size_t size, CustomMapStyle::StyleContainer* out);

// The oldest custom map style file version the engine reads.
inline constexpr char kCustomStyleMinVersion[] = "16.10.0.321";

// Compares two versions of dotted decimal numbers part by part (a missing
// part counts as 0): -1, 0 or 1. False in *valid (and 0) when either is not
// such a version (an empty part, another character, or a part beyond 32
// bits).
int compareStyleVersions(const std::string& a, const std::string& b, bool* valid);

// What the engine's check makes of a style file's bytes.
enum class StyleFileCheck {
  kAccepted,    // parses, with a version of kCustomStyleMinVersion or later
  kNotParsed,   // the checked parse failed
  kNoVersion,   // parses, without a version
  kNotReadable  // a version older than the engine reads, or not a version
};
StyleFileCheck checkCustomStyleFile(const uint8_t* data, size_t size);

}  // namespace orvo_common
