// The tracking side's code look-up over a data provider's code service, with
// the administrative-code fixture written to a temporary directory.
#include "engine/orvo_track_adcodes.h"

#include <gtest/gtest.h>

#include "map_data/accessor/adcode_service.h"
#include "map_data/provider/data_provider.h"
#include "qtk/geo_converter.h"
#include "qtk/tests/temp_dir.h"
#include "tools/adcode_fixture/adcode_fixture_writer.h"
#include "tools/adcode_fixture/fixture_adcode_data.h"

namespace {

veld::AdcodePoint MicroPoint(double lon, double lat) {
  veld::AdcodePoint p;
  p.longitude = static_cast<int32_t>(lon * veld::kAdcodeMicroDegrees);
  p.latitude = static_cast<int32_t>(lat * veld::kAdcodeMicroDegrees);
  return p;
}

class OrvoTrackAdcodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(adcode_fixture::writeFixtureDirectory(dir_.path(), 1, nullptr));
    ASSERT_EQ(0, accessor_.initAdcode(dir_.path().c_str()));
  }
  void TearDown() override {
    veld::TrackAdcodeSource::Install(nullptr);
    provider_.setAdcodeService(nullptr);
  }

  qtk_test::TempDir dir_;
  data_engine::FileAdcodeDataSource source_;
  data_engine::DataAdcodeAccessorImp accessor_{&source_, data_engine::kAdcodeSourceStandard,
                                               data_engine::AdcodePoster()};
  data_engine::EngineDataProvider provider_;
};

// The fixture's point answers its district and city; points the data do
// not cover, a provider without data and no provider answer nothing and
// leave the defaults.
TEST_F(OrvoTrackAdcodesTest, AnswersTheProvidersCodesAndFollowsItsService) {
  OrvoTrackAdcodes codes(&provider_);
  const veld::AdcodePoint inside = MicroPoint(adcode_fixture::kFixtureLon, adcode_fixture::kFixtureLat);

  // The provider's own service has no data directory.
  veld::AdcodeStatus none;
  EXPECT_NE(0, codes.getAdmincodes(inside, &none));
  EXPECT_EQ(0, none.count);
  EXPECT_EQ(veld::kAdcodeDefaultRegion, none.entries[0].country);
  EXPECT_EQ(veld::kAdcodeDefaultCity, none.entries[0].city);

  provider_.setAdcodeService(&accessor_);
  veld::AdcodeStatus found;
  found.count = veld::kAdcodeStatusEntries;
  ASSERT_EQ(0, codes.getAdmincodes(inside, &found));
  ASSERT_EQ(1, found.count);
  EXPECT_EQ(156, found.entries[0].country);
  EXPECT_EQ(110000, found.entries[0].city);
  EXPECT_EQ(110102, found.entries[0].district);

  // A zero coordinate is no position.
  veld::AdcodeStatus origin;
  EXPECT_NE(0, codes.getAdmincodes(MicroPoint(0.0, 39.9), &origin));
  EXPECT_EQ(0, origin.count);

  // The data module takes its service away: the look-up follows.
  provider_.setAdcodeService(nullptr);
  veld::AdcodeStatus gone;
  EXPECT_NE(0, codes.getAdmincodes(inside, &gone));
  EXPECT_EQ(veld::kAdcodeDefaultCity, gone.entries[0].city);

  OrvoTrackAdcodes orphan(nullptr);
  veld::AdcodeStatus nothing;
  EXPECT_NE(0, orphan.getAdmincodes(inside, &nothing));
  EXPECT_NE(0, orphan.getAdmincodes(inside, nullptr));
}

// Installed, the look-up gives the records' level-20 positions their codes.
TEST_F(OrvoTrackAdcodesTest, InstalledLookUpGivesWorldPositionsTheirCodes) {
  provider_.setAdcodeService(&accessor_);
  OrvoTrackAdcodes codes(&provider_);
  veld::TrackAdcodeSource::Install(&codes);
  double x = 0.0, y = 0.0;
  veld::LonLatToPixel(veld::kTrackWorldLevel, adcode_fixture::kFixtureLon, adcode_fixture::kFixtureLat, x, y);
  const veld::AdcodeStatus::Entry entry = veld::AdminCodesOfWorldPoint(x, y);
  EXPECT_EQ(110000, entry.city);
  EXPECT_EQ(110102, entry.district);
}

}  // namespace
