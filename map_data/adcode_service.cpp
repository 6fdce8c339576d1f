#include "map_data/adcode_service.h"

namespace data_engine {

int32_t AdcodeService::currentCode(int32_t* /*code*/) { return kUnknown; }

int32_t AdcodeService::query(const AdcodeKey& /*key*/) { return 0; }

void AdcodeService::codesAtPoint(int64_t /*x*/, int64_t /*y*/, std::vector<int32_t>* /*codes*/) {}

int32_t AdcodeService::queryDetail(int32_t /*a*/, int32_t /*b*/, AdcodeDetail* /*detail*/) { return kUnknown; }

}  // namespace data_engine
