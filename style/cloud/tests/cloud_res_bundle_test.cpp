/*
 * Runs cloud resource packages, built as small zips, through the bundle code and checks what ends
 * up in the stores of a temporary data directory. The fixture ties a store manager, a cache loader
 * and a bundle together and registers the loader and the by-pack version in CZvCloudGlobalUtils,
 * whose state outlives a single test and is therefore cleared at the end. A typical test builds a
 * zip, hands it to unpack and reads records, store files and the bundle list back through the same
 * loader. Other tests call the zip reader, the digest list parser and the name, version and
 * directory helpers directly with crafted input.
 */
#include "style/cloud/cloud_res_bundle.h"

#include <gtest/gtest.h>
#include <msgpack.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "glyph/text/string_hash_key.h"
#include "map_data/archive/tests/zip_test_support.h"
#include "map_data/loader/map_data_sfc_manager.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/loader/tests/sfc_test_support.h"
#include "qtk/checksum.h"
#include "style/cloud/cloud_bundle_constants.h"
#include "style/cloud/cloud_bundle_zip.h"
#include "style/cloud/cloud_global_utils.h"
#include "style/cloud/cloud_res_update_operator.h"

namespace style_cloud {
namespace {

// The theme is also the name of the subdirectory that holds its stores, so it shows up in the file
// paths checked below.
constexpr const char* kCloudBundleTheme = "theme_a";
// A package of type 3 is accepted only if its assets_info carries this same version.
constexpr const char* kCloudBundleByPack = "20240101";
// The type doubles as the key of the bundle list record, which is why a test can read that list
// with record().
constexpr MapCloudResType kCloudBundleResType = 1;

// A zlib-wrapped assets_info document.
std::string CloudBundleAssetsInfo(int packageType, const std::string& version) {
  // The version goes between the quotes unescaped, so it must hold no quote or backslash.
  const std::string json = "{\"packageType\":" + std::to_string(packageType) + ",\"version\":\"" + version + "\"}";
  // compressBound gives the worst case for this input, so the single compress2 call cannot run out
  // of room. compress2 then sets size to the bytes it really wrote, and the resize cuts off the
  // rest.
  uLongf size = compressBound(json.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(json.data()), json.size(), 6);
  out.resize(size);
  return out;
}

// The digest is text that ends in a NUL, 32 hex digits in 33 bytes, and the return builds the
// string up to that NUL.
std::string CloudBundleMd5(const std::string& bytes) {
  char digest[33];
  qtk::Md5OfBytes(bytes.data(), bytes.size(), digest);
  return digest;
}

// The entries of a package and the "md5.json" that lists them all.
std::vector<fsdata_test::ZipEntrySpec> CloudBundleWithMd5(std::vector<fsdata_test::ZipEntrySpec> entries) {
  std::string json = "{";
  for (const auto& e : entries) {
    // A size above 1 means that something already follows the opening brace, so commas stand only
    // between members.
    if (json.size() > 1) json += ",";
    json += "\"" + e.name + "\":\"" + CloudBundleMd5(e.data) + "\"";
  }
  json += "}";
  // Appended after the loop, so the list does not name itself.
  entries.push_back({style_cloud::kMd5ListName, json});
  return entries;
}

// Gives each test its own directory, manager, loader and bundle. The helpers read results back
// through the loader and not from the bundle's own fields, so they show what was really stored.
class CloudResBundleTest : public ::testing::Test {
 protected:
  // The loader and the by-pack version are registered before the bundle is built, so the bundle
  // finds both from its first call on.
  CloudResBundleTest() : manager_(dir_) {
    loader_ =
        fsdata_test::MakeSfcCacheLoader(&manager_, [](veld::DataType type) { return type == kCloudStoreDataType; });
    CZvCloudGlobalUtils::setRuntimeCacheLoader(loader_.get());
    CZvCloudGlobalUtils::setByPackVersion(kCloudBundleByPack);
    // The slash is added once here because the tests append the theme name directly to rootDir_.
    rootDir_ = fsdata_test::TypeDirectory(manager_, kCloudStoreDataType) + "/";
    CloudBundleSettings config;
    config.engineVer = "16.10.0";
    config.rootDir = rootDir_;
    config.bundleName = "main";
    // A store name is this prefix, the version and ".kpz": version 20240102 gives
    // main_bundle_20240102.kpz.
    config.dbPrefix = "main_bundle_";
    config.themeID = kCloudBundleTheme;
    config.resType = kCloudBundleResType;
    bundle_ = std::make_unique<CZvCloudResBundle>(nullptr, kCloudBundleResType, config, 0, 0);
  }
  // The bundle goes before the loader it works with. The two settings in CZvCloudGlobalUtils would
  // outlive the fixture, so they are cleared to keep the next test from finding this test's loader
  // or version.
  ~CloudResBundleTest() override {
    bundle_.reset();
    loader_.reset();
    CZvCloudGlobalUtils::setRuntimeCacheLoader(nullptr);
    CZvCloudGlobalUtils::setByPackVersion("");
  }

  // WriteZip needs a path, so the archive goes through a file of a fixed name. The returned string
  // no longer depends on that file, and a later call may reuse the name.
  std::string zipBytes(const std::vector<fsdata_test::ZipEntrySpec>& entries) {
    const std::string path = dir_.path() + "/package.zip";
    EXPECT_TRUE(fsdata_test::WriteZip(path, entries));
    return fsdata_test::ReadFileText(path);
  }

  // Both branches of the conditional are lvalues, so writeBundleDB fills the caller's vector
  // itself and not a copy; without one, the local vector takes the names. The result is false when
  // the package is refused.
  bool unpack(const std::string& zip, const std::string& version, std::vector<std::string>* changed = nullptr) {
    std::vector<std::string> names;
    return bundle_->writeBundleDB(reinterpret_cast<const int8_t*>(zip.data()), static_cast<int32_t>(zip.size()),
                                  version, style_cloud::kBundleListStoreName, changed != nullptr ? *changed : names);
  }

  // A good package of `version` with the resources below.
  std::string goodPackage(const std::string& iconsVersion = "1234567890") {
    // The two names that end in a version become resources, while readme.txt has none and is left
    // out. Only the first name uses iconsVersion, so a second package can change one resource and
    // leave the nested one as it was.
    return zipBytes(CloudBundleWithMd5({
        {"assets_info", CloudBundleAssetsInfo(1, "20240102")},
        {"icons_" + iconsVersion + ".data", "ICONS"},
        {"dir/sub/icons_1234567890.data", "NESTED"},
        {"readme.txt", "not stored"},
    }));
  }

  // The record at `key` of a store of the theme, or "<none>".
  std::string record(const std::string& store, uint64_t key) {
    veld::TileDataBuffer out;
    if (!loader_->getBlobDataWithSubDirectory(kCloudStoreDataType, kCloudBundleTheme, store, key, out)) {
      return "<none>";
    }
    std::string bytes(reinterpret_cast<char*>(out.data), static_cast<size_t>(out.size));
    free(out.data);
    return bytes;
  }

  // The theme directory is passed with its slash, as the middle part between the root and the
  // store name.
  bool storeFileExists(const std::string& store) {
    return CZvCloudGlobalUtils::fileExists(rootDir_, std::string(kCloudBundleTheme) + "/", store);
  }

  std::string listedVersion() {
    std::map<std::string, std::string> list;
    CZvCloudGlobalUtils::readKeyValueList(kCloudBundleTheme, style_cloud::kBundleListStoreName, kCloudBundleResType,
                                          list);
    return list.count("version") != 0 ? list["version"] : "<none>";
  }

  // Members are built in this order and destroyed in reverse, so the directory outlives the
  // manager and the loader that work in it. The manager must also stay below dir_ because its
  // initializer uses it.
  fsdata_test::TempDir dir_;
  fsdata_test::StoreDataManager manager_;
  std::unique_ptr<fsdata::RuntimeCacheLoaderImp> loader_;
  std::unique_ptr<CZvCloudResBundle> bundle_;
  std::string rootDir_;
};

// Each shift by 8 * i takes the next higher byte, lowest first. 1234567890 is 0x499602D2, so the
// record begins with D2 02 96 49 and four zero bytes, followed by the resource itself.
std::string CloudBundleResourceRecord(uint64_t version, const std::string& bytes) {
  std::string out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(version >> (8 * i)));
  return out + bytes;
}

// Follows one good package through every record it leaves: the resources, the key list that a
// later unpack compares with, and the entry in the bundle list.
TEST_F(CloudResBundleTest, UnpacksAPackageIntoATypedStoreWithKeysListAndBundleList) {
  std::vector<std::string> changed;
  ASSERT_TRUE(unpack(goodPackage(), "20240102", &changed));
  const std::string store = "main_bundle_20240102.kpz";
  EXPECT_TRUE(storeFileExists(store));
  // A SQLite store of the data engine (its own store header in place of
  // SQLite's) below the type-82 directory, in the theme's subdirectory.
  EXPECT_EQ(fsdata_test::ReadFileText(rootDir_ + kCloudBundleTheme + "/" + store).substr(0, 8),
            std::string("VELD-JQ\0", 8));
  // This look-up gets only the prefix and no version, so it answers whether the theme has some
  // store of this bundle.
  EXPECT_TRUE(CZvCloudGlobalUtils::bundleStoreExists(rootDir_, kCloudBundleTheme, kCloudBundleResType, "main_bundle_"));

  // The resources: 8-byte little-endian version, then the bytes; a name
  // with directories is folded to its first and last part.
  EXPECT_EQ(record(store, veld::StringToHashKey("icons")), CloudBundleResourceRecord(1234567890, "ICONS"));
  // The version suffix goes first and then the middle directory: dir/sub/icons_1234567890.data
  // becomes dir/sub/icons and then dir_icons. The two icons entries therefore get different keys.
  EXPECT_EQ(record(store, veld::StringToHashKey("dir_icons")), CloudBundleResourceRecord(1234567890, "NESTED"));
  EXPECT_EQ(record(store, veld::StringToHashKey("readme.txt")), "<none>");
  EXPECT_EQ(record(store, veld::StringToHashKey("md5.json")), "<none>");
  // No store has been set with setDbName yet, so there is nothing to compare with and both
  // resources count as changed, in the order of the package.
  EXPECT_EQ(changed, (std::vector<std::string>{"icons_1234567890.data", "dir/sub/icons_1234567890.data"}));

  // The key list: CRC-32 of what follows, a MessagePack map, the tag.
  const std::string list = record(store, style_cloud::kResKeyListRecordKey);
  // Four bytes of CRC and seven of tag make 11, so a longer record has a map between them. The
  // check also keeps the substr calls below in range.
  ASSERT_GT(list.size(), 11u);
  uint32_t crc = 0;
  // The cast to uint8_t comes first because a plain char of 0x80 or more may be negative and would
  // then fill the higher bits of the sum.
  for (int i = 0; i < 4; ++i) crc |= static_cast<uint32_t>(static_cast<uint8_t>(list[i])) << (8 * i);
  // The CRC covers the map and the tag, which is everything but its own four bytes.
  EXPECT_EQ(crc, qtk::Crc32(list.data() + 4, static_cast<uint32_t>(list.size() - 4)));
  EXPECT_EQ(list.substr(list.size() - 7), "se_Iden");
  std::unordered_map<uint64_t, uint64_t> keys;
  bundle_->readResKeyListFromDB(keys, store);
  EXPECT_EQ(keys, (std::unordered_map<uint64_t, uint64_t>{{veld::StringToHashKey("icons"), 1234567890},
                                                          {veld::StringToHashKey("dir_icons"), 1234567890}}));

  // The list has one record per resource type, a text of key=value lines.
  EXPECT_EQ(record(style_cloud::kBundleListStoreName, kCloudBundleResType), "engineVer=16.10.0\nversion=20240102\n");
}

// Checks that a refusal leaves neither a store file nor a new line in the bundle list, so a
// package that is turned away cannot become the current one.
TEST_F(CloudResBundleTest, PackageTypeAndByPackVersionDecideBeforeAnythingIsWritten) {
  struct Case {
    const char* byPack;
    int type;
    const char* infoVersion;
    bool accepted;
  } cases[] = {
      {kCloudBundleByPack, 3, "19990101", false},  // bound to another by-pack version
      {kCloudBundleByPack, 3, kCloudBundleByPack, true},
      {kCloudBundleByPack, 2, "19990101", true},   // other types pass whatever their version
      {"", 1, "20240102", false},                  // by-pack version not known yet
      {kCloudBundleByPack, 5, "20240102", false},  // no such package type
  };
  int i = 0;
  std::string expectedListed = "<none>";
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    CZvCloudGlobalUtils::setByPackVersion(c.byPack);
    // Each case gets a version of its own, v0 to v4, so a store file left by an accepted case
    // cannot satisfy the check of a later one.
    const std::string version = "v" + std::to_string(i++);
    const std::string zip = zipBytes(CloudBundleWithMd5(
        {{"assets_info", CloudBundleAssetsInfo(c.type, c.infoVersion)}, {"icons_1234567890.data", "ICONS"}}));
    EXPECT_EQ(unpack(zip, version), c.accepted);
    EXPECT_EQ(storeFileExists("main_bundle_" + version + ".kpz"), c.accepted);
    // A refused package leaves the bundle list as it was.
    if (c.accepted) expectedListed = version;
    EXPECT_EQ(listedVersion(), expectedListed);
  }
}

// One bad entry must cost the whole package, even when the entries before it are good.
TEST_F(CloudResBundleTest, EveryEntryMustMatchMd5ListOrThePackageIsRefusedWhole) {
  // This store is what the refused packages must leave untouched; without it the checks in the
  // loop would have nothing to compare.
  ASSERT_TRUE(unpack(goodPackage(), "20240102"));
  const std::string info = CloudBundleAssetsInfo(1, "20240103");
  const std::string infoMd5 = CloudBundleMd5(info);
  // The digest of "A" also stands beside the entry with the data "B" in the first case, which
  // gives a well-formed digest that does not match.
  const std::string md5A = CloudBundleMd5("A");
  // The cases that need a faulty or absent list spell out their entries. Those built by
  // CloudBundleWithMd5 have correct digests, so their refusal must come from the empty entry, the
  // repeated name or the absent assets_info.
  struct Case {
    const char* what;
    std::vector<fsdata_test::ZipEntrySpec> entries;
  } cases[] = {
      {"digest mismatch",
       {{"assets_info", info},
        {"a_1234567890.data", "A"},
        {"b_1234567890.data", "B"},
        {"md5.json", "{\"assets_info\":\"" + infoMd5 + "\",\"a_1234567890.data\":\"" + md5A +
                         "\",\"b_1234567890.data\":\"" + md5A + "\"}"}}},
      {"entry not listed",
       {{"assets_info", info},
        {"a_1234567890.data", "A"},
        {"b_1234567890.data", "B"},
        {"md5.json", "{\"assets_info\":\"" + infoMd5 + "\",\"a_1234567890.data\":\"" + md5A + "\"}"}}},
      {"no md5.json", {{"assets_info", info}, {"a_1234567890.data", "A"}}},
      {"md5.json not an object of digests",
       {{"assets_info", info}, {"a_1234567890.data", "A"}, {"md5.json", "[\"" + md5A + "\"]"}}},
      {"digest of the wrong length",
       {{"assets_info", info},
        {"a_1234567890.data", "A"},
        {"md5.json", "{\"assets_info\":\"" + infoMd5 + "\",\"a_1234567890.data\":\"abc\"}"}}},
      {"an entry of zero bytes", CloudBundleWithMd5({{"assets_info", info}, {"a_1234567890.data", ""}})},
      {"a name twice",
       CloudBundleWithMd5({{"assets_info", info}, {"a_1234567890.data", "A"}, {"a_1234567890.data", "A"}})},
      {"no assets_info", CloudBundleWithMd5({{"a_1234567890.data", "A"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(unpack(zipBytes(c.entries), "20240103"));
    // The good entries of a refused package must not remain as a partly filled store.
    EXPECT_FALSE(storeFileExists("main_bundle_20240103.kpz"));
    // The previous store and the bundle list stay as they were.
    EXPECT_EQ(listedVersion(), "20240102");
    EXPECT_EQ(record("main_bundle_20240102.kpz", veld::StringToHashKey("icons")),
              CloudBundleResourceRecord(1234567890, "ICONS"));
  }
}

// The version becomes part of a file name and the theme id a directory, so both must pass
// isSafeNamePart before a path is made of them. Single points, dashes and underscores pass; two
// points in a row, slashes, backslashes, blanks, line breaks and percent signs do not.
TEST_F(CloudResBundleTest, OnlyPlainVersionsAndThemeIdsBecomeStoreNames) {
  struct Case {
    const char* text;
    bool safe;
  } cases[] = {
      {"20240102", true}, {"v1.2-rc_3", true}, {"", false},    {"..", false},   {"a..b", false},   {"../x", false},
      {"a/b", false},     {"a\\b", false},     {"a b", false}, {"a\nb", false}, {"%2e%2e", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CZvCloudGlobalUtils::isSafeNamePart(c.text), c.safe);
    // The names refused by the helper must be refused by writeBundleDB too, with a package that is
    // otherwise good. The empty name is checked with the helper alone.
    if (!c.safe && c.text[0] != '\0') {
      EXPECT_FALSE(unpack(goodPackage(), c.text));
    }
  }
  // One character more than the limit, each of them allowed by itself, so only the length can be
  // the reason.
  EXPECT_FALSE(CZvCloudGlobalUtils::isSafeNamePart(std::string(style_cloud::kSafeNameMaxChars + 1, 'a')));
  // None of the refused versions above got as far as the bundle list.
  EXPECT_EQ(listedVersion(), "<none>");

  CloudBundleSettings config = bundle_->config();
  // The version is a good one this time, so the refusal comes from the theme id.
  config.themeID = "../escape";
  bundle_->setConfig(config);
  EXPECT_FALSE(unpack(goodPackage(), "20240102"));
}

TEST_F(CloudResBundleTest, ANewVersionReportsOnlyChangedResourcesAndTheOldStoreCanBeDeleted) {
  ASSERT_TRUE(unpack(goodPackage(), "20240102"));
  // Names the store that the next package is compared with; without it every resource of that
  // package would be reported.
  bundle_->setDbName("main_bundle_20240102.kpz");
  std::vector<std::string> changed;
  // icons gets a new version; dir/sub/icons keeps its version.
  ASSERT_TRUE(unpack(goodPackage("1234567891"), "20240103", &changed));
  EXPECT_EQ(changed, (std::vector<std::string>{"icons_1234567891.data"}));
  EXPECT_EQ(listedVersion(), "20240103");
  // A resource that did not change is still written to the new store. Each store is complete,
  // which is what allows the old one to be deleted.
  EXPECT_EQ(record("main_bundle_20240103.kpz", veld::StringToHashKey("dir_icons")),
            CloudBundleResourceRecord(1234567890, "NESTED"));

  // Switching to the new store deletes the old one.
  bundle_->setDbName("main_bundle_20240103.kpz");
  // The bundle already points at the new store here, so the old one is no longer in use when it
  // goes.
  bundle_->deleteResFromDB("main_bundle_20240102.kpz");
  EXPECT_FALSE(storeFileExists("main_bundle_20240102.kpz"));
  EXPECT_TRUE(storeFileExists("main_bundle_20240103.kpz"));
  // Asks the loader as well as the file system, because a store still held open could go on
  // answering after its file is gone.
  EXPECT_EQ(record("main_bundle_20240102.kpz", veld::StringToHashKey("icons")), "<none>");
}

TEST_F(CloudResBundleTest, DamagedKeyListMakesEveryEntryChanged) {
  ASSERT_TRUE(unpack(goodPackage(), "20240102"));
  bundle_->setDbName("main_bundle_20240102.kpz");
  std::string list = record("main_bundle_20240102.kpz", style_cloud::kResKeyListRecordKey);
  // Index 5 lies behind the four bytes of the CRC, so the content changes while the stored CRC
  // stays as it was.
  list[5] ^= 0x40;  // CRC no longer matches
  veld::TileDataBuffer in;
  // The buffer borrows the memory of the string, so it is not freed here and list must live until
  // the call returns.
  in.data = reinterpret_cast<uint8_t*>(&list[0]);
  in.size = static_cast<int32_t>(list.size());
  ASSERT_TRUE(loader_->addBlobDataWithSubDirectory(kCloudStoreDataType, kCloudBundleTheme, "main_bundle_20240102.kpz",
                                                   style_cloud::kResKeyListRecordKey, in));
  std::unordered_map<uint64_t, uint64_t> keys;
  bundle_->readResKeyListFromDB(keys, "main_bundle_20240102.kpz");
  // A list that fails its check is read as empty and not in part.
  EXPECT_TRUE(keys.empty());
  std::vector<std::string> changed;
  ASSERT_TRUE(unpack(goodPackage(), "20240103", &changed));
  // The versions equal those of the first package, so an intact list would have reported no
  // change. Without a usable list both resources are reported, which costs extra work but misses
  // no update.
  EXPECT_EQ(changed.size(), 2u);
}

TEST_F(CloudResBundleTest, ExpandReadsThePackageFileAndSetsTheDownloadState) {
  const std::string path = dir_.path() + "/download.zip";
  ASSERT_TRUE(fsdata_test::WriteFileText(path, goodPackage()));
  MapCloudResMessage message;
  message.version = "20240102";
  // The missing file comes first, to show that a failed attempt does not block the good one after
  // it.
  message.path = dir_.path() + "/missing.zip";
  MapCloudResBundleDLState state = 0;
  std::vector<std::string> changed;
  EXPECT_FALSE(bundle_->expandBundleAndUnzip(nullptr, message, style_cloud::kBundleListStoreName, state, changed));
  EXPECT_EQ(state, kBundleDLStateFailed);

  message.path = path;
  EXPECT_TRUE(bundle_->expandBundleAndUnzip(nullptr, message, style_cloud::kBundleListStoreName, state, changed));
  EXPECT_EQ(state, kBundleDLStateCurrent);
  // Two calls were made and one of them failed, so the count is of attempts and not of successes.
  EXPECT_EQ(bundle_->config().expandCount, 2u);

  // The listed version again: unpacked again until the bundle is loaded.
  state = 0;
  EXPECT_TRUE(bundle_->expandBundleAndUnzip(nullptr, message, style_cloud::kBundleListStoreName, state, changed));
  CloudBundleSettings config = bundle_->config();
  // With the bundle marked as loaded, the same version is not unpacked again. The call then
  // returns false although nothing failed, so a caller has to look at the state to tell this from
  // an error.
  config.loaded = 1;
  bundle_->setConfig(config);
  // Cleared so that the value left by the call before cannot pass for the result of this one.
  state = 0;
  EXPECT_FALSE(bundle_->expandBundleAndUnzip(nullptr, message, style_cloud::kBundleListStoreName, state, changed));
  EXPECT_EQ(state, kBundleDLStateCurrent);
}

// The zip reader never trusts the sizes of the headers: a declared size
// that differs from the inflated bytes, or inflated bytes beyond an entry's
// cap, are refused.
TEST_F(CloudResBundleTest, ZipReaderRefusesLyingSizesAndEntriesBeyondTheirCap) {
  // A thousand equal bytes deflate to very few, so the real size shows only while inflating.
  const std::string payload(1000, 'x');
  std::string zip = zipBytes({{"a_1234567890.data", payload}});
  // Rewrite the uncompressed size (local header offset 22, central header
  // offset 24) to `size`.
  auto withDeclaredSize = [&zip](uint32_t size) {
    std::string out = zip;
    // Zip headers hold numbers with the lowest byte first, so the four bytes are written in that
    // order.
    auto put = [&out, size](size_t at) {
      for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(size >> (8 * i));
    };
    // The archive has a single entry, so its local header starts at offset 0 and the first central
    // signature found is its own. Both copies of the size are changed so that the headers agree
    // with each other.
    put(22);
    const size_t central = out.find(std::string("PK\x01\x02", 4));
    put(central + 24);
    return out;
  };
  // A declared size of 1 << 30 ends as a mismatch with the 1000 bytes that really come out. With
  // 10 declared, reading stops after ten bytes, and their CRC is not the one stored for the entry.
  struct Case {
    uint32_t declared;
    style_cloud::BundleEntryRead expected;
  } cases[] = {
      {1000, style_cloud::BundleEntryRead::kOk},
      {1u << 30, style_cloud::BundleEntryRead::kSizeMismatch},
      {10, style_cloud::BundleEntryRead::kCrcMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    const std::string bytes = withDeclaredSize(c.declared);
    style_cloud::CloudBundleZip reader;
    ASSERT_TRUE(reader.open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr));
    ASSERT_TRUE(reader.locate("a_1234567890.data"));
    std::vector<uint8_t> out;
    EXPECT_EQ(reader.readCurrent(2000, out), c.expected);
    // A failed read must leave the output empty, so that no caller uses part of an entry.
    EXPECT_EQ(out.size(), c.expected == style_cloud::BundleEntryRead::kOk ? 1000u : 0u);
  }
  style_cloud::CloudBundleZip reader;
  ASSERT_TRUE(reader.open(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), nullptr));
  ASSERT_TRUE(reader.locate("a_1234567890.data"));
  std::vector<uint8_t> out;
  // The cap is one byte below the real 1000, and the declared size is correct, so the cap alone
  // decides.
  EXPECT_EQ(reader.readCurrent(999, out), style_cloud::BundleEntryRead::kTooLarge);
  EXPECT_TRUE(out.empty());

  // An assets_info that inflates beyond its cap is refused as a package.
  EXPECT_EQ(style_cloud::BundleEntryCap("assets_info"), style_cloud::kEntryCapInfo);
  EXPECT_EQ(style_cloud::BundleEntryCap("icons_1234567890.data"), style_cloud::kEntryCapIcons);
  const std::string big = zipBytes(CloudBundleWithMd5(
      {{"assets_info", std::string(style_cloud::kEntryCapInfo + 1, ' ')}, {"a_1234567890.data", "A"}}));
  EXPECT_FALSE(unpack(big, "20240102"));
  // Bytes that are no zip archive.
  EXPECT_FALSE(unpack("not a zip archive at all", "20240102"));
}

// minizip opens a bzip2 entry, which this build cannot decode, as its raw
// stream, and reads an entry marked enciphered as it is: only plain stored
// and deflated entries are read.
TEST_F(CloudResBundleTest, ZipReaderReadsOnlyPlainStoredAndDeflatedEntries) {
  fsdata_test::ZipEntrySpec entry{"a_1234567890.data", "plain bytes"};
  // Stored and not deflated, so the first case, which writes method 0, leaves the archive as it
  // was.
  entry.deflate = false;
  const std::string zip = zipBytes({entry});
  const size_t central = zip.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  struct Case {
    const char* what;
    // The cases change two fields: the method, at 8 in the local header and 10 in the central one,
    // and the flags, at 6 and 8.
    size_t local;  // offset of the field in the local header
    size_t centralOffset;
    uint16_t value;
    style_cloud::BundleEntryRead expected;
  } cases[] = {
      {"stored", 8, 10, 0, style_cloud::BundleEntryRead::kOk},
      {"bzip2", 8, 10, 12, style_cloud::BundleEntryRead::kOpenFailed},
      {"lzma", 8, 10, 14, style_cloud::BundleEntryRead::kOpenFailed},
      {"AES", 8, 10, 99, style_cloud::BundleEntryRead::kOpenFailed},
      {"claims encryption", 6, 8, 1, style_cloud::BundleEntryRead::kOpenFailed},
      {"strong encryption", 6, 8, 0x41, style_cloud::BundleEntryRead::kOpenFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = zip;
    // Both headers get the same value, so a refusal comes from the method or flag itself and not
    // from a difference between the headers. Method 99, for example, is written as the bytes 63
    // 00.
    for (size_t at : {c.local, central + c.centralOffset}) {
      bytes[at] = static_cast<char>(c.value & 0xff);
      bytes[at + 1] = static_cast<char>(c.value >> 8);
    }
    style_cloud::CloudBundleZip reader;
    ASSERT_TRUE(reader.open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr));
    // Opening and locating still succeed on a changed archive; the refusal is the task of
    // readCurrent.
    ASSERT_TRUE(reader.locate("a_1234567890.data"));
    std::vector<uint8_t> out;
    EXPECT_EQ(reader.readCurrent(1000, out), c.expected);
  }
}

// A package of as many entries as the limit allows is verified and stored
// with one pass over its central directory. Looking each entry up by name
// from the start of the directory made both quadratic: this package took
// about half an hour.
TEST_F(CloudResBundleTest, APackageOfTheMostEntriesIsVerifiedAndStoredInOnePass) {
  std::vector<fsdata_test::ZipEntrySpec> entries;
  // Without deflate the zip stays close to the sum of its data, and building so many entries stays
  // quick.
  auto stored = [&entries](const std::string& name, const std::string& data) {
    entries.push_back({name, data});
    entries.back().deflate = false;
  };
  // The md5.json of 20,000 entries stays below its cap. The entries that no
  // step reads come first: a look-up by name from the start passes them.
  constexpr size_t kListed = 20000;
  // The 3 are assets_info, the one real resource and md5.json, which bring the total to exactly
  // kPackageMaxEntries.
  const size_t ignored = style_cloud::kPackageMaxEntries - kListed - 3;
  for (size_t i = 0; i < ignored; ++i) stored("__MACOSX/" + std::to_string(i), "m");
  std::string json = "{";
  // Adds the entry and its digest together, so the list cannot differ from what the package holds.
  auto listed = [&](const std::string& name, const std::string& data) {
    stored(name, data);
    json += (json.size() > 1 ? ",\"" : "\"") + name + "\":\"" + CloudBundleMd5(data) + "\"";
  };
  for (size_t i = 0; i < kListed; ++i) {
    char name[16];
    // Five digits cover 0 to 19999, so a name like r/00042 has 7 characters and fits the buffer
    // with its NUL. The name serves as data too, which gives each entry a digest of its own.
    snprintf(name, sizeof(name), "r/%05zu", i);
    listed(name, name);
  }
  listed("assets_info", CloudBundleAssetsInfo(1, "20240102"));
  listed("last_1234567890.data", "LAST");
  stored(style_cloud::kMd5ListName, json + "}");
  ASSERT_EQ(entries.size(), style_cloud::kPackageMaxEntries);
  const std::string zip = zipBytes(entries);

  style_cloud::CloudBundleZip reader;
  ASSERT_TRUE(reader.open(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), nullptr));
  std::string failed;
  EXPECT_TRUE(style_cloud::VerifyBundleEntries(reader, &failed)) << failed;
  // The directory walked once and each read entry's headers and bytes
  // once more: a few times the package, never once per entry.
  EXPECT_LE(reader.bytesRead(), 3 * zip.size());

  std::vector<std::string> changed;
  EXPECT_TRUE(unpack(zip, "20240102", &changed));
  // The r/ names carry no version, so they are verified but do not become resources; only the last
  // entry does.
  EXPECT_EQ(changed, std::vector<std::string>{"last_1234567890.data"});
  EXPECT_EQ(record("main_bundle_20240102.kpz", veld::StringToHashKey("last")),
            CloudBundleResourceRecord(1234567890, "LAST"));

  // One entry beyond the limit: the package is refused.
  entries.insert(entries.begin(), entries.front());
  entries.front().name = "__MACOSX/extra";
  EXPECT_FALSE(unpack(zipBytes(entries), "20240103"));
  EXPECT_FALSE(storeFileExists("main_bundle_20240103.kpz"));
}

// Names decide the key and the version of each resource, so a change in these rules would make
// stored records impossible to find.
TEST(CloudGlobalUtilsTest, NamesVersionsAndKeys) {
  // A result of 0 means that the name has no version. The number behind a minus sign also gives 0
  // and does not wrap round to a huge unsigned value.
  struct VersionCase {
    const char* name;
    uint64_t version;
  } versions[] = {
      {"icons_1234567890.data", 1234567890},
      {"dir/sub/style_20240102.data", 20240102},
      {"readme.txt", 0},
      {"a.b_12", 0},  // the point does not follow the underscore
      {"x_abc.data", 0},
      {"x_-5.data", 0},
      {"x_12ab.data", 12},  // read as atol reads it
  };
  for (const VersionCase& c : versions) {
    EXPECT_EQ(CZvCloudGlobalUtils::versionFromFileName(c.name), c.version) << c.name;
  }
  EXPECT_EQ(CZvCloudGlobalUtils::stripVersionSuffix("icons_1234567890.data"), "icons");
  // The part _12345678xdata is cut out of the middle, although an x stands where the point would
  // be. _1234567.data stays because it has only seven digits.
  EXPECT_EQ(CZvCloudGlobalUtils::stripVersionSuffix("a_12345678xdata_b_1234567.data"), "a_b_1234567.data");
  // The first flag removes the version suffix, the second folds the directories to first and last
  // part. The calls below switch off one at a time.
  EXPECT_EQ(CZvCloudGlobalUtils::resourceKeyOfName("dir/sub/icons_1234567890.data", true, true),
            veld::StringToHashKey("dir_icons"));
  EXPECT_EQ(CZvCloudGlobalUtils::resourceKeyOfName("dir/sub/icons_1234567890.data", true, false),
            veld::StringToHashKey("dir/sub/icons"));
  EXPECT_EQ(CZvCloudGlobalUtils::resourceKeyOfName("icons_1234567890.data", false, true),
            veld::StringToHashKey("icons_1234567890.data"));
  // Nothing is left of this name without its suffix, and such a name gets the key 0.
  EXPECT_EQ(CZvCloudGlobalUtils::resourceKeyOfName("_1234567890.data", true, true), 0u);

  std::map<std::string, std::string> list;
  CZvCloudGlobalUtils::parseKeyValueText("engineVer=16.10.0\n\na=b=c\na=\n=b\nversion=1\nversion=2\n", list);
  // Blank lines, lines with an empty key or value and lines with a second equals sign are dropped.
  // Of two lines with the same key the first one counts, so version stays 1.
  EXPECT_EQ(list, (std::map<std::string, std::string>{{"engineVer", "16.10.0"}, {"version", "1"}}));
}

TEST(CloudGlobalUtilsTest, AssetInfoAndMd5ListParsing) {
  // In the second case the version is filled in although the call fails, so callers must go by the
  // return value and not by the version.
  struct InfoCase {
    std::string bytes;
    bool ok;
    int type;
    const char* version;
  } infos[] = {
      {CloudBundleAssetsInfo(3, "20240101"), true, 3, "20240101"},
      {CloudBundleAssetsInfo(0, "20240101"), false, -1, "20240101"},  // version still read
      {"{\"packageType\":1,\"version\":\"1\"}", false, -1, ""},       // not compressed
  };
  for (const InfoCase& c : infos) {
    MapCloudResPackageType type = -1;
    std::string version;
    EXPECT_EQ(CZvCloudGlobalUtils::parseAssetInfo(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                                  static_cast<uint32_t>(c.bytes.size()), type, version),
              c.ok);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(version, c.version);
  }

  std::map<std::string, std::string> digests;
  // The digest is written in capitals and must come out in small letters, so that it can be
  // compared as plain text with a computed one.
  const std::string upper = "{\"a\":\"0CC175B9C0F1B6A831C399E269772661\"}";
  ASSERT_TRUE(style_cloud::ParseBundleMd5List(reinterpret_cast<const uint8_t*>(upper.data()), upper.size(), digests));
  EXPECT_EQ(digests["a"], "0cc175b9c0f1b6a831c399e269772661");
  // A value that is no string, a digest whose 32nd character is no hex digit, an array and a text
  // that breaks off are each refused.
  for (const char* bad : {"{\"a\":1}", "{\"a\":\"0cc175b9c0f1b6a831c399e26977266g\"}", "[]", "{"}) {
    EXPECT_FALSE(style_cloud::ParseBundleMd5List(reinterpret_cast<const uint8_t*>(bad), strlen(bad), digests)) << bad;
  }
}

TEST(CloudGlobalUtilsTest, FindDirContainingSkipsLinksAndStopsAtItsDepth) {
  qtk_test::TempDir dir;
  const std::string root = dir.path() + "/";
  ASSERT_EQ(mkdir((root + "outside").c_str(), 0755), 0);
  ASSERT_TRUE(fsdata_test::WriteFileText(root + "outside/target_file", "x"));
  ASSERT_EQ(mkdir((root + "tree").c_str(), 0755), 0);
  // The link leads to a directory with a matching file outside the tree, so a walk that followed
  // links would find it.
  ASSERT_EQ(symlink((root + "outside").c_str(), (root + "tree/link").c_str()), 0);
  char name[64];
  std::string found;
  EXPECT_FALSE(CZvCloudGlobalUtils::findDirContaining(root + "tree", "target", name, sizeof(name), found));

  // A chain one level deeper than the walk goes.
  std::string deep = root + "tree";
  // The loop runs kFindDirMaxDepth + 1 times because of the <=, which puts the last directory one
  // level beyond the reach of the walk.
  for (int level = 0; level <= style_cloud::kFindDirMaxDepth; ++level) {
    deep += "/d";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  ASSERT_TRUE(fsdata_test::WriteFileText(deep + "/target_deep", "x"));
  EXPECT_FALSE(CZvCloudGlobalUtils::findDirContaining(root + "tree", "target", name, sizeof(name), found));
  // Cutting the two characters of "/d" gives the parent, the deepest directory that is still
  // searched.
  const std::string shallow = deep.substr(0, deep.size() - 2);
  ASSERT_TRUE(fsdata_test::WriteFileText(shallow + "/target_here", "x"));
  ASSERT_TRUE(CZvCloudGlobalUtils::findDirContaining(root + "tree", "target", name, sizeof(name), found));
  EXPECT_EQ(found, shallow);
  // The search text is only part of the file name; the buffer receives the whole name.
  EXPECT_STREQ(name, "target_here");
}

}  // namespace
}  // namespace style_cloud
