// Keys and id strings of labels. Labels are found again across frames,
// tiles and threads by 64-bit keys computed from what they show: the labels
// manager de-duplicates neighbouring tiles' labels by the text key, the
// collision system keys its items by the collision key, card animations and
// exposure records use the POI key. Every key is the MakeLabelKey of one
// formatted string hashed into a fresh state (map_base/core/util/
// string_hash_key.h); 0 means "not computed" in the label caches, so a key
// that happens to be 0 is simply computed again on every request.
//
// The id string is the readable id that the host's click results carry.
//
// Pure functions; any thread.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

// The POI key of a point label: "%.8X%.8X%.8X%.8X%.8X%.16lx %s" of the card
// info's style index, 0, 0, the label type, the class code, a 64-bit 0 and
// the card name (UTF-8), formatted into 512 bytes. Positions do not enter:
// two labels of the same style, type, class and name share the key.
uint64_t MakePoiKey(uint32_t styleIndex, uint32_t labelType, uint32_t classCode, const std::string& cardName);

// The text key of a text label: "%.8X%.8X%.8X%.16lX%s" of the anchor, the
// label type, the feature id 0 and the text (UTF-8) when `featureId` is 0;
// with a feature id the anchor and the type are written as 0 and the text
// is left out, so the key stays when the text or the position changes.
// Formatted into 256 bytes; `text` is zero-terminated UTF-16, may be null.
uint64_t MakeTextKey(int32_t anchorX, int32_t anchorY, uint32_t labelType, uint64_t featureId, const char16_t* text);

// The collision key: "%.8X%s" of the label type and the text (UTF-8), in 256
// bytes.
uint64_t MakeCollisionKey(uint32_t labelType, const char16_t* text);

// Label type whose id string marks its feature id with "-2714" (10004 in
// hexadecimal) instead of "-g".
inline constexpr int32_t kIdStringHexType = 10004;

// Writes the id string of a label into `out`, a buffer of `capacityBytes`
// bytes (capacityBytes / 2 units, at most one unit less written before the
// terminator), and returns the address of the terminator:
// - with a feature id: the text, the feature id in base 36 (0-9, A-Z, most
//   significant digit first) and "-%d" of `g` ("-2714" for type 10004);
// - without: the text and, when the text left room, ",g,x,y,z" (a null text
//   gives "g,x,y,z").
// A capacity below one unit writes nothing and returns `out`.
char16_t* MakeIdString(char16_t* out, int32_t capacityBytes, int32_t type, int32_t x, int32_t y, int32_t z,
                       uint64_t featureId, int32_t g, const char16_t* text);

// The text followed by ",%d" of each of the `count` values (none for a
// negative count), within the same capacity rule; the values' tail is at
// most 255 bytes and stops before the first piece that does not fit.
char16_t* MakeIdStringWithValues(char16_t* out, int32_t capacityBytes, const char16_t* text, const int32_t* values,
                                 int32_t count);

// True for a card template variable: longer than 3 bytes, "${" at the start
// and "}" at the end.
bool IsTemplateKey(const std::string& text);

}  // namespace veld
