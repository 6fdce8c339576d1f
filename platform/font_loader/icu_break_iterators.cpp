/*
 * Hands out ICU line and character break iterators behind the glyph::BreakIterator interface. Both
 * factory calls go through MakeIterator, which opens the ICU iterator before returning the object,
 * so a caller gets a working iterator or null. A caller sets a text, calls first(), then calls
 * next() until it returns -1.
 */
#include "platform/font_loader/icu_break_iterators.h"

#include <unicode/ubrk.h>

#include <vector>

namespace platform {

namespace {

class IcuBreakIterator : public glyph::BreakIterator {
 public:
  explicit IcuBreakIterator(UBreakIteratorType type) : type_(type) {}
  ~IcuBreakIterator() override {
    if (iterator_ != nullptr) ubrk_close(iterator_);
  }
  IcuBreakIterator(const IcuBreakIterator&) = delete;
  IcuBreakIterator& operator=(const IcuBreakIterator&) = delete;

  // False when ICU cannot make the iterator.
  bool open() {
    UErrorCode status = U_ZERO_ERROR;
    iterator_ = ubrk_open(type_, "", nullptr, 0, &status);
    if (U_FAILURE(status)) iterator_ = nullptr;
    return iterator_ != nullptr;
  }

  void setText(const uint16_t* units, size_t count) override {
    if (units == nullptr || count == 0 || count > INT32_MAX) return;
    // ICU refers to the text instead of copying it, so the units are kept in a member that lives
    // as long as the iterator.
    text_.assign(units, units + count);
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(iterator_, reinterpret_cast<const UChar*>(text_.data()), static_cast<int32_t>(text_.size()), &status);
    hasText_ = U_SUCCESS(status);
  }

  int32_t first() override {
    // done_ starts true, so on a new object next() returns -1 until first() has run with a text
    // set.
    done_ = !hasText_;
    return hasText_ ? ubrk_first(iterator_) : 0;
  }

  int32_t next() override {
    if (done_) return -1;
    const int32_t boundary = ubrk_next(iterator_);
    if (boundary == UBRK_DONE) {
      // Remembered, so that later calls return -1 without asking ICU again.
      done_ = true;
      return -1;
    }
    return boundary;
  }

 private:
  UBreakIteratorType type_;
  UBreakIterator* iterator_ = nullptr;
  std::vector<uint16_t> text_;
  bool hasText_ = false;
  bool done_ = true;
};

std::unique_ptr<glyph::BreakIterator> MakeIterator(UBreakIteratorType type) {
  std::unique_ptr<IcuBreakIterator> iterator = std::make_unique<IcuBreakIterator>(type);
  if (!iterator->open()) return nullptr;
  return iterator;
}

}  // namespace

std::unique_ptr<glyph::BreakIterator> IcuBreakIteractorFactory::createLineBreakIterator() {
  return MakeIterator(UBRK_LINE);
}

std::unique_ptr<glyph::BreakIterator> IcuBreakIteractorFactory::createCharacterIterator() {
  return MakeIterator(UBRK_CHARACTER);
}

IcuBreakIteractorFactory* IcuBreakIteractorFactory::Global() {
  static IcuBreakIteractorFactory* factory = std::make_unique<IcuBreakIteractorFactory>().release();  // never freed
  return factory;
}

}  // namespace platform
