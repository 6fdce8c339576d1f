// The name, descriptions and name layout of a card label.
#include <string.h>

#include <memory>

#include "glyph/engine/glyph_engine.h"
#include "glyph/text/break_iterators.h"
#include "labels/card/map_label_card_data.h"
#include "qtk/strings.h"

namespace veld {

namespace {

// Units of the name buffer of setName (63 units and the terminator).
constexpr int32_t kNameUnits = 64;
constexpr char16_t kNameSplit = u'^';
constexpr char16_t kReplacementUnit = 0xFFFD;
// The glyph engine whose break iterators lay out card names.
constexpr int32_t kCardGlyphEngineId = 1;
constexpr char16_t kFirstPrintableAscii = 0x20;
constexpr char16_t kLastPrintableAscii = 0x7E;

// Languages whose characters are rebuilt from word boundaries when the
// character list does not fit the name.
bool IsComplexScriptLanguage(const std::string& tag) {
  static const char* const kLanguages[] = {"ar", "he", "mt", "tig", "ps", "ur", "fa", "am"};
  for (const char* language : kLanguages) {
    if (tag == language) return true;
  }
  return false;
}

std::u16string ToUtf16(const std::string& text) {
  if (text.empty()) return std::u16string();
  // The first call only measures; the second writes, and its count sets the final size. A measured
  // count below 1 still gives a one-unit buffer, so &units[0] is valid.
  const int needed = qtk::Utf8ToUtf16(text.c_str(), nullptr, 0, kReplacementUnit);
  std::u16string units(static_cast<size_t>(needed > 0 ? needed : 1), u'\0');
  const int written = qtk::Utf8ToUtf16(text.c_str(), &units[0], static_cast<int>(units.size()), kReplacementUnit);
  units.resize(static_cast<size_t>(written > 0 ? written : 0));
  return units;
}

int32_t Utf16Length(const std::string& text) { return static_cast<int32_t>(ToUtf16(text).size()); }

std::string ToUtf8(const char16_t* units, size_t count) {
  std::string out;
  qtk::Utf16ToUtf8String(units, count, &out);
  return out;
}

// One boundary per unit of a printable-ASCII word, the end alone for any
// other word; each segment starts at the previous end boundary.
std::vector<int32_t> CharBreaksFromWords(const std::u16string& name, const std::vector<int32_t>& words) {
  // For three ASCII letters followed by two Arabic ones, with words {0, 3, 5}, the result is {0,
  // 1, 2, 3, 5}. The first word entry is skipped, since 0 is already there.
  std::vector<int32_t> result{0};
  int32_t start = 0;
  const int32_t length = static_cast<int32_t>(name.size());
  for (size_t i = 1; i < words.size(); ++i) {
    const int32_t end = words[i];
    bool ascii = false;
    // The length test keeps a boundary past the name's end from reading outside it. An empty
    // segment counts as not ASCII.
    for (int32_t at = start; at < end && at < length; ++at) {
      const char16_t unit = name[static_cast<size_t>(at)];
      ascii = unit >= kFirstPrintableAscii && unit <= kLastPrintableAscii;
      if (!ascii) break;
    }
    if (ascii) {
      for (int32_t offset = start + 1; offset <= end; ++offset) result.push_back(offset);
    } else {
      result.push_back(end);
    }
    start = end;
  }
  return result;
}

// The boundary lists of one line (character list as the language asks).
void LineBreaks(const CardTextLine& line, bool noLanguages, const std::string& language, std::vector<int32_t>& chars,
                std::vector<int32_t>& words) {
  // Both lists are overwritten, which lets buildNameLayout reuse the first line's vectors for the
  // second.
  words = line.wordBreaks;
  if (!noLanguages && IsComplexScriptLanguage(language) && line.charBreaks.size() != line.text.size() + 1) {
    chars = CharBreaksFromWords(ToUtf16(line.text), line.wordBreaks);
    return;
  }
  chars = line.charBreaks;
}

// Every boundary the iterator gives except the last, then the length.
void CollectBreaks(glyph::BreakIterator& iterator, const std::u16string& units, std::vector<int32_t>& out) {
  std::vector<uint16_t> copy(units.begin(), units.end());
  iterator.setText(copy.data(), copy.size());
  std::vector<int32_t> boundaries;
  for (int32_t b = iterator.first(); b != -1; b = iterator.next()) boundaries.push_back(b);
  // The last boundary gives way to the length, so the list ends at the text's end: with 5 units,
  // 0, 2, 5 is cut to 0, 2 and 5 is added again.
  if (!boundaries.empty()) boundaries.pop_back();
  out.insert(out.end(), boundaries.begin(), boundaries.end());
  out.push_back(static_cast<int32_t>(units.size()));
}

void FillMissingBreaks(glyph::BreakIteractorFactory* factory, const std::string& text, std::vector<int32_t>& chars,
                       std::vector<int32_t>& words) {
  if (!chars.empty() && !words.empty()) return;
  const std::u16string units = ToUtf16(text);
  if (units.size() < 2) return;
  if (chars.empty()) {
    std::unique_ptr<glyph::BreakIterator> iterator;
    if (factory != nullptr) iterator = factory->createCharacterIterator();
    // Character breaks have this fallback, so they are made even without a factory; word breaks
    // have none and may stay empty.
    if (!iterator) iterator = std::make_unique<glyph::UnitBreakIterator>();
    CollectBreaks(*iterator, units, chars);
  }
  if (words.empty() && factory != nullptr) {
    std::unique_ptr<glyph::BreakIterator> iterator = factory->createLineBreakIterator();
    if (iterator) CollectBreaks(*iterator, units, words);
  }
}

// Appends `source` shifted by the list's last entry, skipping the first
// boundary when that base is not 0.
void AppendShifted(std::vector<int32_t>& list, const std::vector<int32_t>& source) {
  // The base is read before the list grows. A list ending at 4 with the source {0, 2, 5} gains 6
  // and 9; the 0 would only repeat the 4.
  const int32_t base = list.empty() ? 0 : list.back();
  for (size_t i = base != 0 ? 1 : 0; i < source.size(); ++i) list.push_back(source[i] + base);
}

glyph::BreakIteractorFactory* CardBreakFactory() {
  glyph::GlyphEngine* engine = glyph::GlyphEngine::getEngine(kCardGlyphEngineId);
  return engine != nullptr ? engine->getBreakIteratorFactory() : nullptr;
}

}  // namespace

// "Main^North" becomes the name "Main" and the added description "North"; with `keepWhole` the
// name is "MainNorth". Later '^' units are dropped too, so "Main^A^B" gives "Main" and "AB".
void MapLabelCardData::setName(const char* text, const char* suffix, bool keepWhole) {
  if (text == nullptr) return;
  char16_t units[kNameUnits];
  int32_t count = qtk::Utf8ToUtf16(text, units, kNameUnits, kReplacementUnit);
  if (count < 1) return;
  int32_t split = count;
  for (int32_t i = 0; i < count; ++i) {
    if (units[i] == kNameSplit) {
      split = i;
      break;
    }
  }
  const bool hasSplit = split < count;
  int32_t kept = 0;
  // Closes the gaps in place. No unit before the first '^' moves, so `split` still marks where the
  // description begins.
  for (int32_t i = 0; i < count; ++i) {
    if (units[i] != kNameSplit) units[kept++] = units[i];
  }
  count = kept;
  if (!hasSplit || keepWhole) {
    name = ToUtf8(units, static_cast<size_t>(count));
  } else {
    name = ToUtf8(units, static_cast<size_t>(split));
    descriptions.push_back(ToUtf8(units + split, static_cast<size_t>(count - split)));
  }
  // Only a suffix makes a layout here; without one the former nameLayout stays.
  if (suffix != nullptr && suffix[0] != '\0') {
    name += suffix;
    vitrel::SmartPtr<CardNameLayout> layout = vitrel::MakeSmart<CardNameLayout>();
    layout->lineEnds.push_back(split);
    nameLayout = layout;
  }
}

// Clears the layout together with the name, as its offsets refer to that text.
void MapLabelCardData::clearName() {
  name.clear();
  descriptions.clear();
  nameLayout = nullptr;
}

// Works on one or two lines: the lists of the first are copied into the new layout, those of the
// second are shifted behind them, and the joined text becomes the name.
bool MapLabelCardData::buildNameLayout(const std::vector<CardTextLine>& lines,
                                       const std::vector<std::string>& languages, const MultiNameProvider* multiNames,
                                       const void* keyGroup, bool multiNameMode, int32_t nameIndex,
                                       bool multiNameEnabled, bool appendSecondLine, bool chineseBreaks,
                                       glyph::BreakIteractorFactory* factory) {
  if (lines.size() != 1 && lines.size() != 2) return false;
  if (factory == nullptr) factory = CardBreakFactory();
  vitrel::SmartPtr<CardNameLayout> layout = vitrel::MakeSmart<CardNameLayout>();
  // nameLayout and `layout` share one object, so what is filled in below shows in both.
  nameLayout = layout;
  std::string working = lines[0].text;
  // Languages count only when there is one per line.
  const bool noLanguages = languages.empty() || languages.size() != lines.size();

  std::vector<int32_t> chars;
  std::vector<int32_t> words;
  LineBreaks(lines[0], noLanguages, noLanguages ? std::string() : languages[0], chars, words);
  bool chineseName = false;
  if (!noLanguages && !IsComplexScriptLanguage(languages[0])) {
    chineseName =
        lines.size() == 1 && chineseBreaks &&
        (languages[0].find("zh-Hans") != std::string::npos || languages[0].find("zh-Hant") != std::string::npos);
  }

  if (!working.empty()) {
    // Missing lists are computed only for two lines, where the first line's last boundary serves
    // as the base for shifting the second. A single line keeps the lists it came with.
    if (lines.size() == 2) FillMissingBreaks(factory, working, chars, words);
    if (!chars.empty() || !words.empty()) {
      layout->charBreaks.insert(layout->charBreaks.end(), chars.begin(), chars.end());
      layout->wordBreaks.insert(layout->wordBreaks.end(), words.begin(), words.end());
      const int32_t length = Utf16Length(working);
      layout->lineEnds.push_back(length < 2 ? 0 : length - 1);
      // The test on `words` also keeps begin() + 1 valid.
      if (!words.empty() && chineseName) {
        layout->cjkBreaks.insert(layout->cjkBreaks.end(), layout->wordBreaks.begin() + 1, layout->wordBreaks.end());
      }
    }
  }

  if (lines.size() == 2 && appendSecondLine) {
    const CardTextLine& second = lines[1];
    LineBreaks(second, noLanguages, noLanguages ? std::string() : languages[1], chars, words);
    // A second line equal to the first is left out; otherwise the texts join without a separator.
    if (!second.text.empty() && second.text != working) {
      working += second.text;
      const int32_t last = layout->lineEnds.empty() ? -1 : layout->lineEnds.back();
      const int32_t length = Utf16Length(second.text);
      // After a first line of 4 units (end 3), a second of 5 ends at 8, the last index of the 9
      // joined units.
      layout->lineEnds.push_back(last + (length < 1 ? 1 : length));
      FillMissingBreaks(factory, second.text, chars, words);
      AppendShifted(layout->charBreaks, chars);
      AppendShifted(layout->wordBreaks, words);
    }
  }

  if (multiNameMode && multiNameEnabled && keyGroup != nullptr && multiNames != nullptr) {
    std::string alternative;
    // An alternative name replaces all descriptions; an empty or missing one leaves them.
    if (multiNames->getMultiName(nameIndex, alternative) && !alternative.empty()) descriptions.assign(1, alternative);
  }
  // One line needs no end, so lineEnds holds either two entries or none.
  if (layout->lineEnds.size() == 1) layout->lineEnds.clear();
  name = working;
  return true;
}

}  // namespace veld
