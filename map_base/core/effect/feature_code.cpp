/*
 * Decodes 32-bit feature codes into their parts and classifies the resulting records. Set does the
 * decoding for both FromCode and a Parse that accepts its text, which keeps the stored code and
 * the parts in step. The predicates then work in one of two ways: a full-code comparison that
 * includes the kind, or a pair test on major part and class that ignores kind, middle and minor
 * part.
 */
#include "map_base/core/effect/feature_code.h"

#include "map_base/core/effect/feature_code_constants.h"

namespace maco {

namespace {

constexpr uint32_t kDecimalBase = 10;
constexpr uint64_t kBase36 = 36;
constexpr int64_t kBase36LetterOffset = 10;

// Compares all 32 bits, so the same class and number under another kind does not match.
bool CodeIs(const FeatureCode& f, uint32_t code) { return f.code == code; }

}  // namespace

// For kind 2 A080200 the number is 80200: 80200 / 10000 gives major 8, 802 % 100 gives middle 2
// and 80200 % 100 gives minor 0.
void FeatureCode::Set(uint32_t value) {
  code = value;
  kind = static_cast<uint8_t>((value >> kFeatureKindShift) & kFeatureKindMask);
  featureClass = static_cast<uint8_t>((value >> kFeatureClassShift) & kFeatureClassMask);
  const uint32_t number = value & kFeatureNumberMask;
  // The 20-bit number is at most 1048575, so the major part is at most 104 and fits its byte.
  major = static_cast<uint8_t>(number / kFeatureMajorStep);
  middle = static_cast<uint8_t>((number / kFeatureMiddleStep) % kFeaturePartModulus);
  minor = static_cast<uint8_t>(number % kFeaturePartModulus);
}

void FeatureCode::FromCode(uint32_t value) {
  *this = FeatureCode();
  Set(value);
}

void FeatureCode::Parse(const std::string& text) {
  // Set before the length check, so a rejected text changes the kind too; the code assembled below
  // also reads it.
  kind = kFeatureTextKind;
  if (text.size() != kFeatureTextLength && text.size() != kFeatureLongTextLength) return;
  // The number: the leading decimal digits of the last six characters.
  uint32_t number = 0;
  // The size is 7 or 8 here, so the subtraction cannot wrap and the loop starts at index 1 or 2.
  for (size_t i = text.size() - kFeatureTextDigits; i < text.size(); ++i) {
    const char c = text[i];
    // Reading ends at the first other character, without padding: "A05x000" gives number 5, which
    // is minor part 5 and major part 0.
    if (c < '0' || c > '9') break;
    // Six digits give at most 999999, which is below 2^20, so the number cannot spill into the
    // class bits.
    number = number * kDecimalBase + static_cast<uint32_t>(c - '0');
  }
  // The class: the characters before the digits, each weighted by ten to
  // the power of its position; only a 7-character text has one.
  uint32_t letterSum = 0;
  if (text.size() == kFeatureTextLength) {
    // Going through unsigned char prevents sign extension, which for characters above 127 would
    // set the kind bits as well.
    letterSum = static_cast<uint32_t>(static_cast<unsigned char>(text[0]));
  }
  // "T050000" becomes 0x1540C350, the same value as kFeatureK1T050000.
  const uint32_t value =
      number | (letterSum << kFeatureClassShift) | (static_cast<uint32_t>(kind) << kFeatureKindShift);
  Set(value);
}

FeatureCode FeatureCodeOf(uint32_t code) {
  FeatureCode f;
  f.FromCode(code);
  return f;
}

int64_t ParseBase36(const std::string& text) {
  uint64_t sum = 0;
  uint64_t weight = 1;
  // Testing before decrementing lets the unsigned index count down to 0; an empty text skips the
  // loop and yields 0.
  for (size_t i = text.size(); i-- > 0;) {
    const char c = text[i];
    int64_t digit = -1;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'z') {
      digit = c - 'a' + kBase36LetterOffset;
    } else if (c >= 'A' && c <= 'Z') {
      digit = c - 'A' + kBase36LetterOffset;
    }
    if (digit >= 0) sum += static_cast<uint64_t>(digit) * weight;
    // Grows for skipped characters too: "1-z" is 35 + 1 * 1296 = 1331. Unsigned arithmetic keeps
    // an overflow well defined.
    weight *= kBase36;
  }
  return static_cast<int64_t>(sum);
}

const FeatureCode& GetFeatureCodeArea1() {
  // Built once on the first call, with thread-safe initialization; the returned reference stays
  // valid between calls.
  static const FeatureCode area1 = FeatureCodeOf(kFeatureK3A010000);
  return area1;
}

bool IsAreaClassA1OrA2(const FeatureCode& f) { return CodeIs(f, kFeatureK3A020000) || CodeIs(f, kFeatureK3A010000); }

bool IsClassT5(const FeatureCode& f) { return f.PairIs(5, 'T'); }

// Majors 7 and 10 are left out; IsClassA7A10 covers them.
bool IsClassAMain(const FeatureCode& f) {
  return f.PairIs(1, 'A') || f.PairIs(2, 'A') || f.PairIs(3, 'A') || f.PairIs(4, 'A') || f.PairIs(5, 'A') ||
         f.PairIs(8, 'A') || f.PairIs(9, 'A') || f.PairIs(6, 'A');
}

bool IsKind2ClassD(const FeatureCode& f) { return f.kind == 2 && f.featureClass == static_cast<uint8_t>('D'); }

bool IsCodeD010100(const FeatureCode& f) { return CodeIs(f, kFeatureK2D010100); }
bool IsCodeD010100Alt(const FeatureCode& f) { return CodeIs(f, kFeatureK2D010100); }

bool IsClassF2(const FeatureCode& f) { return f.PairIs(2, 'F'); }
bool IsCodeF020001(const FeatureCode& f) { return CodeIs(f, kFeatureK2F020001); }
bool IsCodeF020002(const FeatureCode& f) { return CodeIs(f, kFeatureK2F020002); }
bool IsClassE1(const FeatureCode& f) { return f.PairIs(1, 'E'); }
bool IsCodeE010701(const FeatureCode& f) { return CodeIs(f, kFeatureK2E010701); }
bool IsClassF1(const FeatureCode& f) { return f.PairIs(1, 'F'); }

bool IsCodeA01Branch(const FeatureCode& f) { return CodeIs(f, kFeatureK2A010100) || CodeIs(f, kFeatureK2A010700); }
bool IsCodeA02Branch(const FeatureCode& f) { return CodeIs(f, kFeatureK2A020100) || CodeIs(f, kFeatureK2A020700); }
bool IsCodeA03Branch(const FeatureCode& f) { return CodeIs(f, kFeatureK2A030100) || CodeIs(f, kFeatureK2A030700); }
bool IsCodeA04Branch(const FeatureCode& f) { return CodeIs(f, kFeatureK2A040100) || CodeIs(f, kFeatureK2A040700); }

bool IsCodeA05To09Branch(const FeatureCode& f) {
  // Full kind-2 codes, so a code outside this list fails even if its major part is 5, 8 or 9:
  // A080200 matches, A050200 does not.
  static constexpr uint32_t kCodes[] = {
      kFeatureK2A050100, kFeatureK2A050700, kFeatureK2A080100, kFeatureK2A080200, kFeatureK2A080300,
      kFeatureK2A080400, kFeatureK2A080500, kFeatureK2A080700, kFeatureK2A090100, kFeatureK2A090200,
      kFeatureK2A090300, kFeatureK2A090400, kFeatureK2A090500, kFeatureK2A090700,
  };
  for (uint32_t code : kCodes) {
    if (CodeIs(f, code)) return true;
  }
  return false;
}

bool IsClassA1(const FeatureCode& f) { return f.PairIs(1, 'A'); }
bool IsClassA2(const FeatureCode& f) { return f.PairIs(2, 'A'); }
bool IsClassA3(const FeatureCode& f) { return f.PairIs(3, 'A'); }
bool IsClassA4(const FeatureCode& f) { return f.PairIs(4, 'A'); }
bool IsClassA5A8A9(const FeatureCode& f) { return f.PairIs(5, 'A') || f.PairIs(8, 'A') || f.PairIs(9, 'A'); }
bool IsClassC2456(const FeatureCode& f) {
  return f.PairIs(2, 'C') || f.PairIs(4, 'C') || f.PairIs(5, 'C') || f.PairIs(6, 'C');
}
bool IsClassA7A10(const FeatureCode& f) { return f.PairIs(7, 'A') || f.PairIs(10, 'A'); }

}  // namespace maco
