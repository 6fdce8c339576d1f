// The smart-map text and value functions: the texts the smart map and the
// smart-map label set send to the host (map state, activity, custom JSON,
// category queries, click fragments), the readers of the texts they receive
// (splitting, replacing, URL decoding, the base64 variant of the map
// service's payloads), and the conversions of packed values into display
// values. None of them keeps state; all of them take any input (texts from
// the host and the map service are not trusted).
//
// Threads: any.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace veld {

// {"mapMode":m,"mapTime":t,"mapState":s}, with "service":"ozk" after the
// state when `service` is set.
std::string makeMapStateJson(int32_t mapMode, int32_t mapTime, int32_t mapState, bool service);
// {"mapActive":v}.
std::string makeMapActiveJson(int32_t active);
// {"customJson":<json>}: the text is embedded as it is when it is one JSON
// value, else as a JSON string holding it (so the result is always JSON).
std::string wrapCustomJson(const std::string& json);
// "type=1&category_id=<id>&scene_id=<scene>", the id URL-encoded.
std::string makeCategoryQuery(const std::string& categoryId, int64_t sceneId);
// The members that a click report appends to the map-state object:
// ,"click_id":<name>,"fc":<fc>,"x":x,"y":y,"z":z,"type":t (non-finite
// numbers are written as 0).
std::string makeClickFragment(const std::string& clickId, const std::string& fc, double x, double y, double z,
                              int32_t type);
// first + "," + second.
std::string joinWithComma(const std::string& first, const std::string& second);
// Appends the non-empty pieces of `text` cut at every `separator` (left to
// right, the piece after the last one included); the number appended. An
// empty text or separator appends nothing.
size_t splitNonEmpty(std::vector<std::string>& out, const std::string& text, const std::string& separator);
// Replaces every occurrence of `pattern`, left to right; text a replacement
// brings in is not searched again. An empty pattern changes nothing.
std::string& replaceAll(std::string& text, const std::string& pattern, const std::string& replacement);
// Keeps the base library's unreserved characters and writes every other
// byte as "%" and two upper-case hex digits.
std::string urlEncode(const std::string& text);
// Percent-decodes (a "%" without two hex digits stays) and converts UTF-8
// to UTF-16; each ill-formed sequence (its longest valid start, or one
// byte) becomes one U+FFFD.
std::u16string urlDecodeToUtf16(const std::string& text);
// The bytes of base64 text in the alphabet kSmartMapBase64Alphabet. Reading
// stops at the first "=" or character outside the alphabet; a final group
// of 2 or 3 characters gives 1 or 2 bytes, a lone character none.
std::vector<uint8_t> decodeVariantBase64(const std::string& text);
// The render engine's next unique id plus 47.
uint32_t nextSmartId();
// With 0 < current < 999999: total += last / 1000, then last = current.
// Otherwise nothing changes.
void accumulateSeconds(float& total, float& last, float current);
// second = v % 1000 (sign of v); first = the table entry of q = v / 1000
// (truncated) for q in 0..17, else q. Answers first.
float decodePackedValue(int32_t packed, float& first, float& second);
// The direction code of anchor fractions (kDirection* codes).
int32_t anchorToDirection(float x, float y);
// The font weight of a style index (kWeightTable; 700 outside it).
int32_t weightForIndex(int32_t index);

}  // namespace veld
