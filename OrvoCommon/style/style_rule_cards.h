// The card rules of the host's style-rule file: map data marks a POI only
// with its style tag (ttag); the card rules give the POI category (mainKey,
// subKey) the SDK's POI styles are filed under. The file is read once per
// process; afterwards the rules are only read, from any thread.
//
// The file is a protobuf message (the style framework's rule-file schema):
// field 1 repeats the card rules, each with mainKey (1, int32), subKey (2,
// int32) and ttag (3, uint32), all three required; the other rule lists of
// the file are skipped here. This reader walks the wire format itself so the
// overlay engine stays below the style framework.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace orvo_common {

// Rule kinds of findCardRule: only card rules are kept.
inline constexpr int32_t kStyleRuleKindCard = 0;

inline constexpr char kStyleRuleParseFailed[] = "parseStyleFile parse pb fail";
inline constexpr char kStyleRuleLoadFailed[] = "parseStyleFile fail";

struct StyleCardRule {
  int32_t mainKey = 0;
  int32_t subKey = 0;
  uint32_t ttag = 0;
};

struct StyleRuleFile {
  std::vector<StyleCardRule> cardRules;  // in file order
};

// Reads the card rules of a rule file into `rules` (replacing what it held).
// False for bytes that are not a well-formed file (a broken field, a card
// rule without one of its required fields); `rules` is then left empty, never
// with part of the file.
bool parseStyleRuleFile(const uint8_t* data, size_t size, StyleRuleFile* rules);

// Fills `rules` from the host's file kStyleRuleFileName (through the
// process-wide GLHostIconSource). No host, no file or an empty file leaves
// the rules empty without a log line; a file that does not parse logs
// kStyleRuleParseFailed and kStyleRuleLoadFailed and leaves them empty.
void loadStyleRuleFile(StyleRuleFile* rules);

// The process-wide rules, made and loaded on the first call (once, from
// whichever thread asks first).
const StyleRuleFile& styleRuleFile();

// For kStyleRuleKindCard: the first card rule whose ttag equals `tag` writes
// its keys and answers true. Any other kind, or no match: false and the
// outputs untouched.
bool findCardRule(const StyleRuleFile& rules, int32_t kind, uint32_t tag, int32_t* mainKey, int32_t* subKey);

}  // namespace orvo_common
