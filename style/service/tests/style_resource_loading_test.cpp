// Style and icon resource loading: the cloud -> default theme -> built-in
// chain, decompression caps, the style icon list, host files and custom
// resource directories.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "qtk/tests/temp_dir.h"
#include "style/service/orvo_srv_style_base.h"
#include "style/service/style_resource_utils.h"
#include "style/service/tests/fake_style_host.h"

namespace {

using style_test::Deflate;
using style_test::FakeCloud;
using style_test::FakeStyleHost;
using style_test::TestStyleService;

// Takes ownership of a loaded buffer: the bytes are copied into the string first and the buffer is
// then released with free, so it has to come from malloc. A null pointer or a size of zero or less
// gives an empty string, which lets failed loads go through here too.
std::string Take(uint8_t* data, int32_t size) {
  std::string text(reinterpret_cast<const char*>(data), data != nullptr && size > 0 ? size : 0);
  free(data);
  return text;
}

// Each test starts with two built-in files that the service has already listed and with an empty
// cloud attached, so a load falls through to the built-in files unless the test fills the cloud.
class LoadingTest : public ::testing::Test {
 protected:
  // The list has to be read before a short name such as "style_0_25" can be resolved to
  // "style_0_25_17.data". The assertion on 2 stops a test early if that step fails, rather than
  // letting each later load miss.
  void SetUp() override {
    host.SetIconList({"style_0_25_17.data", "icons_204_25_3.data"});
    host.AddCompressed("style_0_25_17.data", "built-in total style");
    host.AddCompressed("icons_204_25_3.data", "built-in icons");
    ASSERT_EQ(2, service.GetStyleIconsList());
    service.SetCloudResOperator(&cloud);
  }
  // The theme argument goes in as the selection and comes out as the theme that served the load,
  // so callers reset it between loads. It may be null when the answer does not matter.
  int32_t Load(const std::string& name, int32_t asset, int8_t* theme, std::string* text, uint64_t* version) {
    uint8_t* data = nullptr;
    const int32_t size = service.loadIconAndStyleByNameImpl(1, name, asset, &data, version, theme);
    *text = Take(data, size);
    return size;
  }

  // The service holds pointers to the host and the cloud. Members are destroyed in reverse order,
  // so declaring the service last makes it go first, while both are still alive.
  FakeStyleHost host;
  FakeCloud cloud;
  TestStyleService service{&host};
};

// One name is loaded four times while the cloud's content shrinks, so each step removes the source
// that answered the step before.
TEST_F(LoadingTest, CustomThemeThenDefaultThemeThenBuiltIn) {
  host.currentTheme = "dark";
  service.SetThemeState(true, 5);
  std::string text;
  uint64_t version = 0;
  int8_t theme = style_service::kThemeAuto;

  // Custom theme's cloud cache.
  cloud.items[{"dark", "style_0_25"}] = Deflate("dark style");
  EXPECT_GT(Load("style_0_25", 4, &theme, &text, &version), 0);
  EXPECT_EQ("dark style", text);
  EXPECT_EQ(1, theme);
  // The built-in file would have given 17, the number in its name, so 99 shows that the version
  // came with the cloud's answer.
  EXPECT_EQ(99u, version);

  // Only the default theme has it.
  cloud.items.clear();
  cloud.items[{"f_standard", "style_0_25"}] = Deflate("default style");
  // The previous load wrote 1 here. Without the reset this load would start from that answer
  // instead of the automatic selection.
  theme = style_service::kThemeAuto;
  EXPECT_GT(Load("style_0_25", 4, &theme, &text, &version), 0);
  EXPECT_EQ("default style", text);
  EXPECT_EQ(0, theme);

  // Neither: the built-in file of the list, with the file name's version.
  cloud.items.clear();
  theme = style_service::kThemeAuto;
  host.requests.clear();
  EXPECT_GT(Load("style_0_25", 4, &theme, &text, &version), 0);
  EXPECT_EQ("built-in total style", text);
  EXPECT_EQ(0, theme);
  EXPECT_EQ(17u, version);
  // A single request with the full file name shows that the name was resolved from the list,
  // without probing the host for other files.
  EXPECT_EQ((std::vector<std::string>{"style_0_25_17.data"}), host.requests);

  // Neither, and the cloud knows the name but could not deliver it: no
  // built-in file is tried.
  cloud.known["style_0_25"] = 1;
  host.requests.clear();
  EXPECT_EQ(0, Load("style_0_25", 4, &theme, &text, &version));
  EXPECT_TRUE(host.requests.empty());
}

// The theme state is left untouched, so the default theme is in use. Asking for the current theme
// must then end before the cloud is queried, with no data handed out.
TEST_F(LoadingTest, CurrentThemeSelectedWhileDefaultInUseAsksNobody) {
  int8_t theme = style_service::kThemeCurrent;
  uint8_t* data = nullptr;
  int32_t err = 0;
  uint64_t version = 0;
  bool readBackup = true;
  EXPECT_EQ(0,
            service.LoadResourceFromCloudCachePath("style_0_25", 4, 1, 0, &data, err, version, readBackup, &theme, ""));
  EXPECT_TRUE(cloud.asked.empty());
  EXPECT_EQ(nullptr, data);
}

// Data that arrives but cannot be decompressed ends the load with 0. The empty request list proves
// that the host was not asked, although it has a good file under this name.
TEST_F(LoadingTest, CloudDataThatDoesNotInflateIsNotReplacedByBuiltIn) {
  cloud.items[{"f_standard", "style_0_25"}] = "not a zlib stream";
  std::string text;
  uint64_t version = 0;
  host.requests.clear();
  EXPECT_EQ(0, Load("style_0_25", 4, nullptr, &text, &version));
  EXPECT_TRUE(host.requests.empty());
}

// The error carries the full file name from the list, not the short name the caller asked for.
TEST_F(LoadingTest, BrokenBuiltInFileReportsError5) {
  host.files["style_0_25_17.data"] = "garbage!";
  std::string text;
  uint64_t version = 0;
  EXPECT_EQ(0, Load("style_0_25", 4, nullptr, &text, &version));
  ASSERT_EQ(1u, host.errors.size());
  EXPECT_EQ(std::make_pair(5, std::string("style_0_25_17.data")), host.errors[0]);
}

// The same 20 MiB (20971520 bytes) of output fits the caps of types 4 and 5 and exceeds those of
// 1, 7 and 11. The cap applies to the inflated size, since the packed input is the same small
// buffer content in all five cases.
TEST(InflateResource, CapPerAssetType) {
  // 20 MiB of zeros deflate to a few kilobytes.
  const std::string big(20u << 20, '\0');
  const std::string packed = Deflate(big);
  struct Case {
    int32_t asset;
    bool accepted;
  };
  for (const Case c : {Case{4, true}, Case{5, true}, Case{1, false}, Case{7, false}, Case{11, false}}) {
    // InflateResource replaces the pointer and the size in place, so it needs a heap copy it may
    // release. A fresh copy per case is required because the previous one is gone after the call.
    uint8_t* data = style_test::MallocCopy(packed);
    int32_t size = static_cast<int32_t>(packed.size());
    EXPECT_EQ(c.accepted, style_service::InflateResource(&data, &size, style_service::InflateCapForAsset(c.asset)))
        << c.asset;
    if (c.accepted) {
      EXPECT_EQ(static_cast<int32_t>(big.size()), size);
    } else {
      EXPECT_EQ(nullptr, data);
      EXPECT_EQ(0, size);
    }
    // On success this releases the inflated buffer. After a refusal the pointer is null and free
    // does nothing.
    free(data);
  }
}

// The inputs are no data at all, a single byte, a stream cut in half and a valid zlib header
// followed by junk. The cut stream matters most: it inflates partly, and that partial output must
// not be returned as a success.
TEST(InflateResource, BrokenAndTruncatedStreamsFail) {
  const std::string packed = Deflate(std::string(5000, 'x') + "tail");
  const std::string cases[] = {"", "x", packed.substr(0, packed.size() / 2), "\x78\x9c garbage"};
  for (const std::string& input : cases) {
    // Empty input is passed as a null pointer with size 0, which has to fail without being read.
    uint8_t* data = input.empty() ? nullptr : style_test::MallocCopy(input);
    int32_t size = static_cast<int32_t>(input.size());
    EXPECT_FALSE(style_service::InflateResource(&data, &size, 1u << 20)) << input.size();
    EXPECT_EQ(nullptr, data);
  }
  // A gzip stream is detected as well.
  const std::string gzip = style_test::Gzip(std::string(5000, 'x') + "tail");
  uint8_t* data = style_test::MallocCopy(gzip);
  int32_t size = static_cast<int32_t>(gzip.size());
  ASSERT_TRUE(style_service::InflateResource(&data, &size, 1u << 20));
  // 5000 filler bytes plus the four of "tail" make 5004, so the whole gzip stream was unpacked.
  EXPECT_EQ(5004, size);
  free(data);
}

// The text starts with a count, followed by that many names. The cases with an embedded zero byte
// or odd line ends show that names are split on runs of separators, and that a count larger than
// the names present rejects the whole list.
TEST(StyleIconList, CountParsedAndBoundedByTokens) {
  struct Case {
    std::string text;
    bool ok;
    int32_t count;
  };
  const Case cases[] = {
      {"2\r\na.data\r\nb.data\r\n", true, 2},
      {"2\n\n\r\na.data\r\n\r\nb.data", true, 2},  // runs of separators are one
      {"0\r\n", true, 0},
      {"2\r\na.data\r\n", false, 0},            // fewer names than counted
      {"99999999999999999999\r\na", false, 0},  // out of range
      {"-1\r\na", false, 0},
      {"2x\r\na\r\nb", false, 0},  // not a number
      {"\r\n\r\n", false, 0},
      {std::string("1\r\nab\0cd", 8), true, 1},  // a zero byte ends the text
  };
  for (const Case& c : cases) {
    // A fresh list per case keeps names from an earlier parse out of the size check. After a
    // failed parse its content is not examined.
    style_service::StyleIconList list;
    const bool ok = style_service::ParseStyleIconList(reinterpret_cast<const uint8_t*>(c.text.data()),
                                                      static_cast<int32_t>(c.text.size()), &list);
    EXPECT_EQ(c.ok, ok) << c.text;
    if (ok) {
      EXPECT_EQ(c.count, list.count);
      EXPECT_EQ(static_cast<size_t>(c.count), list.names.size());
    }
  }
  style_service::StyleIconList list;
  const std::string longName = "1\r\n" + std::string(80, 'n');
  ASSERT_TRUE(style_service::ParseStyleIconList(reinterpret_cast<const uint8_t*>(longName.data()),
                                                static_cast<int32_t>(longName.size()), &list));
  // An overlong name is cut, not rejected: 80 characters become 63.
  EXPECT_EQ(63u, list.names[0].size());
}

// The second list promises five names and has one. Parsing must not touch the lists in use until
// it has succeeded, so the prefix "a_" still finds the file from the first list.
TEST(StyleIconList, UnreadableListLeavesListsUnchanged) {
  FakeStyleHost host;
  TestStyleService service(&host);
  host.SetIconList({"a_1.data"});
  ASSERT_EQ(1, service.GetStyleIconsList());
  host.files["styleiconslist.data"] = "5\r\nonly_one";
  EXPECT_EQ(0, service.GetStyleIconsList());
  std::string found;
  EXPECT_TRUE(service.FindResNameByPreNameAndTheme("a_", true, &found));
  EXPECT_EQ("a_1.data", found);
}

// A host file that does not end in a zero byte gets two appended and counted: "abc" goes from 3 to
// 5 bytes. One that already ends in zero keeps its length of 3.
TEST(HostResource, PaddingAndFailures) {
  FakeStyleHost host;
  TestStyleService service(&host);
  host.files["abc"] = "abc";
  host.files["terminated"] = std::string("ab\0", 3);
  host.files["short"] = "ab";
  uint8_t* data = nullptr;
  EXPECT_EQ(5, service.DoMapLoadResourceByName("abc", &data, "f_standard"));
  EXPECT_EQ(std::string("abc\0\0", 5), std::string(reinterpret_cast<char*>(data), 5));
  free(data);
  EXPECT_EQ(3, service.DoMapLoadResourceByName("terminated", &data, "f_standard"));
  free(data);
  // A failed load frees the host's buffer and answers 0, not its length.
  EXPECT_EQ(0, service.DoMapLoadResourceByName("short", &data, "f_standard"));
  // The pointer still held the buffer freed above, so null here proves that a failed load
  // overwrites it. Otherwise a caller could free the same buffer twice.
  EXPECT_EQ(nullptr, data);
  EXPECT_EQ(0, service.DoMapLoadResourceByName("absent", &data, "f_standard"));
  ASSERT_EQ(2u, host.errors.size());
  EXPECT_EQ(5, host.errors[0].first);
  EXPECT_EQ("short", host.errors[0].second);
}

// The version is the run of digits between the last underscore and ".data". A missing suffix, no
// digits or a stray letter all give 0 and not a partial number, so "a_12x.data" is not read as 12.
TEST(ResourceNames, VersionsAndUsageKeys) {
  EXPECT_EQ(1234u, style_service::VersionFromFileName("style_0_25_1234.data"));
  EXPECT_EQ(0u, style_service::VersionFromFileName("icons_5_25"));
  EXPECT_EQ(0u, style_service::VersionFromFileName("a_.data"));
  EXPECT_EQ(0u, style_service::VersionFromFileName("a_12x.data"));
  EXPECT_EQ("0", style_service::UsageKey("style_0_25"));
  EXPECT_EQ("204", style_service::UsageKey("icons_204_25"));
  EXPECT_EQ("", style_service::UsageKey("icons_5_2"));
}

TEST_F(LoadingTest, UsageCountedForIconSetsAndStyles) {
  // The switch has to be on before StartUsageReport is called for the loads below to be counted.
  host.bools[style_service::kParamUsageReport] = true;
  service.StartUsageReport();
  int32_t size = 0;
  style_service::IconRequest request;
  request.kind = 44;
  uint8_t* data = service.LoadIconsByKind(request, &size);
  EXPECT_EQ("built-in icons", Take(data, size));
  EXPECT_EQ(3u, request.version);
  EXPECT_EQ(1, service.GetResourceBook().GetUsageCount(5, "204"));
  // The inner load is not counted.
  uint64_t version = 0;
  // The count stays at 1 because counting happens in the outer entry points. LoadIconsByKind would
  // otherwise count the same icon set twice.
  size = service.loadIconAndStyleByNameImpl(2, "icons_204_25", 5, &data, &version, nullptr);
  Take(data, size);
  EXPECT_EQ(1, service.GetResourceBook().GetUsageCount(5, "204"));
  request.kind = 12345;
  EXPECT_EQ(nullptr, service.LoadIconsByKind(request, &size));
}

// The usage report leaves as one line of counts through the host's
// behaviour log on the report timer: the first at once, then every period
// while the budget lasts; a line nobody takes keeps the counts and the
// budget.
TEST_F(LoadingTest, UsageReportsLeaveOnTheReportTimerUntilTheBudgetIsSpent) {
  host.bools[style_service::kParamUsageReport] = true;
  host.acceptUsage = false;
  service.StartUsageReport();
  ASSERT_TRUE(host.reportTask) << "the next report is scheduled";
  EXPECT_EQ(style_service::kUsageReportPeriodMs, host.reportDelay);
  // This uses the counting entry point, not the Impl variant of the fixture's Load, so each call
  // adds one use under the key "0".
  auto loadStyle = [this]() {
    uint8_t* data = nullptr;
    uint64_t version = 0;
    const int32_t size = service.loadIconAndStyleByName(1, "style_0_25", 4, &data, &version, nullptr);
    EXPECT_EQ("built-in total style", Take(data, size));
  };
  loadStyle();
  EXPECT_EQ(1, service.GetResourceBook().GetUsageCount(4, "0"));
  host.reportTask();
  EXPECT_TRUE(host.usageLines.empty());
  EXPECT_EQ(1, service.GetResourceBook().GetUsageCount(4, "0")) << "not taken: the counts stay";

  host.acceptUsage = true;
  for (int report = 0; report < style_service::kUsageReportBudget; ++report) {
    ASSERT_TRUE(host.reportTask) << report;
    loadStyle();
    // Running the task can schedule the next one and so assign host.reportTask. The copy keeps the
    // running callable alive while that happens.
    std::function<void()> task = host.reportTask;
    task();
  }
  ASSERT_EQ(static_cast<size_t>(style_service::kUsageReportBudget), host.usageLines.size());
  // One use was kept from the refused report and one was added in the first round, which gives 2.
  // The sent line cleared the counts, so the second round reports 1.
  EXPECT_EQ("0:2&", host.usageLines[0]) << "counts only";
  EXPECT_EQ("0:1&", host.usageLines[1]);
  EXPECT_FALSE(host.reportTask) << "the budget is spent: nothing is scheduled";
  EXPECT_EQ(0, service.GetResourceBook().GetUsageCount(4, "0"));
}

// Files are accepted by bare name or behind the "VM3DRes/" prefix, which is dropped before the
// directory is joined. Any other directory part is refused, even "a/" in front of a file that
// exists.
TEST_F(LoadingTest, CustomModelNamesStayInsideTheDirectory) {
  qtk_test::TempDir dir("style-custom");
  ASSERT_FALSE(dir.path().empty());
  ASSERT_TRUE(qtk_test::WriteFile(dir.file("inside.bin"), "model bytes"));
  qtk_test::TempDir outside("style-outside");
  ASSERT_TRUE(qtk_test::WriteFile(outside.file("secret.bin"), "secret"));
  COrvoSrvStyleBase::SetCusResPath(dir.path().c_str(), style_service::kCustomResModels);
  struct Case {
    std::string name;
    std::string expected;
  };
  // The path climbs out of the custom directory and down into its sibling, built from the last
  // component of the second directory. With both under the same parent it names an existing file,
  // so the empty result comes from the name check and not from a missing file.
  const std::string escape = "VM3DRes/../" + outside.path().substr(outside.path().rfind('/') + 1) + "/secret.bin";
  const Case cases[] = {
      {"VM3DRes/inside.bin", "model bytes"},
      {"inside.bin", "model bytes"},
      {escape, ""},
      {"../secret.bin", ""},
      {"a/inside.bin", ""},
  };
  for (const Case& c : cases) {
    uint8_t* data = nullptr;
    const int32_t size = service.LoadModelResource(1, c.name, style_service::kModelKindCustom3D, &data, 0);
    EXPECT_EQ(c.expected, Take(data, size)) << c.name;
  }
  // The path manager is shared by the whole process, so the directory is cleared to keep it from
  // reaching later tests.
  CCustomResPathManager::Instance().Clear();
}

// SetCusPath answers whether the stored path changed. The comparison uses the form with the
// trailing slash, so "/data/styles/" after "/data/styles" is no change, while null clears the path
// and counts as one.
TEST(CustomPaths, Normalised) {
  FakeStyleHost host;
  TestStyleService service(&host);
  EXPECT_TRUE(service.SetCusPath("/data/styles"));
  EXPECT_EQ("/data/styles/", service.GetCusPath());
  EXPECT_FALSE(service.SetCusPath("/data/styles/"));
  EXPECT_TRUE(service.SetCusPath(nullptr));
  EXPECT_EQ("", service.GetCusPath());
  EXPECT_EQ("", CCustomResPathManager::Instance().GetCusResPath(77));
}

}  // namespace
