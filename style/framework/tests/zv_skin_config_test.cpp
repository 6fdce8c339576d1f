/*
 * Feeds small JSON documents to a CZvSkinConfigManager and checks which style file names come back
 * for a slot and a mode, time and state. Each test builds its own managers, fills slots through
 * Load and mostly reads them back through Base. The tests go from lookup and refused input to the
 * fall-back between slots and to a config held across a reload. The last test fetches documents
 * through a loader callback, which FakeLoader supplies from a map.
 */
#include "style/framework/zv_skin_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Callers often pass a temporary string and look names up afterwards, so the manager must be done
// with these bytes when the call returns.
void Load(CZvSkinConfigManager* manager, const std::string& text, uint32_t slot) {
  manager->SetDataWithBuffer(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), slot);
}

std::string Base(CZvSkinConfigManager* manager, uint32_t slot, int32_t mode, int32_t time, int32_t state) {
  return manager->FindStyleFileName(slot, mode, time, state, kSkinStyleTypeBase);
}

TEST(SkinConfigTest, EntriesNameThreeFilesAndLaterDuplicatesWin) {
  CZvSkinConfigManager manager;
  Load(&manager,
       R"({"data": [
            {"mapmode": 0, "maptime": 0, "mapstate": 0, "stylefile": "first"},
            {"mapmode": 0, "maptime": 0, "mapstate": 0, "stylefile": "second", "animation_switch": 1},
            {"mapmode": 2, "maptime": 1, "mapstate": 4, "stylefile": "kept"},
            {"mapmode": 2, "maptime": 1, "mapstate": 4, "stylefile": 17},
            {"mapmode": 3, "maptime": 0, "mapstate": 0}
          ]})",
       kSkinSlotDefault);
  EXPECT_TRUE(manager.IsLoaded(kSkinSlotDefault));
  EXPECT_EQ(Base(&manager, 0, 0, 0, 0), "second_s_25");
  // The file type picks the infix between stem and version: _s for base, _sl for light, _sh for
  // high.
  EXPECT_EQ(manager.FindStyleFileName(0, 0, 0, 0, kSkinStyleTypeLight), "second_sl_25");
  EXPECT_EQ(manager.FindStyleFileName(0, 0, 0, 0, kSkinStyleTypeHigh), "second_sh_25");
  // Type 3 is none of the three file types, and the answer is an empty string, not the base name.
  EXPECT_EQ(manager.FindStyleFileName(0, 0, 0, 0, 3), "");
  bool animation = false;
  ASSERT_TRUE(manager.FindAnimationSwitch(0, 0, 0, 0, &animation));
  EXPECT_TRUE(animation);
  // A number as stem names nothing and hides nothing.
  EXPECT_EQ(Base(&manager, 0, 2, 1, 4), "kept_s_25");
  ASSERT_TRUE(manager.FindAnimationSwitch(0, 2, 1, 4, &animation));
  // The flag was true from the check above, so false here shows that the call also writes its
  // output for an entry without animation_switch.
  EXPECT_FALSE(animation);
  EXPECT_EQ(Base(&manager, 0, 3, 0, 0), "");
  EXPECT_FALSE(manager.FindAnimationSwitch(0, 3, 0, 0, &animation));
  // Only the low 8 bits of mode, time and state count.
  EXPECT_EQ(Base(&manager, 0, 256, 0, 0), "second_s_25");
  // 257 & 0xFF is 1 and 260 & 0xFF is 4, so this asks for the entry of mode 2, time 1, state 4.
  EXPECT_EQ(Base(&manager, 0, 2, 257, 260), "kept_s_25");
  // Mode goes to bits 16 and up, time to bits 8 to 15, state to bits 0 to 7: 2, 1 and 10 give
  // 0x02, 0x01, 0x0A.
  EXPECT_EQ(CZvSkinConfig::MakeKey(2, 1, 10), 0x02010Au);
}

TEST(SkinConfigTest, BadDocumentsAndArguments) {
  CZvSkinConfigManager manager;
  const std::string good = R"({"data": [{"mapmode": 0, "maptime": 0, "mapstate": 0, "stylefile": "x"}]})";
  // Refused before parsing: the slot keeps what it had.
  Load(&manager, good, 0);
  manager.SetDataWithBuffer(nullptr, 10, 0);
  manager.SetDataWithBuffer(reinterpret_cast<const uint8_t*>(good.data()), 0, 0);
  manager.SetDataWithBuffer(reinterpret_cast<const uint8_t*>(good.data()), -3, 0);
  Load(&manager, good, 4);
  EXPECT_EQ(Base(&manager, 0, 0, 0, 0), "x_s_25");
  EXPECT_FALSE(manager.IsLoaded(4));
  EXPECT_EQ(manager.GetConfig(4), nullptr);

  // Parsed but empty: loaded, nothing found, no fall-back any more.
  const char* empties[] = {"{}", "not json", R"({"data": []})", R"({"data": 3})", R"([1, 2])"};
  for (const char* text : empties) {
    CZvSkinConfigManager fresh;
    Load(&fresh, good, 0);
    // Slot 0 holds a good document here. If slot 1 still fell back, the lookup below would answer
    // x_s_25 and not an empty name.
    Load(&fresh, text, 1);
    EXPECT_TRUE(fresh.IsLoaded(1)) << text;
    ASSERT_NE(fresh.GetConfig(1), nullptr) << text;
    EXPECT_TRUE(fresh.GetConfig(1)->Empty()) << text;
    EXPECT_EQ(Base(&fresh, 1, 0, 0, 0), "") << text;
  }

  // The given length bounds the text, and a zero byte ends it early.
  std::string padded = good + "garbage";
  manager.SetDataWithBuffer(reinterpret_cast<const uint8_t*>(padded.data()), static_cast<int32_t>(good.size()), 1);
  EXPECT_EQ(Base(&manager, 1, 0, 0, 0), "x_s_25");
  // The zero is added as a one-character string because appending the literal "\0" would add
  // nothing. The braces after it would spoil the JSON if they were read.
  std::string zeroed = good + std::string(1, '\0') + "}}}";
  manager.SetDataWithBuffer(reinterpret_cast<const uint8_t*>(zeroed.data()), static_cast<int32_t>(zeroed.size()), 2);
  EXPECT_EQ(Base(&manager, 2, 0, 0, 0), "x_s_25");

  // A stem too long for a name buffer is cut to 63 characters.
  const std::string stem(100, 'a');
  Load(&manager, R"({"data": [{"mapmode": 0, "maptime": 0, "mapstate": 0, "stylefile": ")" + stem + "\"}]}", 3);
  // Only the length is compared; which characters survive the cut is not pinned down here.
  EXPECT_EQ(Base(&manager, 3, 0, 0, 0).size(), kSkinFileNameMaxLength);
}

TEST(SkinConfigTest, SlotFallBacks) {
  CZvSkinConfigManager manager;
  EXPECT_EQ(manager.GetConfig(0), nullptr);
  EXPECT_EQ(manager.GetConfig(1), nullptr);
  Load(&manager, R"({"data": [{"mapmode": 0, "maptime": 0, "mapstate": 0, "stylefile": "zero"}]})", 0);
  // Slots 1 and 2 answer from slot 0; slot 3 only from slot 1.
  EXPECT_EQ(Base(&manager, 1, 0, 0, 0), "zero_s_25");
  EXPECT_EQ(Base(&manager, 2, 0, 0, 0), "zero_s_25");
  // The fall-back is a single step: slot 3 looks at slot 1 itself, which is not loaded, and does
  // not go on to slot 0 as a lookup in slot 1 would.
  EXPECT_EQ(Base(&manager, 3, 0, 0, 0), "");
  // IsLoaded speaks of the slot itself, even while lookups in it are answered from slot 0.
  EXPECT_FALSE(manager.IsLoaded(1));
  Load(&manager, R"({"data": [{"mapmode": 0, "maptime": 0, "mapstate": 0, "stylefile": "one"}]})", 1);
  EXPECT_EQ(Base(&manager, 3, 0, 0, 0), "one_s_25");
  EXPECT_EQ(Base(&manager, 2, 0, 0, 0), "zero_s_25");

  // A cleared slot stays empty and no longer falls back.
  manager.ClearConfig(1);
  // IsLoaded is false both for a slot that was never loaded and for a cleared one; only the first
  // kind falls back.
  EXPECT_FALSE(manager.IsLoaded(1));
  EXPECT_EQ(Base(&manager, 1, 0, 0, 0), "");
  EXPECT_EQ(Base(&manager, 3, 0, 0, 0), "");
  EXPECT_EQ(Base(&manager, 0, 0, 0, 0), "zero_s_25");
}

TEST(SkinConfigTest, ASnapshotOutlivesAReload) {
  CZvSkinConfigManager manager;
  Load(&manager, R"({"data": [{"mapmode": 0, "maptime": 0, "mapstate": 0, "stylefile": "old"}]})", 0);
  std::shared_ptr<const CZvSkinConfig> held = manager.GetConfig(0);
  // The entry is a raw pointer into the held config, so it is valid only while held lives. A
  // reload must therefore install a new config object and leave the old one unchanged.
  const CZvSkinConfigEntry* entry = held->FindEntry(0, 0, 0);
  ASSERT_NE(entry, nullptr);
  Load(&manager, R"({"data": [{"mapmode": 0, "maptime": 0, "mapstate": 0, "stylefile": "new"}]})", 0);
  manager.ClearConfig(0);
  EXPECT_EQ(entry->fileNames.at(kSkinStyleTypeBase), "old_s_25");
  EXPECT_EQ(held->GetFileName(0, 0, 0, kSkinStyleTypeBase), "old_s_25");
}

// A loader over named documents per theme; records its calls.
struct FakeLoader {
  std::map<std::pair<std::string, int>, std::string> documents;
  std::vector<int> themes;
  // The returned function captures this, so the FakeLoader must outlive it.
  SkinDocumentLoader Bind() {
    return [this](const std::string& name, int8_t theme, uint8_t** buffer) -> int32_t {
      themes.push_back(theme);
      auto found = documents.find({name, theme});
      // A missing document answers length 0 and leaves *buffer untouched, so the caller has to go
      // by the length.
      if (found == documents.end()) return 0;
      *buffer = static_cast<uint8_t*>(malloc(found->second.size()));
      // The copy has no terminating zero, and the loader keeps no pointer to the malloc buffer, so
      // releasing it falls to the caller.
      memcpy(*buffer, found->second.data(), found->second.size());
      return static_cast<int32_t>(found->second.size());
    };
  }
};

TEST(SkinConfigTest, LoadingTheViewsDocument) {
  EXPECT_EQ(MakeSkinConfigName("config_1"), "config_1_25");
  FakeLoader loader;
  loader.documents[{"config_1_25", 0}] =
      R"({"data": [{"mapmode": 1, "maptime": 0, "mapstate": 0, "stylefile": "base"}]})";
  loader.documents[{"config_1_25", 1}] =
      R"({"data": [{"mapmode": 1, "maptime": 0, "mapstate": 0, "stylefile": "themed"}]})";
  CZvSkinConfigManager manager;
  std::string staticName;
  ASSERT_TRUE(SetSkinConfigTable(&manager, loader.Bind(), "config_1_25", 0, &staticName));
  // The name is the base file of the document's only entry: mode 1, time 0, state 0.
  EXPECT_EQ(staticName, "base_s_25");
  EXPECT_TRUE(manager.IsLoaded(0));
  EXPECT_FALSE(manager.IsLoaded(1));
  ASSERT_TRUE(SetSkinConfigTable(&manager, loader.Bind(), "config_1_25", 1, &staticName));
  EXPECT_EQ(staticName, "themed_s_25");
  EXPECT_TRUE(manager.IsLoaded(1));

  // Without a custom-theme document the default theme's is used (slot 0).
  FakeLoader plain;
  plain.documents[{"config_1_25", 0}] = loader.documents[{"config_1_25", 0}];
  CZvSkinConfigManager other;
  ASSERT_TRUE(SetSkinConfigTable(&other, plain.Bind(), "config_1_25", 1, &staticName));
  // The custom theme is tried first and the default theme second; the recorded calls fix that
  // order.
  EXPECT_EQ(plain.themes, (std::vector<int>{1, 0}));
  EXPECT_TRUE(other.IsLoaded(0));
  EXPECT_FALSE(other.IsLoaded(1));
  EXPECT_FALSE(SetSkinConfigTable(&other, plain.Bind(), "missing_25", 0, &staticName));

  // Here the target slot is given apart from the theme, so the document of theme 1 lands in slot
  // 3.
  EXPECT_TRUE(LoadSkinConfig(&other, loader.Bind(), "config_1_25", 1, kSkinSlotCustomStyleCustom));
  EXPECT_EQ(other.FindStyleFileName(3, 1, 0, 0, kSkinStyleTypeBase), "themed_s_25");
  EXPECT_FALSE(LoadSkinConfig(&other, loader.Bind(), "missing_25", 0, 2));
  EXPECT_FALSE(other.IsLoaded(2));
}

}  // namespace
