#include "glyph/text/break_iterators.h"

#include "glyph/text/char_classes.h"

namespace glyph {

namespace {

constexpr uint32_t kZeroWidthJoiner = 0x200D;
// The emoji skin-tone modifiers stay with the character they modify.
constexpr uint32_t kSkinToneFirst = 0x1F3FB;
constexpr uint32_t kSkinToneLast = 0x1F3FF;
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
  // The text starts a character whatever its first unit is (a joiner, a
  // modifier or a stray low surrogate there has nothing to join), so the
  // list always begins with 0 and the walk from first() reaches every entry.
  boundaries_.push_back(0);
  for (size_t a = 0; a < count; ++a) {
    const uint32_t u = units[a];
    if (isSurrogateUnit(u)) {
      if (isHighSurrogateUnit(u) && a + 1 < count && isLowSurrogateUnit(units[a + 1])) {
        const uint32_t codePoint = codePointOfSurrogates(u, units[a + 1]);
        if (a > 0 && (codePoint < kSkinToneFirst || codePoint > kSkinToneLast)) {
          boundaries_.push_back(static_cast<int32_t>(a));
        }
        ++a;  // the low surrogate
      }
      // An unpaired surrogate joins the character before it.
      continue;
    }
    if (u == kZeroWidthJoiner || a == 0) continue;
    boundaries_.push_back(static_cast<int32_t>(a));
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
