// Character and line-break iterators of a desktop host, on ICU's rules
// (the root locale): grapheme clusters for characters, the Unicode line
// breaking algorithm for lines. Each iterator keeps its own copy of the text.
//
// Threads: an iterator serves one thread at a time; the factory keeps no
// state and serves any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "glyph/text/break_iterators.h"

namespace platform {

class IcuBreakIteractorFactory : public glyph::BreakIteractorFactory {
 public:
  // Null when ICU cannot make the iterator (then the text has no breaks).
  std::unique_ptr<glyph::BreakIterator> createLineBreakIterator() override;
  std::unique_ptr<glyph::BreakIterator> createCharacterIterator() override;

  // The process's factory (never freed), as registered with the engine.
  static IcuBreakIteractorFactory* Global();
};

}  // namespace platform
