/*
 * Finds text boundaries in three ways: from a list built by scanning the text, from a list the
 * caller supplies, and from ICU working on a private copy. The first two share one stepping
 * function. The factory asks ICU first and falls back to the scanned list when ICU makes no
 * iterator. A walk is setText, first, then next until it answers -1.
 */
#include "glyph/text/break_iterators.h"

#include <unicode/ubrk.h>

#include <climits>
#include <mutex>

#include "glyph/text/char_classes.h"

namespace glyph {

namespace {

constexpr int32_t kNoBoundary = -1;

// The step shared by both built-in iterators over a list.
int32_t NextOf(const std::vector<int32_t>* list, size_t* index) {
  // The index stays on the last entry, so later calls answer -1 again. Adding 1 to the index,
  // rather than taking 1 from size(), keeps an empty list from wrapping around.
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
  // The loop reaches neither 0 nor count, so the ends are not doubled. A letter followed by a
  // surrogate pair that is no skin tone (three units) gives 0, 1, 3.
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

struct IcuBreakIterator::State {
  UBreakIterator* iterator = nullptr;
  // ICU keeps a pointer to these units, not a copy, so they must stay in place while the iterator
  // uses them.
  std::vector<uint16_t> text;
  bool hasText = false;
  // Starts true, so next answers -1 until first has been called.
  bool done = true;
};

namespace {

// One iterator of each kind, made once and never used itself: every
// iterator is a clone of it (cheaper than building one from ICU's rules).
const UBreakIterator* Prototype(IcuBreakIterator::Kind kind) {
  static std::once_flag once;
  static UBreakIterator* prototypes[2] = {nullptr, nullptr};
  // The first caller builds both kinds while others wait; a kind that fails stays null and is not
  // tried again.
  std::call_once(once, [] {
    const UBreakIteratorType types[2] = {UBRK_CHARACTER, UBRK_LINE};
    for (size_t i = 0; i < 2; ++i) {
      UErrorCode status = U_ZERO_ERROR;
      prototypes[i] = ubrk_open(types[i], "", nullptr, 0, &status);  // kept for the process
      if (U_FAILURE(status)) prototypes[i] = nullptr;
    }
  });
  return prototypes[kind == IcuBreakIterator::Kind::kLine ? 1 : 0];
}

}  // namespace

std::unique_ptr<IcuBreakIterator> IcuBreakIterator::Make(Kind kind) {
  const UBreakIterator* prototype = Prototype(kind);
  if (prototype == nullptr) return nullptr;
  auto state = std::make_unique<State>();
  UErrorCode status = U_ZERO_ERROR;
  state->iterator = ubrk_clone(prototype, &status);
  if (U_FAILURE(status) || state->iterator == nullptr) return nullptr;
  return std::unique_ptr<IcuBreakIterator>(new IcuBreakIterator(std::move(state)));  // private constructor
}

IcuBreakIterator::IcuBreakIterator(std::unique_ptr<State> state) : state_(std::move(state)) {}

IcuBreakIterator::~IcuBreakIterator() { ubrk_close(state_->iterator); }

void IcuBreakIterator::setText(const uint16_t* units, size_t count) {
  // ICU takes the length as int32_t, so longer text is refused and the old one kept.
  if (units == nullptr || count == 0 || count > static_cast<size_t>(INT32_MAX)) return;
  state_->text.assign(units, units + count);
  UErrorCode status = U_ZERO_ERROR;
  ubrk_setText(state_->iterator, reinterpret_cast<const UChar*>(state_->text.data()),
               static_cast<int32_t>(state_->text.size()), &status);
  state_->hasText = U_SUCCESS(status);
}

int32_t IcuBreakIterator::first() {
  // After a failed setText, first answers 0 and next -1.
  state_->done = !state_->hasText;
  return state_->hasText ? ubrk_first(state_->iterator) : 0;
}

int32_t IcuBreakIterator::next() {
  if (state_->done) return kNoBoundary;
  const int32_t boundary = ubrk_next(state_->iterator);
  if (boundary == UBRK_DONE) {
    state_->done = true;
    return kNoBoundary;
  }
  return boundary;
}

std::unique_ptr<BreakIterator> DefaultBreakIteractorFactory::createLineBreakIterator() {
  std::unique_ptr<BreakIterator> icu = IcuBreakIterator::Make(IcuBreakIterator::Kind::kLine);
  if (icu != nullptr) return icu;
  // Here the default iterator's character starts serve as line-break opportunities.
  return std::make_unique<DefaultBreakIterator>();
}

std::unique_ptr<BreakIterator> DefaultBreakIteractorFactory::createCharacterIterator() {
  std::unique_ptr<BreakIterator> icu = IcuBreakIterator::Make(IcuBreakIterator::Kind::kCharacter);
  if (icu != nullptr) return icu;
  return std::make_unique<DefaultBreakIterator>();
}

}  // namespace glyph
