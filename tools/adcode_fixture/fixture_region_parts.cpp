// The region-information sections, boundary shapes and overseas data of
// the administrative-code fixture.
#include "tools/adcode_fixture/fixture_adcode_data.h"

namespace adcode_fixture {

// Placeholder: the region information and region index encoders are not
// written yet; the container's region sections stay empty.
RegionSections domesticRegionSections(const FixtureGeography& /*geography*/, uint64_t /*seed*/) {
  return RegionSections();
}

// Placeholder: no boundary shape files are written yet.
bool writeBoundaryShapes(const std::string& /*dir*/, const FixtureGeography& /*geography*/, uint64_t /*seed*/) {
  return true;
}

// Placeholder: no overseas container is written yet.
bool writeOverseasData(const std::string& /*dir*/, const FixtureGeography& /*geography*/, uint64_t /*seed*/) {
  return true;
}

// Placeholder: the region formats have no broken variants yet.
bool writeBrokenRegionVariants(const std::string& /*dir*/, const FixtureGeography& /*geography*/,
                               uint64_t /*seed*/) {
  return true;
}

}  // namespace adcode_fixture
