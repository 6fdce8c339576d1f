// The records and Pn cloud documents: parsed once per text, groups and
// levels with their upload properties, storage rules and the blacklist, Pn
// items and the Pn storage level; a changed document replaces the items.
#include "telemetry/rlq_cloud_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"

namespace {

using Strings = std::vector<std::string>;

// The result points into config.groups, so it is valid only until the config is parsed into again
// or destroyed. It is null when the name was dropped or never present.
const rlq::GroupItem* FindGroup(const rlq::RecordsCloudConfig& config, const std::string& name) {
  for (const rlq::GroupItem& g : config.groups) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

// Builds one member of a JSON object, such as "grp":{"size":1}. Nothing is escaped, so names and
// bodies must already be valid JSON text.
std::string Group(const std::string& name, const std::string& body) { return "\"" + name + "\":{" + body + "}"; }

TEST(RlqCloudConfigTest, TheSameTextIsParsedOnce) {
  // The capture has to exist before the parses, because the log line is what tells a refusal by
  // hash from a failed parse.
  platform::LogCapture log;
  rlq::RecordsCloudConfig config;
  const std::string text = R"({"records":{"map":{"size":1,"timing":1,"network":1,"level":"all"}}})";
  EXPECT_TRUE(rlq::parseCloudConfig(text, &config));
  ASSERT_EQ(config.groups.size(), 1u);
  EXPECT_FALSE(rlq::parseCloudConfig(text, &config));
  EXPECT_TRUE(log.Contains("rlq-inner", "Cloud json string hash same"));
  EXPECT_EQ(config.groups.size(), 1u) << "nothing appended";

  // A fresh config holds no hash of this text, so the first false comes from the parse itself.
  // Clearing the log then ensures that the message found belongs to the second call.
  rlq::RecordsCloudConfig broken;
  EXPECT_FALSE(rlq::parseCloudConfig("{not json", &broken));
  log.Clear();
  EXPECT_FALSE(rlq::parseCloudConfig("{not json", &broken));
  EXPECT_TRUE(log.Contains("rlq-inner", "Cloud json string hash same")) << "a failed text is refused by its hash";
}

TEST(RlqCloudConfigTest, GroupLevelsAndUploadProperties) {
  // The masks are sums of level bits: w is 4 and e is 8, so "w,e" gives 12. "all" gives 30, which
  // is 2 + 4 + 8 + 16 and leaves out d (1) and pt (128). An unknown letter is skipped, so "w,x" is
  // 4. Rows with kept false lack a property or hold an unusable one.
  const struct {
    const char* body;
    bool kept;
    uint32_t levelMask;
  } kTable[] = {
      {R"("size":1,"timing":1,"network":1,"level":"w,e")", true, 12},
      {R"("size":1,"timing":1,"network":1,"level":"all")", true, 30},
      {R"("size":1,"timing":1,"network":1,"level":"w,x")", true, 4},
      {R"("size":1,"timing":1,"network":1,"level":"d,i,pt")", true, 1 | 2 | 128},
      {R"("size":1,"timing":1,"level":"all")", false, 0},
      {R"("size":1,"network":1,"level":"all")", false, 0},
      {R"("timing":1,"network":1,"level":"all")", false, 0},
      {R"("size":1,"timing":1,"network":1)", false, 0},
      {R"("size":1,"timing":1,"network":1,"level":"")", false, 0},
      {R"("size":1,"timing":1,"network":1,"level":3)", false, 0},
      {R"("size":-1,"timing":1,"network":1,"level":"all")", false, 0},
  };
  for (const auto& row : kTable) {
    rlq::RecordsCloudConfig config;
    // The parse succeeds in every row: a bad group is dropped on its own and does not fail the
    // document.
    ASSERT_TRUE(rlq::parseCloudConfig(std::string("{\"records\":{") + Group("grp", row.body) + "}}", &config));
    const rlq::GroupItem* g = FindGroup(config, "grp");
    EXPECT_EQ(g != nullptr, row.kept) << row.body;
    if (g != nullptr) {
      EXPECT_EQ(g->levelMask, row.levelMask) << row.body;
    }
  }
  rlq::RecordsCloudConfig config;
  ASSERT_TRUE(rlq::parseCloudConfig(
      R"({"records":{"big":{"size":"2048","timing":"258","network":"3","level":"e"},
                     "nums":{"size":4096,"timing":2,"network":17,"level":"e"}}})",
      &config));
  const rlq::GroupItem* big = FindGroup(config, "big");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->upload.size, 2048u) << "numeric texts read as numbers";
  // The text "258" is 256 + 2, so only 2 is left after the cut to 8 bits.
  EXPECT_EQ(big->upload.timingMask, 2u) << "the low 8 bits";
  EXPECT_EQ(big->upload.networkMask, 3u);
  const rlq::GroupItem* nums = FindGroup(config, "nums");
  ASSERT_NE(nums, nullptr);
  EXPECT_EQ(nums->upload.size, 4096u);
  EXPECT_EQ(nums->upload.networkMask, 17u);
}

TEST(RlqCloudConfigTest, LevelKeysAndGroupNames) {
  const std::string p = R"("size":1,"timing":1,"network":1)";
  rlq::RecordsCloudConfig config;
  // What decides is the body as well as the key: e, w and i carry "groups" and are read as level
  // rules, while d and pt carry "level" and land among the named groups, although both are also
  // level letters.
  ASSERT_TRUE(rlq::parseCloudConfig(
      "{\"records\":{" + Group("e", p + ",\"groups\":\"all\"") + "," + Group("w", p + ",\"groups\":\"a|b\"") + "," +
          Group("i", p + ",\"groups\":\"\"") + "," + Group("d", p + ",\"level\":\"e\"") + "," +
          Group("pt", p + ",\"level\":\"e\"") + "," + Group("../up", p + ",\"level\":\"e\"") + "," +
          Group("a/storage", p + ",\"level\":\"e\"") + "," + Group("paas.main", p + ",\"level\":\"e\"") + "}}",
      &config));
  Strings groups;
  for (const rlq::GroupItem& g : config.groups) groups.push_back(g.name);
  // Both "../up" and "a/storage" are missing from the result, while a dot inside a name, as in
  // "paas.main", is allowed.
  EXPECT_EQ(groups, (Strings{"d", "pt", "paas.main"})) << "document order; names outside the directory dropped";
  ASSERT_EQ(config.levels.size(), 2u) << "a level with empty groups is dropped";
  // The levels keep document order too: e (8) comes before w (4), and i is gone because its groups
  // text is empty.
  EXPECT_EQ(config.levels[0].level, 8u);
  EXPECT_EQ(config.levels[0].groups, (Strings{"all"}));
  EXPECT_EQ(config.levels[1].level, 4u);
  EXPECT_EQ(config.levels[1].groups, (Strings{"a", "b"}));
}

TEST(RlqCloudConfigTest, StorageRulesAndBlacklist) {
  rlq::RecordsCloudConfig config;
  // The storage rules sit under the key "storge", which has to be written exactly so. The object
  // mixes level rules with the "filter-subtags" blacklist, and the name "map" appears in both
  // roles.
  ASSERT_TRUE(rlq::parseCloudConfig(
      R"({"storge":{"i":{"groups":"all","filter-groups":"x|y"},"e":{"filter-groups":"z"},
                    "w":{"groups":"map|paas.main"},"map":{"groups":"all"},
                    "filter-subtags":{"map":"smart|heat","map":"later","":"t","n":5,"grp":""}}})",
      &config));
  // The survivors are i and w. The e rule has only filter-groups, and "map" is no level even
  // though its body looks like a rule.
  ASSERT_EQ(config.storage.size(), 2u) << "a rule without groups and a non-level key are dropped";
  EXPECT_EQ(config.storage[0].level, 2u);
  EXPECT_EQ(config.storage[0].groups, (Strings{"all"}));
  EXPECT_EQ(config.storage[0].filterGroups, (Strings{"x", "y"}));
  EXPECT_EQ(config.storage[1].groups, (Strings{"map", "paas.main"}));
  ASSERT_EQ(config.blacklist.count("map"), 1u);
  // "map" occurs twice in the object; "smart|heat" is split and kept, and "later" is ignored.
  EXPECT_EQ(config.blacklist.at("map"), (Strings{"smart", "heat"})) << "the first list of a name is kept";
  EXPECT_EQ(config.blacklist.count(""), 0u);
  EXPECT_EQ(config.blacklist.count("n"), 0u);
  // An empty text still makes an entry for its name, unlike an empty name or a value that is not
  // text.
  EXPECT_EQ(config.blacklist.count("grp"), 1u);
  EXPECT_TRUE(config.groups.empty());
}

TEST(RlqCloudConfigTest, ANewDocumentReplacesTheItems) {
  const std::string p = R"("size":1,"timing":1,"network":1,"level":"e")";
  rlq::RecordsCloudConfig config;
  // The first document fills both a group and a blacklist entry. The second brings only a group,
  // so a blacklist left over from the first would show.
  ASSERT_TRUE(rlq::parseCloudConfig("{\"records\":{" + Group("old", p) +
                                        "},\"storge\":{\"filter-subtags\":"
                                        "{\"old\":\"t\"}}}",
                                    &config));
  ASSERT_TRUE(rlq::parseCloudConfig("{\"records\":{" + Group("new", p) + "}}", &config));
  ASSERT_EQ(config.groups.size(), 1u);
  EXPECT_EQ(config.groups[0].name, "new");
  EXPECT_TRUE(config.blacklist.empty());
  // Repeated texts are recognised by this hash, so it is read before the destroy to show that only
  // the items are cleared.
  const size_t hash = config.hash.load();
  rlq::destroyCloudConfig(&config);
  EXPECT_TRUE(config.groups.empty());
  EXPECT_EQ(config.hash.load(), hash) << "the hash stays";
}

TEST(RlqCloudConfigTest, PnItemsAndStorageLevel) {
  rlq::PnCloudConfig config;
  // P2, P5 and Q1 have all three upload properties and are kept in document order; P7 lacks
  // "network" and is dropped.
  ASSERT_TRUE(rlq::parsePnCloudConfig(
      R"({"upload":{"P2":{"size":100,"timing":3,"network":1,"events":"open|close","pages":"home"},
                    "P5":{"size":1,"timing":1,"network":1,"events":""},
                    "Q1":{"size":1,"timing":1,"network":1},
                    "P7":{"size":1,"timing":1}},
          "storge":"P3"})",
      &config));
  ASSERT_EQ(config.items.size(), 3u) << "an item without network is dropped";
  EXPECT_EQ(config.items[0].level, 2);
  EXPECT_EQ(config.items[0].upload.size, 100u);
  EXPECT_EQ(config.items[0].events, (Strings{"open", "close"}));
  EXPECT_EQ(config.items[0].pages, (Strings{"home"}));
  EXPECT_EQ(config.items[1].events, (Strings{"all"})) << "an empty text means every event";
  EXPECT_EQ(config.items[1].pages, (Strings{"all"})) << "so does a missing one";
  EXPECT_EQ(config.items[2].level, 0) << "Q1 names no Pn level";
  EXPECT_EQ(config.storageLevel, 3);

  // Only a text naming a usable Pn level changes the result, as "P1" gives 1. P0, an empty text, a
  // bare number and "all" all end at 9, the same value that "P9" gives.
  const struct {
    const char* storage;
    int32_t level;
  } kStorage[] = {{R"("P0")", 9}, {R"("")", 9}, {"4", 9}, {R"("all")", 9}, {R"("P9")", 9}, {R"("P1")", 1}};
  for (const auto& row : kStorage) {
    // Each row gets its own config, so neither a stored hash nor an earlier level can influence
    // it.
    rlq::PnCloudConfig pn;
    ASSERT_TRUE(rlq::parsePnCloudConfig(std::string("{\"storge\":") + row.storage + "}", &pn));
    EXPECT_EQ(pn.storageLevel, row.level) << row.storage;
    EXPECT_TRUE(pn.items.empty());
  }
  const std::string text = R"({"upload":{"P1":{"size":1,"timing":1,"network":1}}})";
  ASSERT_TRUE(rlq::parsePnCloudConfig(text, &config));
  EXPECT_EQ(config.items.size(), 1u) << "replaced, not appended";
  // This document has no "storge", so the level returns to 9 instead of keeping the 3 from the
  // first parse.
  EXPECT_EQ(config.storageLevel, 9);
  EXPECT_FALSE(rlq::parsePnCloudConfig(text, &config));
  rlq::destroyPnCloudConfig(&config);
  EXPECT_TRUE(config.items.empty());
}

}  // namespace
