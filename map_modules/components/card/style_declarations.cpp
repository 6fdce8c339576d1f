/*
 * Splits a card style text into a sorted table of name and value slices. parseDeclarations() first
 * searches the whole text for the url and gradient forms, which cannot be cut blindly at
 * separators, and notes the names they settle in a handled set. The plain pass then walks the same
 * text and fills in the rest, so it has to run last. Both passes write through
 * DeclarationTable::operator[], which keeps the entries ordered for binary search.
 */
#include "map_modules/components/card/style_declarations.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "map_modules/components/card/style_keywords.h"

namespace veld {
namespace card {

namespace {

constexpr const char kBackgroundImage[] = "background-image";
constexpr const char kLinearGradient[] = "linear-gradient";
constexpr const char kFillColor[] = "fillcolor";
constexpr const char kGradientDirection[] = "linear-gradient-direction";
constexpr const char kGradientFrom[] = "linear-gradient-from-color";
constexpr const char kGradientTo[] = "linear-gradient-to-color";
// "url(" and "linear-gradient(" before their arguments.
constexpr int32_t kUrlOpening = 4;
constexpr int32_t kGradientOpening = 16;
constexpr size_t kGradientParts = 3;

// Whether the text from `from` to `to`, trimmed and less its last
// character (the colon), is `name`.
bool NamedBefore(const TextSlice& text, int32_t from, int32_t to, const char* name) {
  // For "background-image: url(x)" the range ends just before "url", so the trimmed text is
  // "background-image:" and dropping one character leaves the name.
  const TextSlice between = text.sub(from, to - from).trim();
  if (between.empty()) return false;
  return between.sub(0, between.length() - 1) == TextSlice(name);
}

// Needs exactly the three parts its callers have checked for. The names go into `handled` too, so
// a plain declaration of the same name cannot replace them.
void PutGradient(const std::vector<TextSlice>& parts, DeclarationTable& table, DeclarationNames& handled) {
  table[TextSlice(kGradientDirection)] = parts[0].trim();
  table[TextSlice(kGradientFrom)] = parts[1].trim();
  table[TextSlice(kGradientTo)] = parts[2].trim();
  handled.insert(TextSlice(kGradientDirection));
  handled.insert(TextSlice(kGradientFrom));
  handled.insert(TextSlice(kGradientTo));
}

}  // namespace

// Works on whichever storage is active. The binary search relies on entries being inserted only at
// the position it returns, in the order of TextSlice::less; a result of m_count means that every
// name is smaller.
size_t DeclarationTable::lowerBound(const TextSlice& name) const {
  const Entry* first = entries();
  const Entry* at = std::lower_bound(first, first + m_count, name,
                                     [](const Entry& entry, const TextSlice& key) { return entry.first.less(key); });
  return static_cast<size_t>(at - first);
}

// The returned reference holds only until the next new name is entered, since an insertion shifts
// entries or reallocates the heap array.
TextSlice& DeclarationTable::operator[](const TextSlice& name) {
  const size_t at = lowerBound(name);
  if (!m_spilled.empty()) {
    // The bound is tested first, because `at` may be one past the last entry.
    if (at == m_count || !m_spilled[at].first.equals(name)) {
      m_spilled.emplace(m_spilled.begin() + static_cast<std::ptrdiff_t>(at), name, TextSlice());
      ++m_count;
    }
    return m_spilled[at].second;
  }
  if (at < m_count && m_inline[at].first.equals(name)) return m_inline[at].second;
  // The 17th distinct name moves the table to the heap. The 16 entries are copied in order, so
  // `at` is still the right position, and from here on a non-empty m_spilled makes entries()
  // ignore the inline array.
  if (m_count == kInlineEntries) {
    m_spilled.reserve(2 * kInlineEntries);
    m_spilled.assign(m_inline, m_inline + m_count);
    m_spilled.emplace(m_spilled.begin() + static_cast<std::ptrdiff_t>(at), name, TextSlice());
    ++m_count;
    return m_spilled[at].second;
  }
  // Moves from the back because source and target overlap. m_count is below kInlineEntries here,
  // so there is a free slot at the end.
  std::move_backward(m_inline + at, m_inline + m_count, m_inline + m_count + 1);
  m_inline[at] = Entry(name, TextSlice());
  ++m_count;
  return m_inline[at].second;
}

// Unlike operator[], a miss adds nothing and gives end().
DeclarationTable::const_iterator DeclarationTable::find(const TextSlice& name) const {
  const size_t at = lowerBound(name);
  return at < m_count && entries()[at].first.equals(name) ? entries() + at : end();
}

void parseGradientFunction(const TextSlice& text, int32_t at, int32_t end, DeclarationTable& table,
                           DeclarationNames& handled) {
  const int32_t begin = at + kGradientOpening;
  // Rejects a range too short to hold the opening, which would otherwise give a negative length.
  if (begin > end || end > text.length()) return;
  std::vector<TextSlice> parts;
  // "linear-gradient(to right,#ff0000,#0000ff)" splits into "to right", "#ff0000" and "#0000ff"
  // when `end` is the position of the closing parenthesis.
  text.sub(begin, end - begin).split(',', parts);
  if (parts.size() != kGradientParts) return;
  PutGradient(parts, table, handled);
  handled.insert(TextSlice(kBackgroundImage));
}

void parsePlainDeclarations(const TextSlice& text, const DeclarationNames& handled, DeclarationTable& table) {
  const int32_t length = text.length();
  int32_t start = 0;
  while (start < length) {
    int32_t end = text.indexOf(';', start);
    if (end < 0) end = length;
    const TextSlice piece = text.sub(start, end - start);
    // Advanced before the checks below, so that each `continue` still moves on to the next piece.
    start = end + 1;
    // Only the first colon separates, so "a:b:c" gives the name "a" and the value "b:c".
    const int32_t colon = piece.indexOf(':');
    if (colon < 0) continue;
    const TextSlice name = piece.sub(0, colon).trim();
    if (name.empty()) continue;
    // The entry is made before `handled` is consulted, so a name handled by a gradient, such as
    // fillcolor, still appears in the table with an empty value. Nothing is inserted between here
    // and the assignment, which keeps the reference valid.
    TextSlice& value = table[name];
    if (!value.empty() || (!handled.empty() && handled.count(name) != 0)) continue;
    value = piece.sub(colon + 1, piece.length() - colon - 1).trim();
  }
}

void parseDeclarations(const TextSlice& text, DeclarationTable& table) {
  if (text.empty()) return;  // also a text of kMaxStyleTextBytes or more
  DeclarationNames handled;
  const int32_t image = text.indexOf(kBackgroundImage);
  if (image >= 0) {
    const int32_t url = text.indexOf("url");
    if (url > image && NamedBefore(text, image, url, kBackgroundImage)) {
      const int32_t close = text.indexOf(')', url);
      // Ensures a length of zero or more: in "url)" the parenthesis is at 3, before the opening's
      // end at 4, and the form is skipped.
      if (close >= 0 && url + kUrlOpening <= close) {
        const TextSlice urlText = text.sub(url + kUrlOpening, close - url - kUrlOpening);
        const int32_t gradient = urlText.indexOf(kLinearGradient);
        if (gradient < 0) {
          table[TextSlice(kBackgroundImage)] = urlText.trim();
          handled.insert(TextSlice(kBackgroundImage));
        } else {
          // In "url(linear-gradient(a,b,c))" the slice stops before the first ")", so its own
          // length serves as the end of the arguments.
          parseGradientFunction(urlText, gradient, urlText.length(), table, handled);
        }
      }
    }
    const int32_t gradient = text.indexOf(kLinearGradient);
    if (gradient > image && NamedBefore(text, image, gradient, kBackgroundImage)) {
      const int32_t close = text.indexOf(')', gradient);
      if (close >= 0) parseGradientFunction(text, gradient, close, table, handled);
    }
  } else {
    const int32_t fill = text.indexOf(kFillColor);
    const int32_t gradient = text.indexOf(kLinearGradient);
    if (fill >= 0 && gradient > fill && NamedBefore(text, fill, gradient, kFillColor)) {
      const int32_t close = text.indexOf(')', gradient);
      const int32_t begin = gradient + kGradientOpening;
      // Also covers a missing parenthesis, as -1 is below any `begin`.
      if (close >= begin) {
        std::vector<TextSlice> parts;
        text.sub(begin, close - begin).split(',', parts);
        if (parts.size() == kGradientParts) {
          PutGradient(parts, table, handled);
          handled.insert(TextSlice(kFillColor));
        }
      }
    }
  }
  parsePlainDeclarations(text, handled, table);
}

}  // namespace card
}  // namespace veld
