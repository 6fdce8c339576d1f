#include "glyph/text/break_iterators.h"

#include "glyph/text/char_classes.h"

namespace glyph {

namespace {

constexpr int32_t kNoBoundary = -1;

// The step shared by both built-in iterators over a list.
int32_t NextOf(const std::vector<int32_t>* list, size_t* index) {
  if (list == nullptr || *index + 1 >= list->size()) return kNoBoundary;
  ++*index;
  return (*list)[*index];
}

}  // namespace

void DefaultBreakIterator::setText(const uint16_t* units, size_t count) {
  if (units == nullptr || count == 0) return;
  boundaries_.clear();
  boundaries_.reserve(count + 1);
  index_ = 0;
  // The list always begins with 0, so the walk from first() reaches every
  // entry.
  boundaries_.push_back(0);
  for (size_t a = 1; a < count; ++a) {
    if (startsCharacter(units, count, a)) boundaries_.push_back(static_cast<int32_t>(a));
  }
  boundaries_.push_back(static_cast<int32_t>(count));
}

int32_t DefaultBreakIterator::first() {
  index_ = 0;
  return 0;
}

int32_t DefaultBreakIterator::next() { return NextOf(&boundaries_, &index_); }

PresetBreakIterator::PresetBreakIterator(const std::vector<int32_t>* boundaries) : boundaries_(boundaries) {}

void PresetBreakIterator::setText(const uint16_t* /*units*/, size_t /*count*/) {}

int32_t PresetBreakIterator::first() {
  index_ = 0;
  return 0;
}

int32_t PresetBreakIterator::next() { return NextOf(boundaries_, &index_); }

std::unique_ptr<BreakIterator> DefaultBreakIteractorFactory::createLineBreakIterator() {
  return std::make_unique<DefaultBreakIterator>();
}

std::unique_ptr<BreakIterator> DefaultBreakIteractorFactory::createCharacterIterator() {
  return std::make_unique<DefaultBreakIterator>();
}

}  // namespace glyph
