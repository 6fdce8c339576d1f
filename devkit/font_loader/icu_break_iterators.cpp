/*
 * Both iterators come from one ICU wrapper, told apart by kind, and its result, null included,
 * passes straight to the caller.
 */
#include "devkit/font_loader/icu_break_iterators.h"

namespace platform {

std::unique_ptr<glyph::BreakIterator> IcuBreakIteractorFactory::createLineBreakIterator() {
  return glyph::IcuBreakIterator::Make(glyph::IcuBreakIterator::Kind::kLine);
}

std::unique_ptr<glyph::BreakIterator> IcuBreakIteractorFactory::createCharacterIterator() {
  return glyph::IcuBreakIterator::Make(glyph::IcuBreakIterator::Kind::kCharacter);
}

IcuBreakIteractorFactory* IcuBreakIteractorFactory::Global() {
  // Initialised once even when threads race here; no destructor runs at exit, so late users keep a
  // valid pointer.
  static IcuBreakIteractorFactory* factory = std::make_unique<IcuBreakIteractorFactory>().release();  // never freed
  return factory;
}

}  // namespace platform
