// One user-perceived character as the glyph engine asks for it: one or more
// UTF-16 units, a 32-bit code and class flags. One unit is held inline;
// longer characters keep their units in a buffer of their own.
//
// Code: one unit gives the unit, two give (first << 16) | second (not the
// decoded code point), three or more the unit hash of the units. Flags: bit 0
// emoji (drawn as a colour glyph), bit 1 CJK (first unit), bit 2
// right-to-left (first unit), bit 3 a shaped cluster (the units are a
// record of glyph ids, glyph/engine/shaped_glyphs.h; never set from text),
// bit 4 a character in context (its units carry the run it is shaped in,
// glyph/engine/shaped_glyphs.h; never set from text).
//
// Threads: a plain value; not shared while it changes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

namespace glyph {

class GlyphCharacter {
 public:
  static constexpr uint8_t kFlagEmoji = 1;
  static constexpr uint8_t kFlagCjk = 2;
  static constexpr uint8_t kFlagRtl = 4;
  static constexpr uint8_t kFlagShaped = 8;
  static constexpr uint8_t kFlagInContext = 16;

  // One unit 0, code 0, no flags.
  GlyphCharacter() = default;
  // Inline for ASCII, the most common character of all.
  explicit GlyphCharacter(uint16_t unit) : unit_(unit), code_(unit) {
    if (unit >= kFirstClassifiedUnit) flags_ = FlagsOf(&unit_, 1);
  }
  GlyphCharacter(const uint16_t* units, size_t count);
  // From UTF-8 bytes: one byte is taken as the unit; longer texts are
  // converted to UTF-16.
  GlyphCharacter(const char* utf8, size_t length);
  // Copies units, code and flags (no reclassification). Inline for the
  // single unit without a buffer.
  GlyphCharacter(const GlyphCharacter& other)
      : count_(other.count_), unit_(other.unit_), code_(other.code_), flags_(other.flags_) {
    if (other.units_ != nullptr) copyUnits(other);
  }
  GlyphCharacter& operator=(const GlyphCharacter& other) {
    if (units_ == nullptr && other.units_ == nullptr) {
      count_ = other.count_;
      unit_ = other.unit_;
      code_ = other.code_;
      flags_ = other.flags_;
    } else if (this != &other) {
      copyUnits(other);
    }
    return *this;
  }
  // A shaped cluster's record (flag kFlagShaped; its code is kept apart
  // from the codes of texts of the same units).
  static GlyphCharacter Shaped(const uint16_t* units, size_t count);
  // A character in context's record (flag kFlagInContext, its code kept
  // apart likewise).
  static GlyphCharacter InContext(const uint16_t* units, size_t count);
  // Takes units, code and flags; the source becomes the default character.
  GlyphCharacter(GlyphCharacter&& other) noexcept;
  GlyphCharacter& operator=(GlyphCharacter&& other) noexcept;
  ~GlyphCharacter();

  // Stores the units and recomputes code and flags. A buffer is kept when
  // it is large enough (a single unit is then written into it); null or a
  // count of 0 changes nothing.
  void assign(const uint16_t* units, size_t count);

  uint32_t getCode() const { return code_; }
  uint8_t getFlags() const { return flags_; }
  bool isEmoji() const { return (flags_ & kFlagEmoji) != 0; }
  bool isCjk() const { return (flags_ & kFlagCjk) != 0; }
  bool isRtl() const { return (flags_ & kFlagRtl) != 0; }
  bool isShaped() const { return (flags_ & kFlagShaped) != 0; }
  bool isInContext() const { return (flags_ & kFlagInContext) != 0; }
  uint16_t firstUnit() const { return units_ != nullptr ? units_[0] : unit_; }
  // True for a character that ends its line wherever it stands (Unicode's
  // mandatory breaks): a line feed, carriage return, line tabulation, form
  // feed, next line, line or paragraph separator, or a carriage return with
  // its line feed.
  bool isNewline() const {
    if (count_ == 2) return units()[0] == kCarriageReturn && units()[1] == kLineFeed;
    if (count_ != 1) return false;
    const uint16_t u = firstUnit();
    return (u >= kLineFeed && u <= kCarriageReturn) || u == kNextLine || u == kLineSeparator ||
           u == kParagraphSeparator;
  }
  // The units (count() of them).
  const uint16_t* units() const { return units_ != nullptr ? units_.get() : &unit_; }
  size_t count() const { return count_; }
  // True while the units live in a buffer of their own.
  bool hasBuffer() const { return units_ != nullptr; }
  // The units as UTF-8, for log lines.
  std::unique_ptr<char[]> toUtf8() const;

  // The code of a unit sequence (see above).
  static uint32_t CodeOf(const uint16_t* units, size_t count);
  // The flags of a unit sequence (see above).
  static uint8_t FlagsOf(const uint16_t* units, size_t count);

 private:
  static constexpr uint16_t kLineFeed = 10;
  static constexpr uint16_t kCarriageReturn = 13;
  static constexpr uint16_t kNextLine = 0x85;
  static constexpr uint16_t kLineSeparator = 0x2028;
  static constexpr uint16_t kParagraphSeparator = 0x2029;
  static constexpr uint16_t kZeroWidthJoinerUnit = 0x200D;
  // A unit below this one alone is none of the classes (emoji sequences of
  // ASCII need a second unit).
  static constexpr uint16_t kFirstClassifiedUnit = 0x80;

  void copyUnits(const GlyphCharacter& other);

  uint16_t count_ = 1;
  // The single unit without a buffer; the buffer's capacity with one.
  uint16_t unit_ = 0;
  std::unique_ptr<uint16_t[]> units_;
  uint32_t code_ = 0;
  uint8_t flags_ = 0;
};

}  // namespace glyph
