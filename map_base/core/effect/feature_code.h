// Feature class codes of map features. A code is 32 bits: bits 28-31 the
// kind, bits 20-27 the class (in practice a letter's character code) and
// bits 0-19 a six-digit decimal number made of three two-digit parts: the
// major, middle and minor part (A080200: class 'A', major 8, middle 2,
// minor 0). The record keeps the code with its decoded parts; the "pair" of
// a record is its major part and class taken together.
#pragma once

#include <stdint.h>

#include <string>

#include "map_base/core/effect/feature_code_bits.h"

namespace maco {

struct FeatureCode {
  uint8_t kind = 0;
  uint8_t zero = 0;
  uint8_t major = 0;
  uint8_t featureClass = 0;
  uint8_t middle = 0;
  uint8_t minor = 0;
  uint32_t code = 0;

  // Stores the code and its parts (the zero byte is left as it is).
  void Set(uint32_t value);
  // Zeroes the record, then Set.
  void FromCode(uint32_t value);
  // Kind becomes 1; then a text of exactly 7 or 8 characters is read (any
  // other length leaves the rest of the record unchanged): the last six
  // characters as a decimal number (0 when they do not start with a digit),
  // the class from the first character of a 7-character text (0 for an
  // 8-character one); the code is stored with Set.
  void Parse(const std::string& text);

  // Major part and class compared together.
  bool PairIs(uint8_t majorPart, char letter) const {
    return major == majorPart && featureClass == static_cast<uint8_t>(letter);
  }
};

// The record of `code` (FeatureCode::FromCode).
FeatureCode FeatureCodeOf(uint32_t code);

// A base-36 text read from its last character to its first: position p
// counts from 0 at the last character and advances for every character,
// also for skipped ones; '0'-'9' are 0-9, 'a'-'z' and 'A'-'Z' 10-35, other
// characters add nothing. The sum of value x 36^p (wrapping on overflow).
int64_t ParseBase36(const std::string& text);

// The kind-3 area constant A010000.
const FeatureCode& GetFeatureCodeArea1();

// Predicates on a record ("code" compares the full code, "pair" the major
// part and class).
bool IsAreaClassA1OrA2(const FeatureCode& f);  // code kind-3 A020000 or A010000
bool IsClassT5(const FeatureCode& f);          // pair (5, T)
bool IsClassAMain(const FeatureCode& f);       // pair (1..5, A), (8, A), (9, A) or (6, A)
bool IsKind2ClassD(const FeatureCode& f);      // kind 2, class D
bool IsCodeD010100(const FeatureCode& f);      // code kind-2 D010100
bool IsCodeD010100Alt(const FeatureCode& f);   // the same test under a second name
bool IsClassF2(const FeatureCode& f);          // pair (2, F)
bool IsCodeF020001(const FeatureCode& f);
bool IsCodeF020002(const FeatureCode& f);
bool IsClassE1(const FeatureCode& f);  // pair (1, E)
bool IsCodeE010701(const FeatureCode& f);
bool IsClassF1(const FeatureCode& f);            // pair (1, F)
bool IsCodeA01Branch(const FeatureCode& f);      // code kind-2 A010100 or A010700
bool IsCodeA02Branch(const FeatureCode& f);      // code kind-2 A020100 or A020700
bool IsCodeA03Branch(const FeatureCode& f);      // code kind-2 A030100 or A030700
bool IsCodeA04Branch(const FeatureCode& f);      // code kind-2 A040100 or A040700
bool IsCodeA05To09Branch(const FeatureCode& f);  // the kind-2 branch codes of A05, A08 and A09
bool IsClassA1(const FeatureCode& f);
bool IsClassA2(const FeatureCode& f);
bool IsClassA3(const FeatureCode& f);
bool IsClassA4(const FeatureCode& f);
bool IsClassA5A8A9(const FeatureCode& f);  // pair (5, A), (8, A) or (9, A)
bool IsClassC2456(const FeatureCode& f);   // pair (2, C), (4, C), (5, C) or (6, C)
bool IsClassA7A10(const FeatureCode& f);   // pair (7, A) or (10, A)

}  // namespace maco
