// The theme-aware resource loader: themed name candidates, pack reads and
// image sizes, the pack directories it accepts, and packaged assets.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/pack_file.h"
#include "app/tests/app_scratch_dir.h"
#include "app/tests/pack_writer.h"
#include "app/theme_resource_loader.h"
#include "devkit/egl/png_writer.h"
#include "gtest/gtest.h"
#include "qtk/host_hooks.h"

namespace {

using orvo_app::ResourceItem;
using orvo_app::ResourceRequest;

// A pack that remembers every name it was asked about.
class ThemeRecordingPack : public orvo_app::IPackFile {
 public:
  explicit ThemeRecordingPack(std::set<std::string> names = {}) : names_(std::move(names)) {}
  // Notes the name before answering, so `asked` holds misses as well as the hit, in the exact
  // order of the search.
  bool exists(const std::string& name) override {
    asked.push_back(name);
    return names_.count(name) != 0;
  }
  // Sizes and reads fail because the tests with this pack only search for a name, which needs
  // nothing but exists().
  bool getImageSize(const std::string&, int&, int&, std::string*) override { return false; }
  orvo_app::IFileBuffer* read(const std::string&, std::string*) override { return nullptr; }
  // Nothing to release: these packs are local variables of the tests.
  void release() override {}

  std::vector<std::string> asked;

 private:
  std::set<std::string> names_;
};

// Reads until fread returns 0. A file that cannot be opened gives an empty vector, the same as an
// empty file.
std::vector<uint8_t> ThemeReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  return bytes;
}

// Points a context at a fresh root folder and builds a pack reader and loader on it. Density 2 is
// the starting value, so names with @2x are preferred unless a test changes it.
class ThemeResourceLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = orvo_app::testing::MakeScratchDir("theme_loader_test");
    ASSERT_FALSE(root_.empty());
    ctx_.setRootDirectory(root_);
    ctx_.getAppInfo().density = 2.0f;
  }
  void TearDown() override {
    // Tests install hooks that are their own local variables, and those are gone once the body has
    // ended. Removing the pointer here keeps the next test from reaching them.
    qtk::HostHooks::Install(nullptr);
    ASSERT_TRUE(orvo_app::testing::RemoveScratchDir(root_));
  }
  // PNG bytes of a w x h image.
  std::vector<uint8_t> PngBytes(uint32_t w, uint32_t h) {
    std::vector<uint8_t> pixels(w * h * 4, 0x7F);
    const std::string path = root_ + "/tmp.png";
    EXPECT_TRUE(devkit::WritePngRgba(path.c_str(), pixels.data(), w, h, w * 4, devkit::PngRowOrder::kTopDown));
    std::vector<uint8_t> bytes = ThemeReadFile(path);
    unlink(path.c_str());
    return bytes;
  }
  // Runs the search against a pack that holds nothing. Every candidate misses, so the search goes
  // through its whole list and the pack's record is that list. The density it sets stays in the
  // context afterwards.
  std::vector<std::string> Candidates(const std::string& theme, int32_t appearance, float density,
                                      const std::string& file) {
    ctx_.getAppInfo().density = density;
    ResourceRequest request;
    request.theme = theme;
    request.appearance = appearance;
    ThemeRecordingPack pack;
    std::string error;
    EXPECT_EQ(loader_.findPackThemePath(request, &pack, file, &error), "");
    return pack.asked;
  }

  std::string root_;
  orvo_app::AppContext ctx_;
  orvo_app::PackCache cache_;
  // Takes the file service from ctx_ while it is being built, so ctx_ and cache_ must be declared
  // before it and the loader after it. Destruction runs the other way round.
  orvo_app::PackReader packs_{ctx_.fileService(), &cache_};
  orvo_app::ThemeResourceLoader loader_{&ctx_, &packs_};
};

// The names go from most to least specific: theme with appearance, theme, appearance, plain.
// Within each group the scale counts down from the tier to 2 and ends with no mark. Density 3 thus
// gives 4 groups of 3, twelve names.
TEST_F(ThemeResourceLoaderTest, TriesThemedNamesInOrder) {
  EXPECT_EQ(Candidates("night", 1, 3.0f, "icon.png"),
            (std::vector<std::string>{"icon@night@dark@3x.png", "icon@night@dark@2x.png", "icon@night@dark.png",
                                      "icon@night@3x.png", "icon@night@2x.png", "icon@night.png", "icon@dark@3x.png",
                                      "icon@dark@2x.png", "icon@dark.png", "icon@3x.png", "icon@2x.png", "icon.png"}));
  // The theme "default" adds no mark, just like a blank one, and appearance 0 adds none either.
  // Only the plain group is left: @2x and the bare name.
  EXPECT_EQ(Candidates("default", 0, 2.0f, "icon.png"), (std::vector<std::string>{"icon@2x.png", "icon.png"}));
  // Blanks around the theme are trimmed; a blank theme is no theme.
  EXPECT_EQ(Candidates(" \t\r\n", 0, 2.0f, "a.b.png"), (std::vector<std::string>{"a.b@2x.png", "a.b.png"}));
  EXPECT_EQ(Candidates("  night\t", 0, 2.0f, "icon.png"),
            (std::vector<std::string>{"icon@night@2x.png", "icon@night.png", "icon@2x.png", "icon.png"}));
  // Density 2.5 starts at @3x, the same tier that the handler reports for it.
  EXPECT_EQ(Candidates("", 1, 2.5f, "icon.png"),
            (std::vector<std::string>{"icon@dark@3x.png", "icon@dark@2x.png", "icon@dark.png", "icon@3x.png",
                                      "icon@2x.png", "icon.png"}));
}

TEST_F(ThemeResourceLoaderTest, TheFirstVariantThePackHoldsWins) {
  ctx_.getAppInfo().density = 3.0f;
  ResourceRequest request;
  request.theme = "night";
  request.appearance = 1;
  ThemeRecordingPack pack({"icon@dark.png", "icon@2x.png", "icon.png"});
  std::string error;
  EXPECT_EQ(loader_.findPackThemePath(request, &pack, "icon.png", &error), "icon@dark.png");
  EXPECT_EQ(pack.asked.size(), 9u);
  EXPECT_TRUE(error.empty());
}

TEST_F(ThemeResourceLoaderTest, ANameWithoutADotIsLookedUpUnchanged) {
  ResourceRequest request;
  request.theme = "night";
  request.appearance = 1;
  // Marks are inserted before the dot of the extension, so without a dot there is only one name to
  // try, whatever the theme and appearance.
  ThemeRecordingPack pack({"README"});
  std::string error;
  EXPECT_EQ(loader_.findPackThemePath(request, &pack, "README", &error), "README");
  // The note is written even though the file was found, so a non-empty error text does not mean
  // that the lookup failed; the returned name decides.
  EXPECT_EQ(error, "findPackThemePath: statError: path did not has . , filename: README, theme : night, appearance:1");
  EXPECT_EQ(loader_.findPackThemePath(request, &pack, "LICENSE", &error), "");
  // One question per lookup, with the name exactly as given.
  EXPECT_EQ(pack.asked, (std::vector<std::string>{"README", "LICENSE"}));
}

// A false result with an empty error means that the request is not for this loader, in contrast to
// a load that was tried and failed with a message.
TEST_F(ThemeResourceLoaderTest, RequestsItCannotServeFailQuietly) {
  struct Case {
    const char* uri;
    int32_t type;
  } cases[] = {
      {"", 1},
      {"asset://icons/a.png", 0},
      {"icons/a.png", 1},                   // unknown source
      {"file:///data/a.png", 1},            // a file without the pack query
      {"https://host/a.png?type=orvo", 1},  // not an asset
  };
  for (const Case& c : cases) {
    ResourceRequest request;
    request.uri = c.uri;
    request.resourceType = c.type;
    ResourceItem item;
    std::string error;
    EXPECT_FALSE(loader_.loadSync(request, &item, &error)) << c.uri;
    EXPECT_EQ(error, "") << c.uri;
  }
  // 0 is what the loader returns for an asynchronous request, here an empty one. The request
  // handler's refusal is -1 instead.
  EXPECT_EQ(loader_.requestAsync(ResourceRequest()), 0);
}

TEST_F(ThemeResourceLoaderTest, ReadsTheThemedFileOfAPack) {
  ASSERT_EQ(mkdir((root_ + "/packs").c_str(), 0700), 0);
  ASSERT_TRUE(orvo_app::testing::WriteFileBytes(
      root_ + "/packs/ui.pack",
      orvo_app::testing::BuildPack(
          {{"icon@dark@2x.png", std::string("\x01\x02\x03", 3), orvo_app::kPackEntryLz4}, {"icon.png", "\x09"}})
          .bytes));
  // Types 1 and 3 get the entry's bytes as stored, without image decoding. Type 4 also succeeds
  // and gets the scale, but the item has no data.
  struct Case {
    int32_t type;
    bool keepsBytes;
  } cases[] = {{1, true}, {3, true}, {4, false}};
  for (const Case& c : cases) {
    ResourceRequest request;
    request.uri = "asset://packs/ui.pack?type=orvo&path=icon.png";
    request.resourceType = c.type;
    request.appearance = 1;
    ResourceItem item;
    std::string error;
    ASSERT_TRUE(loader_.loadSync(request, &item, &error)) << error;
    // The scale comes from the name that was found, not from the icon.png in the request.
    EXPECT_EQ(item.imageScale, 2.0f);
    if (c.keepsBytes) {
      EXPECT_EQ(item.resourceType, c.type);
      ASSERT_EQ(item.size, 3);
      EXPECT_EQ(memcmp(item.data, "\x01\x02\x03", 3), 0);
    } else {
      EXPECT_EQ(item.data, nullptr);
      EXPECT_EQ(item.size, 0);
    }
    orvo_app::FreeResourceItemData(&item);
  }

  // A pack without the file, and a pack that does not exist.
  ResourceRequest request;
  request.resourceType = 1;
  request.uri = "asset://packs/ui.pack?type=orvo&path=other.png";
  ResourceItem item;
  std::string error;
  EXPECT_FALSE(loader_.loadSync(request, &item, &error));
  // The pack opens but no variant of other.png is in it. The message names the pack without its
  // query, followed by the themed path.
  EXPECT_NE(error.find("file is empty: asset://packs/ui.pack, themePath:"), std::string::npos) << error;
  // Cleared so that the exact comparison below sees only the message of the next call.
  error.clear();
  request.uri = "asset://packs/none.pack?type=orvo&path=icon.png";
  EXPECT_FALSE(loader_.loadSync(request, &item, &error));
  EXPECT_EQ(error, "PackFile not found: asset://packs/none.pack");
}

TEST_F(ThemeResourceLoaderTest, ReadsImageSizesThroughTheGlobalPackReader) {
  // The host's reader is a pack reader of our own over the test's files.
  class HostReader : public qtk::IHostPackReader {
   public:
    // Keeps a plain pointer, so the pack reader must outlive it; the declaration order below sees
    // to that.
    explicit HostReader(orvo_app::PackReader* reader) : reader_(reader) {}
    qtk::IHostPackFile* Open(const char* uri) override {
      // The URI is noted before the pack is opened, so a failed opening is recorded too.
      opened.push_back(uri);
      return reader_->open(uri);
    }
    std::vector<std::string> opened;

   private:
    orvo_app::PackReader* reader_;
  };
  // File URIs name absolute paths: the host's reader opens them as they are.
  orvo_app::AppFileService plainFiles;
  orvo_app::PackCache hostCache;
  orvo_app::PackReader hostReader(&plainFiles, &hostCache);
  HostReader host(&hostReader);
  ASSERT_EQ(mkdir((root_ + "/packs").c_str(), 0700), 0);
  const std::string packPath = root_ + "/packs/ui.pack";
  // The content is no image at all. The size can only come from the width and height stored with
  // the entry, which shows that nothing is decoded.
  orvo_app::testing::PackEntrySpec pin{"pin@2x.png", "not decoded"};
  pin.width = 5;
  pin.height = 7;
  ASSERT_TRUE(orvo_app::testing::WriteFileBytes(packPath, orvo_app::testing::BuildPack({pin}).bytes));

  ResourceRequest request;
  // packPath starts with a slash, so the URI has three in a row: the scheme's two and the one of
  // the absolute path.
  request.uri = "file://" + packPath + "?type=orvo&path=pin.png";
  request.resourceType = 1;
  request.sizeOnly = true;
  ResourceItem item;
  std::string error;
  // Without installed hooks there is no host reader, and the size request fails with a message
  // that names the pack.
  EXPECT_FALSE(loader_.loadSync(request, &item, &error));
  EXPECT_EQ(error, "globalPackReader is nullptr: file://" + packPath);

  qtk::HostHooks hooks;
  // Host and hooks must stay alive during the loads below, as the loader reaches them through the
  // installed pointer.
  hooks.SetPackReader(&host);
  qtk::HostHooks::Install(&hooks);
  error.clear();
  ASSERT_TRUE(loader_.loadSync(request, &item, &error)) << error;
  EXPECT_EQ(item.imageWidth, 5);
  EXPECT_EQ(item.imageHeight, 7);
  EXPECT_EQ(item.imageScale, 2.0f);
  EXPECT_EQ(item.data, nullptr);

  error.clear();
  request.uri = "file://" + packPath + "?type=orvo&path=gone.png";
  EXPECT_FALSE(loader_.loadSync(request, &item, &error));
  // No variant exists: the empty themed path is asked for.
  EXPECT_EQ(error, "[PackFile::getImageSize] file not found: ");
}

TEST_F(ThemeResourceLoaderTest, PacksAreOpenedOnlyInTheApplicationsDirectories) {
  class HostReader : public qtk::IHostPackReader {
   public:
    qtk::IHostPackFile* Open(const char* uri) override {
      opened.push_back(uri);
      // No pack is ever opened, so every row ends in a failure. What separates refused from
      // allowed is the error text and whether this method was reached.
      return nullptr;
    }
    std::vector<std::string> opened;
  } host;
  qtk::HostHooks hooks;
  hooks.SetPackReader(&host);
  qtk::HostHooks::Install(&hooks);
  // A second permitted directory next to the context's root: packs below either one may be opened.
  ctx_.getAppInfo().rootPath = "/data/app/files";

  // The location must lie below a permitted directory after ".." is taken into account. The
  // sibling row starts with the same characters as the root but continues with "x", so comparing
  // the beginnings of the strings would not be enough.
  struct Case {
    std::string uri;
    bool sizeOnly;
    bool refused;  // refused before any pack is opened
  } cases[] = {
      // A file URI is read only for its size; otherwise it is not served.
      {"file:///etc/shadow?type=orvo&path=a.png", false, false},
      {"file:///etc/shadow?type=orvo&path=a.png", true, true},
      {"file://" + root_ + "/../../etc/shadow?type=orvo&path=a.png", true, true},
      {"file://" + root_ + "x/ui.pack?type=orvo&path=a.png", true, true},  // a sibling, not below
      {"asset://../../etc/shadow?type=orvo&path=a.png", false, true},
      {"asset://packs/../../x.pack?type=orvo&path=a.png", true, true},
      {"file://" + root_ + "/packs/ui.pack?type=orvo&path=a.png", true, false},
      {"file:///data/app/files/ui.pack?type=orvo&path=a.png", true, false},
      {"asset://packs/ui.pack?type=orvo&path=a.png", true, false},
  };
  for (const Case& c : cases) {
    // Emptied per row, so the counts below belong to this URI alone.
    host.opened.clear();
    ResourceRequest request;
    request.uri = c.uri;
    request.resourceType = 1;
    request.sizeOnly = c.sizeOnly;
    ResourceItem item;
    std::string error;
    EXPECT_FALSE(loader_.loadSync(request, &item, &error)) << c.uri;
    // Compares two truth values: the message has to appear exactly when the row is refused and
    // must be absent otherwise.
    EXPECT_EQ(error.find("pack location not allowed") != std::string::npos, c.refused) << c.uri << ": " << error;
    // A refused pack must not reach the host at all. The file URI without sizeOnly is not refused,
    // yet it is not opened either, because the loader does not serve it.
    if (c.refused || !c.sizeOnly) {
      EXPECT_TRUE(host.opened.empty()) << c.uri;
    } else {
      EXPECT_EQ(host.opened.size(), 1u) << c.uri;
    }
    EXPECT_EQ(item.data, nullptr);
  }
}

// An asset URI without a pack query is read as a single file and decoded. 4 x 3 pixels of 4 bytes
// give 48 bytes in rows of 16, and @3x in the name sets the scale.
TEST_F(ThemeResourceLoaderTest, DecodesPackagedAssets) {
  ASSERT_EQ(mkdir((root_ + "/icons").c_str(), 0700), 0);
  std::vector<uint8_t> pixels(4 * 3 * 4, 0x40);
  ASSERT_TRUE(devkit::WritePngRgba((root_ + "/icons/car@3x.png").c_str(), pixels.data(), 4, 3, 16,
                                   devkit::PngRowOrder::kTopDown));
  ResourceRequest request;
  request.uri = "asset://icons/car@3x.png";
  request.resourceType = 1;
  ResourceItem item;
  std::string error;
  ASSERT_TRUE(loader_.loadSync(request, &item, &error)) << error;
  EXPECT_EQ(item.resourceType, 1);
  EXPECT_EQ(item.imageWidth, 4);
  EXPECT_EQ(item.imageHeight, 3);
  EXPECT_EQ(item.size, 48);
  EXPECT_EQ(item.rowBytes, 16);
  EXPECT_EQ(item.pixelFormat, 3);
  EXPECT_EQ(item.pixelSubFormat, 2);
  EXPECT_EQ(item.imageScale, 3.0f);
  orvo_app::FreeResourceItemData(&item);

  // The last row names the file that was just decoded successfully, so only the missing decoder
  // can make it fail.
  struct Case {
    const char* uri;
    bool dropDecoder;
    std::string message;
  } cases[] = {
      {"asset://", false, "asset path empty"},
      {"asset://icons/none.png", false, "open asset file failed: icons/none.png"},
      {"asset://icons/car@3x.png", true, "imageDecoder is nullptr: icons/car@3x.png"},
  };
  for (const Case& c : cases) {
    // The rows share one context, so the decoder is saved first and put back at the end of each
    // round; otherwise a row after the dropped one would fail for the wrong reason.
    orvo_app::IImageDecoder* decoder = ctx_.getServices().imageDecoder;
    if (c.dropDecoder) ctx_.getServices().imageDecoder = nullptr;
    request.uri = c.uri;
    error.clear();
    EXPECT_FALSE(loader_.loadSync(request, &item, &error)) << c.uri;
    EXPECT_EQ(error, c.message);
    ctx_.getServices().imageDecoder = decoder;
  }
}

TEST_F(ThemeResourceLoaderTest, IsTheContextsDefaultResourceLoader) {
  // The cast yields null if the context's service is of another kind, and the assertion stops the
  // test before it is used. The loader tested here is the context's own, not the fixture's
  // loader_.
  auto* loader = dynamic_cast<orvo_app::IResourceLoader*>(ctx_.getServices().resourceLoader);
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->requestAsync(ResourceRequest()), 0);
  ctx_.getAppInfo().density = 3.0f;
  // The density is set after the loader was created, so the tier follows the current value and is
  // not fixed at construction.
  EXPECT_EQ(loader->scaleTier(), 3);
  // It reads this context's assets.
  FILE* f = fopen((root_ + "/note.txt").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("hi", f);
  fclose(f);
  ResourceRequest request;
  request.uri = "asset://note.txt";
  request.resourceType = 4;
  ResourceItem item;
  std::string error;
  ASSERT_TRUE(loader->loadSync(request, &item, &error)) << error;
  // fputs writes the two characters without a terminating zero, and type 4 returns the file as it
  // is, so the size is 2. A plain asset keeps its bytes for this type, unlike an entry of a pack.
  EXPECT_EQ(item.size, 2);
  orvo_app::FreeResourceItemData(&item);
}

TEST(PackUriTest, SplitsSchemeLocationAndQuery) {
  struct Case {
    const char* uri;
    bool ok;
    const char* scheme;
    const char* location;
    const char* type;
    const char* path;
  } cases[] = {
      {"file:///data/ui.pack?type=orvo&path=icon.png", true, "file", "/data/ui.pack", "orvo", "icon.png"},
      {"file://data/ui.pack?path=a.png&type=orvo", true, "file", "/data/ui.pack", "orvo", "a.png"},
      {"asset://packs/ui.pack?type=orvo&path=x/y.png", true, "asset", "packs/ui.pack", "orvo", "x/y.png"},
      {"asset://ui.pack", true, "asset", "ui.pack", "", ""},
      // Only the first five pairs count.
      {"asset://ui.pack?a=1&b=2&c=3&d=4&e=5&path=late.png", true, "asset", "ui.pack", "", ""},
      {"asset://", false, "", "", "", ""},
      {"no scheme", false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    orvo_app::PackUriParts parts;
    EXPECT_EQ(orvo_app::SplitPackUri(c.uri, &parts), c.ok) << c.uri;
    // For a refused URI only the return value is checked; the parts are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(parts.scheme, c.scheme) << c.uri;
    EXPECT_EQ(parts.location, c.location) << c.uri;
    EXPECT_EQ(parts.type, c.type) << c.uri;
    EXPECT_EQ(parts.path, c.path) << c.uri;
  }
  // The two helpers differ on a name with two marks: the theme variant takes the last one, 2, and
  // the asset path the first, 3. They cannot replace each other.
  EXPECT_EQ(orvo_app::ThemeNameScale("a@3x@2x.png"), 2.0f);
  EXPECT_EQ(orvo_app::AssetPathScale("a@3x@2x.png"), 3.0f);
}

}  // namespace
