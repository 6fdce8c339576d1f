// The names a point label's card shows: the name composed from the card's
// text lines (which becomes the label's text), the names of its sub-cards,
// and the card's current name.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "labels/card/card_name_layout.h"

namespace vitrel {
class Framework;
}

namespace veld {
class PointLabelItem;

// Sub-card names: the prefix, and the template key of a sub-card's name
// ("${sub_card" n ".0.name}").
inline constexpr const char* kSubCardPrefix = "sub_card";
inline constexpr const char* kSubCardKeyHead = "${sub_card";
inline constexpr const char* kSubCardKeyTail = ".0.name}";
inline constexpr const char* kSubCardAttributeValue = "0";

class PointCardNames {
 public:
  // `item` owns the part and outlives it.
  explicit PointCardNames(PointLabelItem& item) : item_(item) {}
  PointCardNames(const PointCardNames&) = delete;
  PointCardNames& operator=(const PointCardNames&) = delete;

  // The card name from one or two text lines (the second appended when view
  // state 339 is set); a non-empty name becomes the label's text. False
  // when no name was built.
  //
  // The alternative names come from the view configuration and the
  // Chinese breaks from the view's setting, both through the view's label
  // component (ViewMultiNamesOf, ViewChineseBreaksOf).
  bool ComposeNameFromCard(vitrel::Framework* framework, const std::vector<CardTextLine>& lines,
                           const std::vector<std::string>& languages, int32_t nameIndex, bool multiNameEnabled);
  // Sub-cards (only when the card info lists sub-cards): appends a sub-card
  // record built from `lines` and `languages`, gives the card the attribute
  // "sub_card<n>" and binds "${sub_card<n>.0.name}" to its name; false when
  // the card info lists no sub-cards or no name was built.
  bool AddSubCard(vitrel::Framework* framework, const std::vector<CardTextLine>& lines,
                  const std::vector<std::string>& languages);
  void ClearSubCards();
  // The card's name; false when it is empty.
  bool GetCardName(std::string* out) const;

 private:
  PointLabelItem& item_;
};

// Cards without a text show their card key: the card data's "${cardKey}"
// (the key its template binds when the card has nothing else) takes the
// key. A usable key is not empty, at most kMaxCardKeyBytes long and holds
// no NUL.
inline constexpr size_t kMaxCardKeyBytes = 256;
inline constexpr const char* kCardKeyTemplateKey = "${cardKey}";
bool IsUsableCardKey(const std::string& key);
// False (the item unchanged) for a null item or a key that is not usable.
bool BindCardKey(PointLabelItem* item, const std::string& key);

}  // namespace veld
