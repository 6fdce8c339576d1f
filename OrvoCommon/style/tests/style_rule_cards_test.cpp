/*
 * Checks card rules from wire bytes to lookup: parsing a buffer, finding a rule by kind and tag,
 * and loading the file through the host icon source. Most inputs come from the shared wire writer,
 * which puts a line rule ahead of the card rules; the broken ones are valid files with a fault
 * appended or the end cut off. The loading test installs a host in a process-wide slot, so it has
 * to empty that slot again before it ends.
 */
#include "OrvoCommon/style/style_rule_cards.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/sdk_style_data.h"
#include "OrvoCommon/style/tests/style_rule_wire.h"
#include "platform/log.h"

namespace orvo_common {
namespace {

using testing::CardRuleSpec;
using testing::styleRuleFileBytes;

// A parse failure is reported but does not stop the caller, since a function returning a value
// cannot use ASSERT; callers check the rule count themselves.
StyleRuleFile parsed(const std::vector<uint8_t>& bytes) {
  StyleRuleFile rules;
  EXPECT_TRUE(parseStyleRuleFile(bytes.data(), bytes.size(), &rules));
  return rules;
}

TEST(StyleRuleCardsTest, LookupsByTagAndKind) {
  const StyleRuleFile rules =
      parsed(styleRuleFileBytes({{1001, 3, 77}, {2002, 4, 77}, {0, 0, 5}, {-7, 2, 4000000000u}}));
  // Four, not five: the line rule the writer puts first must not be counted as a card rule.
  ASSERT_EQ(rules.cardRules.size(), 4u);
  struct Case {
    int32_t kind;
    uint32_t tag;
    bool found;
    int32_t mainKey;
    int32_t subKey;
  };
  const Case cases[] = {
      {kStyleRuleKindCard, 77, true, 1001, 3},         // the first of two equal tags wins
      {kStyleRuleKindCard, 5, true, 0, 0},             // zero keys are still a match
      {kStyleRuleKindCard, 4000000000u, true, -7, 2},  // full 32-bit tags, negative keys
      {kStyleRuleKindCard, 99, false, 11, 12},         // only a line rule carries it
      {1, 77, false, 11, 12},                          // other rule kinds answer nothing
  };
  for (const Case& c : cases) {
    // 11 and 12 occur in no rule, so a miss must leave them untouched, while the match on tag 5
    // must overwrite both with 0.
    int32_t mainKey = 11;
    int32_t subKey = 12;
    EXPECT_EQ(findCardRule(rules, c.kind, c.tag, &mainKey, &subKey), c.found) << c.tag;
    EXPECT_EQ(mainKey, c.mainKey) << c.tag;
    EXPECT_EQ(subKey, c.subKey) << c.tag;
  }
}

// A broken file leaves no rules at all, not the ones read before the fault.
TEST(StyleRuleCardsTest, BrokenFilesLeaveNoRules) {
  const std::vector<uint8_t> good = styleRuleFileBytes({{1, 2, 3}, {4, 5, 6}});
  // Keys 1 and 2 without field 3, wrapped below as a well-formed card rule, so only the absent tag
  // can fail it.
  std::string missingTtag;
  testing::putVarintField(&missingTtag, 1, 1);
  testing::putVarintField(&missingTtag, 2, 2);
  std::string withoutTag;
  testing::putBytesField(&withoutTag, 1, missingTtag);
  std::string wrongWire;
  testing::putVarintField(&wrongWire, 1, 5);  // card rules must be messages
  const std::vector<std::vector<uint8_t>> broken = {
      std::vector<uint8_t>(good.begin(), good.end() - 1),  // cut inside the last rule
      [&] {
        std::vector<uint8_t> b = good;
        b.push_back(0x0A);  // a card rule whose length is missing
        return b;
      }(),
      [&] {
        std::vector<uint8_t> b = good;
        // 0x7F announces 127 bytes and none follow.
        b.insert(b.end(), {0x0A, 0x7F});  // a length beyond the buffer
        return b;
      }(),
      [&] {
        std::vector<uint8_t> b = good;
        b.insert(b.end(), withoutTag.begin(), withoutTag.end());  // a required field missing
        return b;
      }(),
      [&] {
        std::vector<uint8_t> b = good;
        b.insert(b.end(), wrongWire.begin(), wrongWire.end());
        return b;
      }(),
      [&] {
        std::vector<uint8_t> b = good;
        b.insert(b.end(), {0x00, 0x01});  // field number 0
        return b;
      }(),
      [&] {
        std::vector<uint8_t> b = good;
        b.insert(b.end(), 11, 0xFF);  // a varint longer than ten bytes
        return b;
      }(),
  };
  for (size_t i = 0; i < broken.size(); ++i) {
    StyleRuleFile rules;
    // A rule already in the output must go too, so a failed parse cannot leave the caller with
    // stale rules.
    rules.cardRules.push_back({9, 9, 9});
    EXPECT_FALSE(parseStyleRuleFile(broken[i].data(), broken[i].size(), &rules)) << i;
    EXPECT_TRUE(rules.cardRules.empty()) << i;
  }
  // Zero bytes at a null pointer are a valid file without rules, not a failure.
  StyleRuleFile empty;
  EXPECT_TRUE(parseStyleRuleFile(nullptr, 0, &empty));
  EXPECT_TRUE(empty.cardRules.empty());
}

// Gives the same bytes whatever name is asked for and records each name, so the test itself must
// check the name.
class RuleFileHost : public GLHostIconSource {
 public:
  explicit RuleFileHost(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::shared_ptr<GLOverlayImage> GetIconImage(const std::string&) override { return nullptr; }
  bool GetStyleFileData(const std::string& name, std::vector<uint8_t>* out) override {
    asked.push_back(name);
    out->insert(out->end(), bytes_.begin(), bytes_.end());
    return true;
  }
  std::vector<std::string> asked;

 private:
  std::vector<uint8_t> bytes_;
};

// Keeps only error entries under the mapcore tag, in logged order, so that other log output cannot
// upset the exact comparison.
std::vector<std::string> mapcoreErrors(const platform::LogCapture& log) {
  std::vector<std::string> lines;
  for (const platform::LogEntry& e : log.Entries()) {
    if (e.prio == platform::kLogError && e.tag == platform::kMapcoreLogTag) lines.push_back(e.message);
  }
  return lines;
}

TEST(StyleRuleCardsTest, LoadsTheHostsFileByName) {
  struct Case {
    std::vector<uint8_t> bytes;
    size_t rules;
    std::vector<std::string> errors;
  };
  // The last case announces a five-byte card rule but holds one byte: the parser's error comes
  // first, then the loader's. An empty file logs no error.
  const Case cases[] = {
      {styleRuleFileBytes({{3, 4, 5}}), 1, {}},
      {{}, 0, {}},
      {{0x0A, 0x05, 0x08}, 0, {kStyleRuleParseFailed, kStyleRuleLoadFailed}},
  };
  for (const Case& c : cases) {
    platform::LogCapture log;
    auto host = std::make_shared<RuleFileHost>(c.bytes);
    SetGLHostIconSource(host);
    StyleRuleFile rules;
    // Loads into a local object rather than the process-wide rules, so each case really asks its
    // own host.
    loadStyleRuleFile(&rules);
    EXPECT_EQ(host->asked, std::vector<std::string>{kStyleRuleFileName});
    EXPECT_EQ(rules.cardRules.size(), c.rules);
    EXPECT_EQ(mapcoreErrors(log), c.errors);
  }
  // With no host set, loading must still return and leave the rules empty.
  SetGLHostIconSource(nullptr);
  StyleRuleFile none;
  loadStyleRuleFile(&none);
  EXPECT_TRUE(none.cardRules.empty());
}

}  // namespace
}  // namespace orvo_common
