/*
 * Holds the units, code and flags of one character and keeps the three in step. A single unit sits
 * in unit_; once there is a buffer, unit_ turns into its capacity, so readers go through units().
 * Text enters through assign, which stores the units first and then derives code and flags from
 * what it stored; copies and moves carry both over instead. Shaped and InContext build on the same
 * path and then replace code and flags, so their code differs from that of a text of the same
 * units.
 */
#include "glyph/engine/glyph_character.h"

#include <string.h>

#include <vector>

#include "glyph/text/char_classes.h"
#include "glyph/text/unit_hash.h"
#include "qtk/strings.h"

namespace glyph {

namespace {

// Characters longer than this many units are cut (the count is 16 bits).
constexpr size_t kMaxUnits = 0xFFFF;
// Mixed into a shaped cluster's code, so that it differs from a text's of
// the same units.
constexpr uint32_t kShapedCodeSalt = 0x5a17c0deu;
// Another value than the shaped salt, so the same units have three different codes: as text,
// shaped and in context.
constexpr uint32_t kInContextCodeSalt = 0x3c0e7e47u;

}  // namespace

uint32_t GlyphCharacter::CodeOf(const uint16_t* units, size_t count) {
  if (units == nullptr || count == 0) return 0;
  if (count == 1) return units[0];
  if (count == 2) return (static_cast<uint32_t>(units[0]) << 16) | units[1];
  return HashUtf16Units(units, count);
}

// Emoji are judged by the whole sequence, CJK and right-to-left by its leading unit alone.
uint8_t GlyphCharacter::FlagsOf(const uint16_t* units, size_t count) {
  if (units == nullptr || count == 0) return 0;
  if (count == 1 && units[0] < kFirstClassifiedUnit) return 0;
  uint8_t flags = 0;
  if (isEmojiSequence(units, count)) flags |= kFlagEmoji;
  // A letter in its joining form may follow a zero width joiner.
  const uint32_t lead = units[0] == kZeroWidthJoinerUnit && count > 1 ? units[1] : units[0];
  if (glyph::isCjk(lead)) flags |= kFlagCjk;
  if (isRtlCodePoint(lead)) flags |= kFlagRtl;
  return flags;
}

GlyphCharacter::GlyphCharacter(const uint16_t* units, size_t count) { assign(units, count); }

GlyphCharacter GlyphCharacter::InContext(const uint16_t* units, size_t count) {
  GlyphCharacter c(units, count);
  if (units == nullptr || count == 0) return c;
  // Taken from the stored units, which may have been cut. The flags are then set outright, which
  // drops the emoji, CJK and right-to-left classes of the units.
  c.code_ = CodeOf(c.units(), c.count_) ^ kInContextCodeSalt;
  c.flags_ = kFlagInContext;
  return c;
}

GlyphCharacter GlyphCharacter::Shaped(const uint16_t* units, size_t count) {
  GlyphCharacter c(units, count);
  if (units == nullptr || count == 0) return c;
  c.code_ = CodeOf(c.units(), c.count_) ^ kShapedCodeSalt;
  c.flags_ = kFlagShaped;
  return c;
}

GlyphCharacter::GlyphCharacter(const char* utf8, size_t length) {
  if (utf8 == nullptr || length == 0) return;
  if (length == 1) {
    // Through uint8_t, so that byte 0xE9 becomes unit 0x00E9 and not a sign-extended 0xFFE9.
    const uint16_t unit = static_cast<uint8_t>(utf8[0]);
    assign(&unit, 1);
    return;
  }
  // The converter reads a terminated text: the bytes are copied first.
  std::string text(utf8, length);
  // UTF-8 never has fewer bytes than its UTF-16 form has units, so length + 1 leaves room for the
  // terminator.
  std::vector<char16_t> converted(length + 1, 0);
  const int written = qtk::Utf8ToUtf16(text.c_str(), converted.data(), static_cast<int>(converted.size()), 0xFFFD);
  if (written <= 0) return;
  assign(reinterpret_cast<const uint16_t*>(converted.data()), static_cast<size_t>(written));
}

GlyphCharacter::GlyphCharacter(GlyphCharacter&& other) noexcept
    : count_(other.count_),
      unit_(other.unit_),
      units_(std::move(other.units_)),
      code_(other.code_),
      flags_(other.flags_) {
  // units_ is null after the move, so unit_ must stop being a capacity and become the unit 0.
  other.count_ = 1;
  other.unit_ = 0;
  other.code_ = 0;
  other.flags_ = 0;
}

GlyphCharacter& GlyphCharacter::operator=(GlyphCharacter&& other) noexcept {
  if (this == &other) return *this;
  count_ = other.count_;
  unit_ = other.unit_;
  units_ = std::move(other.units_);
  code_ = other.code_;
  flags_ = other.flags_;
  other.count_ = 1;
  other.unit_ = 0;
  other.code_ = 0;
  other.flags_ = 0;
  return *this;
}

GlyphCharacter::~GlyphCharacter() = default;

void GlyphCharacter::copyUnits(const GlyphCharacter& other) {
  const uint16_t* source = other.units();
  const size_t count = other.count_;
  if (units_ != nullptr) {
    if (unit_ < count) {
      units_ = std::make_unique<uint16_t[]>(count);
      unit_ = static_cast<uint16_t>(count);
    }
    memcpy(units_.get(), source, count * sizeof(uint16_t));
  } else if (count == 1) {
    // `other` may keep its single unit in a buffer; the copy constructor has then put that
    // buffer's capacity into unit_, which this overwrites with the unit.
    unit_ = source[0];
  } else {
    units_ = std::make_unique<uint16_t[]>(count);
    unit_ = static_cast<uint16_t>(count);
    memcpy(units_.get(), source, count * sizeof(uint16_t));
  }
  count_ = static_cast<uint16_t>(count);
  code_ = other.code_;
  flags_ = other.flags_;
}

void GlyphCharacter::assign(const uint16_t* units, size_t count) {
  if (units == nullptr || count == 0) return;
  if (count > kMaxUnits) count = kMaxUnits;
  if (units_ != nullptr) {
    if (unit_ < count) {
      // A new buffer first: `units` may point into the old one.
      std::unique_ptr<uint16_t[]> buffer = std::make_unique<uint16_t[]>(count);
      memcpy(buffer.get(), units, count * sizeof(uint16_t));
      units_ = std::move(buffer);
      unit_ = static_cast<uint16_t>(count);
    } else {
      // memmove, since `units` may overlap this buffer.
      memmove(units_.get(), units, count * sizeof(uint16_t));
    }
  } else if (count == 1) {
    unit_ = units[0];
  } else {
    units_ = std::make_unique<uint16_t[]>(count);
    unit_ = static_cast<uint16_t>(count);
    memcpy(units_.get(), units, count * sizeof(uint16_t));
  }
  count_ = static_cast<uint16_t>(count);
  code_ = CodeOf(this->units(), count_);
  flags_ = FlagsOf(this->units(), count_);
}

std::unique_ptr<char[]> GlyphCharacter::toUtf8() const { return utf16ToUtf8String(units(), count_); }

}  // namespace glyph
