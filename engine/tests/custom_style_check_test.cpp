// The engine's check of a custom map style file: parse failures and a
// missing version are printed and refused, older versions refused.
#include <gtest/gtest.h>

#include <string>

#include "OrvoCommon/proto/CustomMapStyle/custom_style_file.h"
#include "engine/veld_orvo_engine.h"

namespace {

// A null version leaves the field unset, which differs from a version that is set but too old. The
// group file is filled in either way, so the bytes are never empty.
std::string StyleFileOfVersion(const char* version) {
  CustomMapStyle::StyleFile file;
  if (version != nullptr) file.set_version(version);
  file.set_groupfile("group");
  return file.SerializeAsString();
}

TEST(CustomStyleCheckTest, TheEngineAcceptsFilesFromTheOldestVersionItReads) {
  VeldOrvoEngine engine(false);
  const struct {
    const char* version;
    bool accepted;
  } files[] = {{"16.10.0.321", true}, {"16.11", true}, {"16.9.0.1", false}, {"9.0", false}, {"16.10.beta", false}};
  for (const auto& f : files) {
    const std::string bytes = StyleFileOfVersion(f.version);
    EXPECT_EQ(
        engine.checkCustomStyleData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())),
        f.accepted)
        << f.version;
  }
  testing::internal::CaptureStdout();
  const std::string none = StyleFileOfVersion(nullptr);
  EXPECT_FALSE(
      engine.checkCustomStyleData(reinterpret_cast<const uint8_t*>(none.data()), static_cast<int32_t>(none.size())));
  const uint8_t garbage[] = {0xFF, 0xFF, 0xFF, 0x07};
  EXPECT_FALSE(engine.checkCustomStyleData(garbage, sizeof(garbage)));
  EXPECT_FALSE(engine.checkCustomStyleData(garbage, 0));
  EXPECT_FALSE(engine.checkCustomStyleData(nullptr, 4));
  // The three refused calls after the missing version give only two parse error lines, so one of
  // them is refused silently.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "style file no version\nstyle file parse error\nstyle file parse error\n");
}

}  // namespace
