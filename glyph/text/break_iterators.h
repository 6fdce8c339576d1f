// Break iterators of the glyph engine: the interface through which text
// layout walks character and line-break boundaries of UTF-16 text, the
// factory interface that the host registers (on Android the host's, here
// the FreeType/ICU loader's), and the built-in iterators: the default one,
// which splits text into code points and keeps emoji modifiers and joiners
// with the character before them, and the preset one, which walks a list of
// boundaries given by the caller, and the iterators on ICU's rules (the
// root locale): grapheme clusters for characters and the Unicode line
// breaking algorithm for lines. Without a host factory the engine makes a
// DefaultBreakIteractorFactory, which serves ICU's iterators (and the
// default iterator where ICU cannot make one).
//
// An iterator is used by one thread at a time; the factories keep no state
// and any thread may ask them for iterators.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "glyph/text/char_classes.h"

namespace glyph {

// Boundaries of a text in UTF-16 unit offsets, from 0 to the text's length.
class BreakIterator {
 public:
  virtual ~BreakIterator() = default;
  // Takes the text whose boundaries the iterator walks (`count` units).
  virtual void setText(const uint16_t* units, size_t count) = 0;
  // Moves to the first boundary and returns it.
  virtual int32_t first() = 0;
  // Moves to the next boundary and returns it; -1 when there is none (and on
  // every later call).
  virtual int32_t next() = 0;
};

// Makes the iterators of text layout; the caller owns what it gets.
class BreakIteractorFactory {
 public:
  virtual ~BreakIteractorFactory() = default;
  // Line-break opportunities; may be null (then the text has none).
  virtual std::unique_ptr<BreakIterator> createLineBreakIterator() = 0;
  // User-perceived characters.
  virtual std::unique_ptr<BreakIterator> createCharacterIterator() = 0;
};

// Every offset 0, 1, ..., the text's length: the iterator of text whose
// every unit is a character of its own (no complex units), and of engines
// without a character iterator.
class UnitBreakIterator : public BreakIterator {
 public:
  void setText(const uint16_t*, size_t count) override {
    count_ = static_cast<int32_t>(count);
    at_ = 0;
  }
  int32_t first() override {
    at_ = 0;
    return 0;
  }
  int32_t next() override {
    if (at_ < 0 || at_ >= count_) {
      at_ = -1;
      return -1;
    }
    return ++at_;
  }

 private:
  int32_t count_ = 0;
  int32_t at_ = 0;
};

// One boundary per code point, except that a skin-tone modifier
// (U+1F3FB-U+1F3FF), a zero width joiner and any unpaired surrogate join
// the character before them (the character after a joiner starts a new
// one). The list always begins with 0 and ends with the text's length.
class DefaultBreakIterator : public BreakIterator {
 public:
  DefaultBreakIterator() = default;
  // Rebuilds the boundary list; a null text or a count of 0 keeps the old
  // one.
  void setText(const uint16_t* units, size_t count) override;
  // Whether one of this iterator's characters starts at unit `at` of the
  // `count` units (the rule above, for one position; false beyond the
  // text), so that a text can be split without building the list.
  static bool startsCharacter(const uint16_t* units, size_t count, size_t at) {
    if (units == nullptr || at >= count) return false;
    // The text starts a character whatever its first unit is (a joiner, a
    // modifier or a stray low surrogate there has nothing to join).
    if (at == 0) return true;
    const uint32_t u = units[at];
    if (isSurrogateUnit(u)) {
      // A pair starts one unless it is a skin-tone modifier; an unpaired
      // surrogate (and the low half of a pair) joins the character before.
      if (!isHighSurrogateUnit(u) || at + 1 >= count || !isLowSurrogateUnit(units[at + 1])) return false;
      const uint32_t codePoint = codePointOfSurrogates(u, units[at + 1]);
      return codePoint < kSkinToneFirst || codePoint > kSkinToneLast;
    }
    // A line feed after a carriage return ends the same character.
    if (u == kLineFeedUnit && units[at - 1] == kCarriageReturnUnit) return false;
    return u != kZeroWidthJoiner;
  }
  int32_t first() override;
  int32_t next() override;

 private:
  static constexpr uint32_t kZeroWidthJoiner = 0x200D;
  static constexpr uint32_t kLineFeedUnit = 0x0A;
  static constexpr uint32_t kCarriageReturnUnit = 0x0D;
  // The emoji skin-tone modifiers stay with the character they modify.
  static constexpr uint32_t kSkinToneFirst = 0x1F3FB;
  static constexpr uint32_t kSkinToneLast = 0x1F3FF;

  std::vector<int32_t> boundaries_;
  size_t index_ = 0;
};

// Walks a caller-owned list of boundaries (expected to begin with 0 and end
// with the text's length); the list must outlive the iterator. setText does
// nothing.
class PresetBreakIterator : public BreakIterator {
 public:
  // Null walks an empty list (first answers 0, next -1).
  explicit PresetBreakIterator(const std::vector<int32_t>* boundaries);
  void setText(const uint16_t* units, size_t count) override;
  int32_t first() override;
  int32_t next() override;

 private:
  const std::vector<int32_t>* boundaries_;
  size_t index_ = 0;
};

// Boundaries by ICU's rules; each iterator keeps its own copy of the text.
class IcuBreakIterator : public BreakIterator {
 public:
  enum class Kind { kCharacter, kLine };
  // Null when ICU cannot make the iterator.
  static std::unique_ptr<IcuBreakIterator> Make(Kind kind);
  ~IcuBreakIterator() override;
  IcuBreakIterator(const IcuBreakIterator&) = delete;
  IcuBreakIterator& operator=(const IcuBreakIterator&) = delete;

  void setText(const uint16_t* units, size_t count) override;
  int32_t first() override;
  int32_t next() override;

 private:
  struct State;
  explicit IcuBreakIterator(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The factory of an engine without a host factory: ICU's iterators, else
// (ICU without its break rules) DefaultBreakIterator for both.
class DefaultBreakIteractorFactory : public BreakIteractorFactory {
 public:
  std::unique_ptr<BreakIterator> createLineBreakIterator() override;
  std::unique_ptr<BreakIterator> createCharacterIterator() override;
};

}  // namespace glyph
