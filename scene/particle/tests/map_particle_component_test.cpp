// The particle component: which effect packages it takes and which it
// refuses (with the limits on outside packages), the frame rate of the
// package's configuration, the fetch through the resource cache, and its
// placement state.
#include "scene/particle/map_particle_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtk/geo_converter.h"
#include "scene/particle/tests/particle_test_support.h"

namespace veld {
namespace {

using particle_test::FakeResourceCache;
using particle_test::GoodPackage;
using particle_test::PatchDeclaredSize;

// Members are looked up by their full path in the archive, folder included, and their bytes come
// back unpacked. An entry whose ending is not one of the effect endings, such as readme.txt, is
// skipped without refusing the package.
TEST(ParticlePackageTest, GoodPackageKeepsTheEffectMembersAndItsFrameRate) {
  const std::vector<uint8_t> zip = GoodPackage();
  ParticleEffectPackage package;
  ASSERT_EQ(UnpackParticlePackage(zip.data(), static_cast<uint32_t>(zip.size()), &package), kPackageOk);
  EXPECT_EQ(package.members.size(), 4u);
  EXPECT_EQ(package.find("readme.txt"), nullptr);
  ASSERT_NE(package.find("fx/effect.efk"), nullptr);
  EXPECT_EQ(std::string(package.find("fx/effect.efk")->begin(), package.find("fx/effect.efk")->end()), "EFKEFKEFK");
  ASSERT_NE(package.find("fx/spark.png"), nullptr);
  EXPECT_EQ(package.find("fx/spark.png")->size(), 300u);
  EXPECT_EQ(package.frameRate, 30);
}

// Refusal is all or nothing: each case hands in an output preset to a known state and expects no
// member and no frame rate to have reached it. A caller can therefore unpack over a package it
// still needs.
TEST(ParticlePackageTest, RefusedPackagesLeaveTheOutputAlone) {
  std::vector<codec_test::ZipTestEntry> many;
  // The loop's <= makes 257 images, one above the limit of 256, and e.efk brings the archive to
  // 258. With an effect present, the count is the only ground for refusal.
  for (uint32_t i = 0; i <= particle::kMaxPackageEntries; ++i) many.push_back({"m" + std::to_string(i) + ".png", "x"});
  many.push_back({"e.efk", "E"});
  std::vector<uint8_t> tooLarge = GoodPackage();
  // One byte over 16 MiB is declared while the stored data stay small, so the refusal has to come
  // from the declared size.
  ASSERT_TRUE(PatchDeclaredSize(tooLarge, 0, particle::kMaxPackageEntryBytes + 1));
  // Three members of 12 MiB each stay under the member limit but not under
  // the total.
  std::vector<uint8_t> tooMuch = GoodPackage();
  // 12 MiB is below the 16 MiB member limit. Two such members make 24 MiB and still fit, the third
  // makes 36 MiB and passes the 32 MiB total.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(PatchDeclaredSize(tooMuch, i, 12u * 1024u * 1024u));
  // A member that holds more bytes than its entry declares.
  std::vector<uint8_t> lying = GoodPackage();
  // A declared size of 3 passes both size limits, so the mismatch can only show against the bytes
  // that come out of the member.
  ASSERT_TRUE(PatchDeclaredSize(lying, 0, 3));
  std::vector<uint8_t> truncated = GoodPackage();
  // A zip keeps its central directory at the end, so cutting off the second half loses it. That is
  // why the expected result is kPackageNotZip and not kPackageDamaged.
  truncated.resize(truncated.size() / 2);
  const std::string notZip = "this is not a zip archive at all";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    ParticlePackageResult result;
  } cases[] = {
      {"empty", {}, kPackageNoData},
      {"not a zip", std::vector<uint8_t>(notZip.begin(), notZip.end()), kPackageNotZip},
      {"truncated", truncated, kPackageNotZip},
      {"no effect member", codec_test::BuildZip({{"a.json", "{}"}, {"b.png", "p"}}), kPackageNoEffect},
      // Resource forks and bare endings are never members.
      {"only a resource fork effect", codec_test::BuildZip({{"__MACOSX/._e.efk", "E"}, {"b.png", "p"}}),
       kPackageNoEffect},
      {"only a resource fork in a folder", codec_test::BuildZip({{"__MACOSX/fx/._e.efk", "E"}}), kPackageNoEffect},
      {"only a bare ending", codec_test::BuildZip({{".efk", "E"}, {".json", "{}"}}), kPackageNoEffect},
      {"too many entries", codec_test::BuildZip(many), kPackageTooManyEntries},
      {"member too large", tooLarge, kPackageEntryTooLarge},
      {"members too large together", tooMuch, kPackageTotalTooLarge},
      {"member larger than declared", lying, kPackageDamaged},
  };
  for (const Case& c : cases) {
    // The preset rate of 7 is neither the 30 of the good package nor the unset -1, so both a
    // leaked value and a reset would be noticed.
    ParticleEffectPackage package;
    package.frameRate = 7;
    // data() of an empty vector may or may not be null, so the empty case passes null explicitly.
    const uint8_t* data = c.bytes.empty() ? nullptr : c.bytes.data();
    EXPECT_EQ(UnpackParticlePackage(data, static_cast<uint32_t>(c.bytes.size()), &package), c.result) << c.name;
    EXPECT_TRUE(package.empty()) << c.name;
    EXPECT_EQ(package.frameRate, 7) << c.name;
  }
}

// The configuration does not decide whether a package is accepted. A value of the wrong type, a
// missing key and text that is no JSON still give kPackageOk and leave the rate at -1.
TEST(ParticlePackageTest, FrameRateOfTheConfiguration) {
  struct Case {
    const char* config;
    int32_t frameRate;
  } cases[] = {
      {"{\"frameRate\":60}", 60},
      {"{\"frameRate\":\"fast\"}", particle::kFrameRateUnset},
      {"{\"other\":1}", particle::kFrameRateUnset},
      {"not json", particle::kFrameRateUnset},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> zip = GoodPackage(c.config);
    ParticleEffectPackage package;
    ASSERT_EQ(UnpackParticlePackage(zip.data(), static_cast<uint32_t>(zip.size()), &package), kPackageOk) << c.config;
    EXPECT_EQ(package.frameRate, c.frameRate) << c.config;
  }
}

// Both setters replace the effect only on success. setZipData checks that the bytes are a package,
// while setData takes them as they are: the same four junk bytes fail the first and pass the
// second.
TEST(ParticleComponentTest, RefusedDataKeepTheEffectItHad) {
  CMapParticleComponent component;
  const std::vector<uint8_t> zip = GoodPackage();
  ASSERT_TRUE(component.setZipData(zip.data(), static_cast<uint32_t>(zip.size())));
  EXPECT_EQ(component.getFrameRate(), 30);
  const uint8_t junk[] = {1, 2, 3, 4};
  EXPECT_FALSE(component.setZipData(junk, sizeof junk));
  // A null pointer is refused even with a size that is not zero.
  EXPECT_FALSE(component.setData(nullptr, 4));
  EXPECT_TRUE(component.hasEffect());
  EXPECT_EQ(component.getFrameRate(), 30);

  // Unpacked data are the effect itself, without a configuration.
  ASSERT_TRUE(component.setData(junk, sizeof junk));
  // Raw bytes carry no member name, so they are stored under a fixed one and can be found the same
  // way as a packaged effect.
  ASSERT_NE(component.getEffect().find(particle::kUnpackedEffectName), nullptr);
  EXPECT_EQ(component.getEffect().members.size(), 1u);
  // The 30 of the earlier package does not linger, since the new data replace its configuration
  // too.
  EXPECT_EQ(component.getFrameRate(), particle::kFrameRateUnset);
  component.clearData();
  EXPECT_FALSE(component.hasEffect());
}

// A query needs a cache and a URI that is not empty. checkResourceCache then polls: it returns
// true only on the call that takes the package, and a false result can mean either still waiting
// or finished, which hasPendingQuery tells apart.
TEST(ParticleComponentTest, QueryTakesThePackageOnceTheCacheHasIt) {
  FakeResourceCache cache;
  CMapParticleComponent component;
  EXPECT_FALSE(component.setZipDataHttpQuery("res://fx.zip", 9));  // no cache yet
  component.setResourceCache(&cache);
  EXPECT_FALSE(component.setZipDataHttpQuery("", 9));
  ASSERT_TRUE(component.setZipDataHttpQuery("res://fx.zip", 9));

  EXPECT_FALSE(component.checkResourceCache());  // not loaded yet
  EXPECT_TRUE(component.hasPendingQuery());
  EXPECT_EQ(cache.lastParams.bundleType, particle::kEffectBundleType);
  EXPECT_EQ(cache.lastParams.requestTag, 9);
  // A bundle that exists but holds no bytes counts as still loading, not as a failure, so the
  // query stays open.
  vitrel::SmartPtr<zrc::MapEffectBundle> bundle = cache.Put("res://fx.zip", {});
  EXPECT_FALSE(component.checkResourceCache());  // a bundle without data yet
  EXPECT_TRUE(component.hasPendingQuery());

  bundle = cache.Put("res://fx.zip", GoodPackage());
  EXPECT_TRUE(component.checkResourceCache());
  EXPECT_FALSE(component.hasPendingQuery());
  EXPECT_TRUE(component.hasEffect());
  EXPECT_EQ(component.getFrameRate(), 30);
  // The members have been unpacked into the component, so the cached archive is marked for
  // reclaiming at once.
  EXPECT_TRUE(bundle->IsReclaimImmediately());
  const size_t asked = cache.requests.size();
  EXPECT_FALSE(component.checkResourceCache());
  EXPECT_EQ(cache.requests.size(), asked);  // the query is over
}

// Unlike an empty bundle, which keeps the query waiting, these three end it without an effect, so
// later frames do not retry them.
TEST(ParticleComponentTest, FailedOrForeignBundlesEndTheQuery) {
  FakeResourceCache cache;
  const std::vector<uint8_t> junk = {9, 9, 9};
  struct Case {
    const char* name;
    int32_t type;
    bool failed;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"failed", zrc::kBundleBinaryFirst, true, {}},
      {"other bundle type", zrc::kBundleBinaryLast, false, GoodPackage()},
      {"bytes that are no package", zrc::kBundleBinaryFirst, false, junk},
  };
  for (const Case& c : cases) {
    // A new component per case starts without an effect or query; the shared cache keeps the
    // bundles apart because the case name serves as the URI.
    CMapParticleComponent component;
    component.setResourceCache(&cache);
    ASSERT_TRUE(component.setZipDataHttpQuery(c.name, 0));
    vitrel::SmartPtr<zrc::MapEffectBundle> bundle = cache.Put(c.name, c.bytes, c.type);
    if (c.failed) bundle->SetFailed();
    EXPECT_FALSE(component.checkResourceCache()) << c.name;
    EXPECT_FALSE(component.hasPendingQuery()) << c.name;
    EXPECT_FALSE(component.hasEffect()) << c.name;
  }
}

TEST(ParticleComponentTest, PositionAndPlacementState) {
  CMapParticleComponent component;
  // The last argument says that x and y are longitude and latitude, which are converted to
  // level-20 pixels. The height passes through unchanged.
  component.setPosition(116.4, 39.9, 12.0, true);
  double x = 0, y = 0, z = 0;
  component.getPosition(x, y, z);
  double wx = 0, wy = 0;
  LonLatToPixel20(116.4, 39.9, wx, wy);
  EXPECT_DOUBLE_EQ(x, wx);
  EXPECT_DOUBLE_EQ(y, wy);
  EXPECT_DOUBLE_EQ(z, 12.0);
  component.setPosition(5.0, 6.0, 7.0, false);
  component.getPosition(x, y, z);
  EXPECT_EQ(x, 5.0);
  EXPECT_EQ(y, 6.0);

  component.setPlacementMode(particle::kPlacementMap);
  // The component starts in mode 0, so setting that mode changes nothing, and the setPosition
  // calls above have not raised the flag either.
  EXPECT_FALSE(component.isChanged());
  component.setPlacementMode(particle::kPlacementCamera);
  EXPECT_TRUE(component.isChanged());
  component.clearChanged();
  component.setPlacementMode(particle::kPlacementCamera);
  EXPECT_FALSE(component.isChanged());
}

}  // namespace
}  // namespace veld
