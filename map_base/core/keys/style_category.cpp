/*
 * Packs style names into 32-bit numbers: a category name into separate bit fields, a sub name into
 * one base-36 value. An accepted category name has the flag bit set, so its code is never 0 and 0
 * can stand for a rejected name.
 */
#include "map_base/core/keys/style_category.h"

namespace maco {
namespace {

constexpr size_t kShortCategoryLength = 7;
constexpr size_t kLongCategoryLength = 8;
constexpr size_t kCategoryNumberDigits = 6;
constexpr uint32_t kCategoryCharShift = 20;
constexpr uint32_t kCategoryFlag = 1u << 28;
constexpr uint32_t kSubNameBase = 36;
constexpr uint32_t kSubNameFirstLetter = 10;

}  // namespace

uint32_t StyleCategoryCode(const std::string& name) {
  if (name.size() != kShortCategoryLength && name.size() != kLongCategoryLength) return 0;
  uint32_t number = 0;
  for (size_t i = name.size() - kCategoryNumberDigits; i < name.size(); ++i) {
    const char c = name[i];
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  // Going through unsigned char keeps a byte above 127 from sign-extending into the flag bit.
  const uint32_t first = name.size() == kShortCategoryLength ? static_cast<unsigned char>(name[0]) : 0u;
  // Six digits reach at most 999999, below 2^20, so the fields cannot overlap.
  return number | (first << kCategoryCharShift) | kCategoryFlag;
}

uint32_t StyleSubNameValue(const std::string& name) {
  uint32_t value = 0;
  for (char c : name) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      digit = kSubNameFirstLetter + static_cast<uint32_t>(c - 'a');
    } else if (c >= 'A' && c <= 'Z') {
      digit = kSubNameFirstLetter + static_cast<uint32_t>(c - 'A');
    }
    // "1a" gives 1, then 1 * 36 + 10 = 46.
    value = value * kSubNameBase + digit;
  }
  return value;
}

}  // namespace maco
