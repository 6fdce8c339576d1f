// The name layout of a card: where the lines of the POI name end and where
// the name may be broken, in UTF-16 units over the whole name; the text
// lines a point label hands over to build it; and the source of the view's
// configured alternative names.
//
// Logic thread, except that a MultiNameProvider is read on the label thread
// while the view's configuration thread replaces its table (implementations
// lock).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "render/base/ref_counted.h"

namespace veld {

class CardNameLayout : public vitrel::RefCounted {
 public:
  CardNameLayout() = default;
  // The five lists, copied.
  void CopyFrom(const CardNameLayout& other) {
    lineEnds = other.lineEnds;
    charBreaks = other.charBreaks;
    wordBreaks = other.wordBreaks;
    lineCodes = other.lineCodes;
    cjkBreaks = other.cjkBreaks;
  }

  // Per line, the UTF-16 index of its last unit within the name.
  std::vector<int32_t> lineEnds;
  // Character boundaries over the whole name, ascending.
  std::vector<int32_t> charBreaks;
  // Word boundaries over the whole name, ascending.
  std::vector<int32_t> wordBreaks;
  // One code per line (the label component sizes it).
  std::vector<int32_t> lineCodes;
  // For single-line Chinese names: the word boundaries without the first.
  std::vector<int32_t> cjkBreaks;
};

// One text line of a point label: UTF-8 text and its boundaries in UTF-16
// offsets (either list may be empty).
struct CardTextLine {
  std::string text;
  std::vector<int32_t> charBreaks;
  std::vector<int32_t> wordBreaks;
};

// The view configuration's alternative names by 16-bit name index.
class MultiNameProvider {
 public:
  virtual ~MultiNameProvider() = default;
  // The name of `index` (taken modulo 65536); false when there is none.
  virtual bool getMultiName(int32_t index, std::string& out) const = 0;
};

}  // namespace veld
