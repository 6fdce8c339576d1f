#include "qtk_serialize/json_tree.h"

#include <cjson/cJSON.h>
#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

// How the exact 64-bit integer is kept.
//
// cJSON stores a number as a double (and an int clamped to 32 bits), so
// integers beyond 2^53 would lose their low digits. A number node whose
// exact integer differs from its double truncated toward zero carries the
// integer's decimal text in its otherwise unused `valuestring` (allocated
// with cJSON_malloc, so cJSON_Delete frees it and cJSON_Duplicate copies
// it). All other number nodes derive the integer from the double. The text
// is trusted only while the node's double is still the conversion of that
// integer; should other code change the number through cJSON, the integer
// falls back to the truncated double.
//
// Parsing: cJSON parses the text first (it checks the grammar, the nesting
// limit and truncation). Then one pass over the same text, up to the end of
// the parsed value, finds the number tokens in document order (skipping
// strings with their escapes; outside strings only numbers contain '-' or
// digits), and a pre-order walk of the tree pairs them with the number nodes,
// which cJSON creates in the same order. Each pair is checked (same count;
// for integers the node's double equals the converted integer), so a
// disagreement makes the parse fail instead of storing a wrong integer.
//
// Printing: the tree is duplicated and each number node of the copy becomes
// a raw node holding the text made here, so cJSON's printer lays out the
// document (compact or indented) while the numbers follow our rules.

namespace Serialize {

namespace {

constexpr double kJsonTreeTwo63 = 9223372036854775808.0;  // 2^63

inline int JsonTreeBaseType(const cJSON* node) { return node->type & 0xFF; }

inline bool JsonTreeIsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses -?[0-9]+ filling [begin, end) exactly, saturating at the 64-bit
// limits. False when the text is not of that form.
bool JsonTreeParseDecimal(const char* begin, const char* end, int64_t* out, bool* overflow) {
  const char* p = begin;
  bool negative = false;
  if (p < end && *p == '-') {
    negative = true;
    ++p;
  }
  if (p >= end) return false;
  // Accumulate the magnitude as unsigned; the negative limit is 2^63.
  const uint64_t limit = negative ? (uint64_t{1} << 63) : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  bool over = false;
  for (; p < end; ++p) {
    if (!JsonTreeIsDigit(*p)) return false;
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (!over) {
      if (magnitude > (limit - digit) / 10) {
        over = true;
      } else {
        magnitude = magnitude * 10 + digit;
      }
    }
  }
  if (over) magnitude = limit;
  if (negative) {
    *out = magnitude == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(magnitude);
  } else {
    *out = static_cast<int64_t>(magnitude);
  }
  if (overflow) *overflow = over;
  return true;
}

// Stores the decimal text of `value` in the number node.
bool JsonTreeAttachInteger(cJSON* node, int64_t value) {
  char text[32];
  const int len = snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
  if (len <= 0 || static_cast<size_t>(len) >= sizeof(text)) return false;
  char* copy = static_cast<char*>(cJSON_malloc(static_cast<size_t>(len) + 1));
  if (copy == nullptr) return false;
  memcpy(copy, text, static_cast<size_t>(len) + 1);
  if (node->valuestring != nullptr) cJSON_free(node->valuestring);
  node->valuestring = copy;
  return true;
}

// Pre-order walk of the tree under `root` (the root's siblings excluded).
template <class Visit>
bool JsonTreeWalk(cJSON* root, Visit visit) {
  std::vector<cJSON*> pending;
  pending.push_back(root);
  while (!pending.empty()) {
    cJSON* node = pending.back();
    pending.pop_back();
    if (!visit(node)) return false;
    if (node != root && node->next != nullptr) pending.push_back(node->next);
    if (node->child != nullptr) pending.push_back(node->child);
  }
  return true;
}

// Finds the next number token in [*cursor, end): returns false when there
// is none. Strings (keys included) are skipped with their escapes.
bool JsonTreeNextNumber(const char** cursor, const char* end, const char** tok_begin, const char** tok_end) {
  const char* p = *cursor;
  while (p < end) {
    const char c = *p;
    if (c == '"') {
      ++p;
      while (p < end && *p != '"') {
        if (*p == '\\') ++p;  // the escaped character is skipped too
        if (p < end) ++p;
      }
      if (p < end) ++p;  // closing quote
      continue;
    }
    if (c == '-' || JsonTreeIsDigit(c)) {
      const char* q = p;
      while (q < end && (JsonTreeIsDigit(*q) || *q == '-' || *q == '+' || *q == '.' || *q == 'e' || *q == 'E')) {
        ++q;
      }
      *tok_begin = p;
      *tok_end = q;
      *cursor = q;
      return true;
    }
    ++p;
  }
  *cursor = p;
  return false;
}

// Pairs the number nodes of the freshly parsed tree with their tokens in
// [text, end) and records exact integers.
bool JsonTreeAttachParsedIntegers(cJSON* root, const char* text, const char* end) {
  const char* cursor = text;
  const bool ok = JsonTreeWalk(root, [&](cJSON* node) {
    if (JsonTreeBaseType(node) != cJSON_Number) return true;
    const char* tb = nullptr;
    const char* te = nullptr;
    if (!JsonTreeNextNumber(&cursor, end, &tb, &te)) return false;
    int64_t value = 0;
    bool overflow = false;
    if (!JsonTreeParseDecimal(tb, te, &value, &overflow)) {
      return true;  // fraction or exponent: the integer follows the double
    }
    if (!overflow && static_cast<double>(value) != node->valuedouble) return false;
    if (value == JsonTruncateToInt64(node->valuedouble)) return true;
    return JsonTreeAttachInteger(node, value);
  });
  if (!ok) return false;
  const char* tb = nullptr;
  const char* te = nullptr;
  return !JsonTreeNextNumber(&cursor, end, &tb, &te);  // no token left unpaired
}

// Whether a string or key in [text, end) holds the escape \u0000. cJSON
// decodes it into a NUL that ends its C string early, so such a text would
// come back with a shorter string or a different key.
bool JsonTreeHasNulEscape(const char* p, const char* end) {
  bool in_string = false;
  for (; p < end; ++p) {
    if (!in_string) {
      in_string = *p == '"';
      continue;
    }
    if (*p == '"') {
      in_string = false;
    } else if (*p == '\\') {
      if (end - p >= 6 && p[1] == 'u' && p[2] == '0' && p[3] == '0' && p[4] == '0' && p[5] == '0') return true;
      ++p;  // the escaped character
    }
  }
  return false;
}

// Number text by the printing rules.
void JsonTreeFormatNumber(double d, int64_t exact, char* out, size_t size) {
  if (isnan(d) || isinf(d)) {
    snprintf(out, size, "null");
    return;
  }
  if (d == floor(d) && d >= -kJsonTreeTwo63 && d <= kJsonTreeTwo63) {
    snprintf(out, size, "%lld", static_cast<long long>(exact));
    return;
  }
  snprintf(out, size, "%1.15g", d);
  if (strtod(out, nullptr) != d) snprintf(out, size, "%1.17g", d);
  // printf follows the locale's decimal point; JSON wants '.'.
  const struct lconv* lc = localeconv();
  const char point = (lc != nullptr && lc->decimal_point != nullptr) ? lc->decimal_point[0] : '.';
  if (point != '.' && point != '\0') {
    for (char* p = out; *p != '\0'; ++p) {
      if (*p == point) *p = '.';
    }
  }
}

bool JsonTreeNumbersToRaw(cJSON* root) {
  return JsonTreeWalk(root, [](cJSON* node) {
    if (JsonTreeBaseType(node) != cJSON_Number) return true;
    char text[64];
    JsonTreeFormatNumber(node->valuedouble, JsonInt64(node), text, sizeof(text));
    const size_t len = strlen(text);
    char* copy = static_cast<char*>(cJSON_malloc(len + 1));
    if (copy == nullptr) return false;
    memcpy(copy, text, len + 1);
    if (node->valuestring != nullptr) cJSON_free(node->valuestring);
    node->valuestring = copy;
    node->type = cJSON_Raw | (node->type & cJSON_StringIsConst);
    return true;
  });
}

inline char JsonTreeLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool JsonTreeKeyEquals(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (JsonTreeLower(*a) != JsonTreeLower(*b)) return false;
    if (*a == '\0') return true;
  }
}

}  // namespace

int64_t JsonTruncateToInt64(double value) {
  if (isnan(value)) return 0;
  if (value >= kJsonTreeTwo63) return INT64_MAX;
  if (value <= -kJsonTreeTwo63) return INT64_MIN;
  return static_cast<int64_t>(value);
}

cJSON* JsonParse(const char* text) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  const char* end = nullptr;
  cJSON* root = cJSON_ParseWithOpts(text, &end, 0);
  if (root == nullptr) return nullptr;
  if (end == nullptr || end < text || JsonTreeHasNulEscape(text, end) ||
      !JsonTreeAttachParsedIntegers(root, text, end)) {
    cJSON_Delete(root);
    return nullptr;
  }
  return root;
}

cJSON* JsonCreateInt64(int64_t value) {
  cJSON* node = cJSON_CreateNumber(static_cast<double>(value));
  if (node == nullptr) return nullptr;
  if (value != JsonTruncateToInt64(node->valuedouble) && !JsonTreeAttachInteger(node, value)) {
    cJSON_Delete(node);
    return nullptr;
  }
  return node;
}

int64_t JsonInt64(const cJSON* node) {
  if (node == nullptr) return 0;
  switch (JsonTreeBaseType(node)) {
    case cJSON_True:
      return 1;
    case cJSON_Number: {
      if (node->valuestring != nullptr) {
        int64_t value = 0;
        bool overflow = false;
        const char* text = node->valuestring;
        if (JsonTreeParseDecimal(text, text + strlen(text), &value, &overflow) && !overflow &&
            static_cast<double>(value) == node->valuedouble) {
          return value;
        }
      }
      return JsonTruncateToInt64(node->valuedouble);
    }
    default:
      return 0;
  }
}

double JsonDouble(const cJSON* node) { return node == nullptr ? 0.0 : node->valuedouble; }

cJSON* JsonMember(const cJSON* node, const char* key) {
  if (node == nullptr || key == nullptr) return nullptr;
  for (cJSON* child = node->child; child != nullptr; child = child->next) {
    if (child->string != nullptr && JsonTreeKeyEquals(child->string, key)) return child;
  }
  return nullptr;
}

bool JsonAdd(cJSON* parent, const char* key, cJSON* item) {
  if (parent == nullptr || item == nullptr || parent == item) return false;
  switch (JsonTreeBaseType(parent)) {
    case cJSON_Array:
      return cJSON_AddItemToArray(parent, item) != 0;
    case cJSON_Object:
      if (key == nullptr) return false;
      return cJSON_AddItemToObject(parent, key, item) != 0;
    default:
      return false;
  }
}

char* JsonPrint(const cJSON* node, bool formatted) {
  if (node == nullptr) return nullptr;
  cJSON* copy = cJSON_Duplicate(node, 1);
  if (copy == nullptr) return nullptr;
  char* text = nullptr;
  if (JsonTreeNumbersToRaw(copy)) text = formatted ? cJSON_Print(copy) : cJSON_PrintUnformatted(copy);
  cJSON_Delete(copy);
  return text;
}

void JsonFreeText(char* text) {
  if (text != nullptr) cJSON_free(text);
}

}  // namespace Serialize
