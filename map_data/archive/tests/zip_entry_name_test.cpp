#include "map_data/archive/zip_entry_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data/archive/zip_limits.h"

namespace fsdata {
namespace {

ZipNameVerdict Check(const std::string& name, ZipEntryPath* path = nullptr) {
  return CheckZipEntryName(name.data(), name.size(), path);
}

TEST(ZipEntryNameTest, PlainRelativeNamesAreSplit) {
  ZipEntryPath path;
  ASSERT_EQ(ZipNameVerdict::kOk, Check("a/b.c/..d/f...txt", &path));
  EXPECT_EQ(std::vector<std::string>({"a", "b.c", "..d", "f...txt"}), path.components);
  EXPECT_FALSE(path.directory);
  ASSERT_EQ(ZipNameVerdict::kOk, Check("dir/sub/", &path));
  EXPECT_EQ(std::vector<std::string>({"dir", "sub"}), path.components);
  EXPECT_TRUE(path.directory);
  ASSERT_EQ(ZipNameVerdict::kOk, Check(".hidden", &path));
  EXPECT_EQ(std::vector<std::string>({".hidden"}), path.components);
}

TEST(ZipEntryNameTest, HostileNamesAreRefused) {
  const struct {
    std::string name;
    ZipNameVerdict verdict;
  } cases[] = {
      {"", ZipNameVerdict::kEmpty},
      {"/", ZipNameVerdict::kAbsolute},
      {"/etc/passwd", ZipNameVerdict::kAbsolute},
      {"//server/share", ZipNameVerdict::kAbsolute},
      {"..", ZipNameVerdict::kDotComponent},
      {"../x", ZipNameVerdict::kDotComponent},
      {"a/../../x", ZipNameVerdict::kDotComponent},
      {"a/..", ZipNameVerdict::kDotComponent},
      {"a/../", ZipNameVerdict::kDotComponent},
      {"./x", ZipNameVerdict::kDotComponent},
      {"a/./x", ZipNameVerdict::kDotComponent},
      {"..\\x", ZipNameVerdict::kBackslash},
      {"a\\b", ZipNameVerdict::kBackslash},
      {"\\x", ZipNameVerdict::kBackslash},
      {"C:\\x", ZipNameVerdict::kDrive},
      {"C:/x", ZipNameVerdict::kDrive},
      {"C:x", ZipNameVerdict::kDrive},
      {"file.txt:stream", ZipNameVerdict::kDrive},
      {"a//b", ZipNameVerdict::kEmptyComponent},
      {"a//", ZipNameVerdict::kEmptyComponent},
      {std::string("a\0b", 3), ZipNameVerdict::kControl},
      {"a\nb", ZipNameVerdict::kControl},
      {"a\x7f", ZipNameVerdict::kControl},
      {std::string(kZipMaxNameBytes + 1, 'a'), ZipNameVerdict::kTooLong},
      {std::string(kZipMaxComponentBytes + 1, 'a'), ZipNameVerdict::kTooLong},
  };
  for (const auto& c : cases) {
    ZipEntryPath path;
    path.components = {"untouched"};
    EXPECT_EQ(c.verdict, Check(c.name, &path)) << "name: " << c.name << " got " << ZipNameVerdictText(Check(c.name));
    EXPECT_EQ(std::vector<std::string>({"untouched"}), path.components);
  }
  std::string deep;
  for (size_t i = 0; i <= kZipMaxNameDepth; ++i) deep += "d/";
  EXPECT_EQ(ZipNameVerdict::kTooLong, Check(deep + "f"));
  EXPECT_EQ(ZipNameVerdict::kEmpty, CheckZipEntryName(nullptr, 3, nullptr));
}

}  // namespace
}  // namespace fsdata
