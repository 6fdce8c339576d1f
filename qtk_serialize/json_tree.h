// JSON trees shared by the serialiser's JSON hierarchies and by
// qtk::JsonDocument: cJSON trees whose number nodes also carry an exact
// 64-bit integer beside their double.
//
// Properties of these trees:
//  - a number parsed from text written without fraction or exponent has the
//    integer of its exact decimal value (saturated at the 64-bit limits);
//    any other number has the integer of its double truncated toward zero
//    and saturated; a true node has the integer 1, a false node 0;
//  - numbers printed with JsonPrint: an integral double within +-2^63 prints
//    the 64-bit integer in decimal, NaN and infinities print null, other
//    doubles "%1.15g", or "%1.17g" when that does not read back the same;
//  - member lookup by key is case-insensitive for ASCII letters (first
//    match); adding a member appends it (an existing key is not replaced);
//  - parsing ignores text after the first complete value and fails on
//    nesting deeper than 1000 levels, and on a string or key holding the
//    escape \u0000 (strings are C strings: it could not be kept whole).
// Trees are released with cJSON_Delete; printed texts with JsonFreeText.
#pragma once

#include <stdint.h>

struct cJSON;

namespace Serialize {

// Parses the first complete JSON value of the NUL-terminated `text`. Null
// for a null or empty text and for text that does not parse.
cJSON* JsonParse(const char* text);

// A number node holding exactly `value` (its double is the conversion).
cJSON* JsonCreateInt64(int64_t value);

// The 64-bit integer of a node: exact for number nodes, 1 for true, 0 for
// false and for every other kind of node (and for null).
int64_t JsonInt64(const cJSON* node);

// The node's double, whatever its kind (0 for null).
double JsonDouble(const cJSON* node);

// The first child of `node` whose key equals `key` ignoring the case of
// ASCII letters; null when there is none or either argument is null.
cJSON* JsonMember(const cJSON* node, const char* key);

// Adds `item` to `parent`: appended when the parent is an array (the key
// is not used), added as a member keyed by a copy of `key` when it is an
// object. False (the caller keeps `item`) for any other parent, a null key
// on an object, or when the key cannot be copied.
bool JsonAdd(cJSON* parent, const char* key, cJSON* item);

// Prints the tree under `node` (compact, or cJSON's indented form when
// `formatted`). The text is freed with JsonFreeText. Null for a null node
// or when memory runs out.
char* JsonPrint(const cJSON* node, bool formatted);
void JsonFreeText(char* text);

// The double `value` truncated toward zero and saturated at the 64-bit
// limits (0 for NaN).
int64_t JsonTruncateToInt64(double value);

}  // namespace Serialize
