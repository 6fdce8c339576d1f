// The skeleton archive reader over small archives written by minizip: the
// configuration and model look-up, the skipped resource-fork folder, and
// the caps on entries and entry sizes.
#include "overlay/navi/skeleton_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/navi/map_gps_overlay_constants.h"
#include "qtk/codec/tests/zip_fixtures.h"

namespace veld {
namespace {

using codec_test::ZipTestEntry;

// Packs small archives in memory, passes them to unzipSkeletonFileGpsOverlay and checks its
// verdict; after a success the first test also compares the extracted fields and then releases
// them. This configuration and the model bytes below are shared by the tests. The first test
// expects 120 by 80 and this exact text for every accepted row, so an accepted row must use this
// configuration.
const char kConfig[] = R"({"resources_pro": {"glb": {"path": "model.glb", "width": 120, "height": 80}}})";
const char kModel[] = "glTF-model-bytes";

TEST(SkeletonArchiveTest, FindsTheConfigurationAndTheModelItNames) {
  struct Case {
    const char* name;
    std::vector<ZipTestEntry> entries;
    bool ok;
    std::string model;  // expected model bytes when ok
  };
  // Most refused rows spoil one thing in an otherwise readable archive. In the folder row the
  // configuration still says model.glb although the entry is user/model.glb. In the "first
  // configuration wins" row, a/config.json names other.glb, which isn't in the archive, so the
  // read fails even though the second configuration names a model that is there.
  const Case cases[] = {
      {"plain", {{"config.json", kConfig}, {"model.glb", kModel}}, true, kModel},
      {"in a folder", {{"user/", ""}, {"user/config.json", kConfig}, {"user/model.glb", kModel}}, true, kModel},
      {"config only under __MACOSX/", {{"__MACOSX/config.json", kConfig}, {"model.glb", kModel}}, false, ""},
      {"fork skipped, real one used",
       {{"__MACOSX/config.json", "{}"},
        {"config.json", kConfig},
        {"__MACOSX/model.glb", "fork"},
        {"model.glb", kModel}},
       true,
       kModel},
      {"model only under __MACOSX/", {{"config.json", kConfig}, {"__MACOSX/model.glb", kModel}}, false, ""},
      {"first configuration wins",
       {{"a/config.json", R"({"resources_pro":{"glb":{"path":"other.glb"}}})"},
        {"config.json", kConfig},
        {"model.glb", kModel}},
       false,
       ""},
      {"no model path", {{"config.json", R"({"resources_pro":{"glb":{}}})"}, {"model.glb", kModel}}, false, ""},
      {"path not a string", {{"config.json", R"({"resources_pro":{"glb":{"path":7}}})"}}, false, ""},
      {"glb not an object", {{"config.json", R"({"resources_pro":{"glb":"model.glb"}})"}}, false, ""},
      {"broken JSON", {{"config.json", "{\"resources_pro\": "}, {"model.glb", kModel}}, false, ""},
      {"named model missing", {{"config.json", kConfig}, {"other.bin", kModel}}, false, ""},
      {"no configuration", {{"model.glb", kModel}}, false, ""},
      {"empty model", {{"config.json", kConfig}, {"model.glb", ""}}, false, ""},
      {"stored entries", {{"config.json", kConfig, 0}, {"model.glb", kModel, 0}}, true, kModel},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> zip = codec_test::BuildZip(c.entries);
    // Made anew for each row, so a result can't be left over from the row before.
    SkeletonUnzipData out;
    EXPECT_EQ(c.ok, unzipSkeletonFileGpsOverlay(zip.data(), static_cast<uint32_t>(zip.size()), &out)) << c.name;
    // A refused row is judged by the return value alone; the contents of out are not checked.
    if (!c.ok) continue;
    EXPECT_EQ(c.model, std::string(out.data.begin(), out.data.end())) << c.name;
    // The size is a field of its own beside the byte vector, so both are compared with the
    // expected model.
    EXPECT_EQ(c.model.size(), out.size) << c.name;
    EXPECT_EQ(120, out.width) << c.name;
    EXPECT_EQ(80, out.height) << c.name;
    EXPECT_EQ(kConfig, out.config) << c.name;
    // Release has to reset the vector and the separate size together, which the two checks after
    // it confirm.
    releaseSkeletonFileGpsOverlay(&out);
    EXPECT_TRUE(out.data.empty());
    EXPECT_EQ(0u, out.size);
  }
}

TEST(SkeletonArchiveTest, RefusesMissingInputAndBytesThatAreNoArchive) {
  const std::vector<uint8_t> zip = codec_test::BuildZip({{"config.json", kConfig}, {"model.glb", kModel}});
  SkeletonUnzipData out;
  // The length is non-zero, so the null pointer is the only thing to refuse; the next two calls
  // likewise spoil one argument each.
  EXPECT_FALSE(unzipSkeletonFileGpsOverlay(nullptr, 10, &out));
  EXPECT_FALSE(unzipSkeletonFileGpsOverlay(zip.data(), 0, &out));
  EXPECT_FALSE(unzipSkeletonFileGpsOverlay(zip.data(), static_cast<uint32_t>(zip.size()), nullptr));
  // Starts with the signature of a zip local file header, so matching the first four bytes is not
  // enough to be accepted.
  const uint8_t junk[] = "PK\x03\x04 not really a zip archive";
  EXPECT_FALSE(unzipSkeletonFileGpsOverlay(junk, sizeof(junk), &out));
  // Cut short: the central directory is gone.
  EXPECT_FALSE(unzipSkeletonFileGpsOverlay(zip.data(), static_cast<uint32_t>(zip.size() / 2), &out));
}

// Each cap is tried exactly at its limit and one past it, while the other quantity stays small, so
// a refusal points to a single cap.
TEST(SkeletonArchiveTest, CapsTheEntryCountAndTheConfigurationSize) {
  struct Case {
    const char* name;
    uint32_t extraEntries;
    size_t configPadding;  // spaces appended to the configuration text
    bool ok;
  };
  // With a cap of N, N - 2 extra entries make N in all and pass; one more makes N + 1 and fails.
  const uint32_t room = kSkeletonMaxEntries - 2;  // beside config and model
  // sizeof counts the terminating zero, which is not part of the text, hence the - 1. The text is
  // 77 characters, so padding it with the cap minus 77 spaces lands exactly on the cap.
  const size_t configRoom = kSkeletonMaxConfigBytes - (sizeof(kConfig) - 1);
  const Case cases[] = {
      {"entries at the cap", room, 0, true},
      {"one entry over", room + 1, 0, false},
      {"configuration at the cap", 0, configRoom, true},
      {"configuration one byte over", 0, configRoom + 1, false},
  };
  for (const Case& c : cases) {
    std::vector<ZipTestEntry> entries;
    // JSON allows trailing spaces, so the padding changes the size of the configuration but not
    // its meaning.
    entries.push_back({"config.json", std::string(kConfig) + std::string(c.configPadding, ' ')});
    entries.push_back({"model.glb", kModel});
    // The names e0, e1 and so on are distinct and match neither the configuration nor the model,
    // so these entries only add to the count.
    for (uint32_t i = 0; i < c.extraEntries; ++i) entries.push_back({"e" + std::to_string(i), "x"});
    const std::vector<uint8_t> zip = codec_test::BuildZip(entries);
    SkeletonUnzipData out;
    EXPECT_EQ(c.ok, unzipSkeletonFileGpsOverlay(zip.data(), static_cast<uint32_t>(zip.size()), &out)) << c.name;
  }
}

}  // namespace
}  // namespace veld
