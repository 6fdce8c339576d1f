/*
 * Drives the weather requester, and the play decision built on it, without a network or real
 * waiting. Requests end in a recording fake that hands out keys, and the tests deliver answers by
 * hand through the listener it kept, so they choose the order, status and bytes of an answer. The
 * usual path is GetWeather, a look at the recorded requests, Answer with the request's key, then
 * State or another GetWeather to see what the cache holds. Answer needs an earlier request,
 * because the listener is known only from one. The play tests add a clock that moves only when a
 * test changes it.
 */
#include <gtest/gtest.h>
#include <pb_decode.h>
#include <pb_encode.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/tests/data_service_fakes.h"
#include "map_base/core/util/web_mercator.h"
#include "map_base/weather/adcode_accessor.h"
#include "map_base/weather/weather_constants.h"
#include "map_base/weather/weather_interface_impl.h"
#include "map_base/weather/weather_message.h"
#include "map_base/weather/weather_messages.pb.h"
#include "map_base/weather/weather_play_interface_impl.h"

namespace {

// Records weather requests and hands out keys 1, 2, ... (0 when told to).
class WeatherRecordingMapData : public datafake::FakeMapData {
 public:
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam& param,
                          veld::mapdata::MapDataRequestListener& listener) override {
    // Recorded before the failure check, so a refused send still counts in Sent(). That separates
    // a send that was tried and got key 0 from one that was never tried.
    sent.push_back(param);
    listener_ = &listener;
    if (failSend) return 0;
    ++lastKey;
    // The data layer answers before the key is handed back.
    if (answerEarly) answerEarly(lastKey, listener);
    return lastKey;
  }
  std::vector<veld::mapdata::BinStreamRequestParam> sent;
  veld::mapdata::MapDataRequestListener* listener_ = nullptr;
  uint64_t lastKey = 0;
  bool failSend = false;
  std::function<void(uint64_t, veld::mapdata::MapDataRequestListener&)> answerEarly;
};

class WeatherFakeLinks : public datafake::FakeLinks {
 public:
  maco::MapDataManagerLink* getMapDataManager() override { return &weather; }
  WeatherRecordingMapData weather;
};

// Answers every point with the adcode set for its longitude (degrees,
// truncated); unknown longitudes give no entry.
class WeatherTestAdcodes : public maco::AdcodeAccessor {
 public:
  void Query(int32_t longitudeMicro, int32_t, int32_t level, maco::AdcodeStatus& status) override {
    levels.push_back(level);
    // Integer division drops the fraction: 116400000 microdegrees look up degree 116.
    auto found = byDegree.find(longitudeMicro / 1000000);
    if (found != byDegree.end()) status.entries.push_back({found->second, level});
  }
  std::map<int32_t, int32_t> byDegree;
  std::vector<int32_t> levels;
};

// Builds the wire bytes by hand so that a test can leave out field 7 or cut the result short. Both
// length prefixes are written as one byte, which is a complete varint only up to 127. The buffer
// holds a record to 64 bytes, but the records of one call, with two bytes of head for each, must
// also stay below 128 together.
std::string WeatherEncodeResponse(const std::vector<WeatherRecord>& records, bool withInner = true) {
  std::string inner;
  for (const WeatherRecord& record : records) {
    uint8_t buffer[64];
    pb_ostream_t stream = pb_ostream_from_buffer(buffer, sizeof(buffer));
    EXPECT_TRUE(pb_encode(&stream, WeatherRecord_fields, &record));
    inner.push_back(static_cast<char>(0x0A));  // field 1, length-delimited
    inner.push_back(static_cast<char>(stream.bytes_written));
    inner.append(reinterpret_cast<char*>(buffer), stream.bytes_written);
  }
  // Fields 1 to 4 of the outer response, then field 7.
  std::string out = std::string("\x08\x00\x12\x02ok\x18\x00\x20\x00", 10);
  if (withInner) {
    // 0x3A is field 7 with wire type 2: 7 * 8 + 2 = 58. With no records the length is 0, so the
    // field is present but empty, unlike the case where withInner is false.
    out.push_back(static_cast<char>(0x3A));
    out.push_back(static_cast<char>(inner.size()));
    out += inner;
  }
  return out;
}

WeatherRecord WeatherMakeRecord(uint32_t adcode, int32_t code, int32_t second, int64_t third) {
  WeatherRecord record = WeatherRecord_init_zero;
  record.adcode = adcode;
  // nanopb writes an optional field only when its has_ flag is set; without the flags these values
  // would be missing from the bytes.
  record.has_code = record.has_second = record.has_third = true;
  record.code = code;
  record.second = second;
  record.third = third;
  return record;
}

class WeatherServiceTest : public ::testing::Test {
 protected:
  WeatherServiceTest() : access_(&links_) {
    maco::WeatherLinks links;
    links.access = &access_;
    links.adcodes = &adcodes_;
    // blocking_ is read at call time, so a test can switch blocking on and off after the requester
    // is built.
    links.intState = [this](int32_t id) { return id == maco::kWeatherBlockingIntState ? blocking_ : 0; };
    weather_ = std::make_unique<maco::WeatherInterfaceImpl>(links);
    // The host ends in a slash because the requester appends its path without a separator.
    weather_->SetHost("http://127.0.0.1:1/");
  }

  void Answer(uint64_t key, int32_t status, const std::string& body) {
    veld::mapdata::MapDataRequestBuffer buffer;
    buffer.networkStatus = status;
    // An empty body becomes a null pointer with length 0, which the requester treats as an answer
    // without data.
    buffer.data = body.empty() ? nullptr : reinterpret_cast<const uint8_t*>(body.data());
    buffer.length = static_cast<int32_t>(body.size());
    ASSERT_NE(nullptr, links_.weather.listener_);
    links_.weather.listener_->OnResponse(key, buffer);
  }
  int32_t State(int32_t adcode) {
    maco::WeatherInfo info(0);
    // On a miss info keeps its initial state 0, which equals kWeatherStateIdle, so without this
    // check a missing record would pass for an idle one.
    EXPECT_TRUE(weather_->CachedInfo(adcode, &info));
    return info.state;
  }
  size_t Sent() const { return links_.weather.sent.size(); }

  // The declaration order matters. access_ is built on links_, and weather_ comes last so that it
  // is destroyed first, while access_, whose listeners its destructor leaves, still exists.
  WeatherFakeLinks links_;
  DataAccessMgr access_;
  WeatherTestAdcodes adcodes_;
  int32_t blocking_ = 0;
  std::unique_ptr<maco::WeatherInterfaceImpl> weather_;
};

TEST_F(WeatherServiceTest, RequestCarriesTheServiceFieldsAndTheAdcode) {
  EXPECT_EQ(0, weather_->GetWeather(110105));
  ASSERT_EQ(1u, Sent());
  const veld::mapdata::BinStreamRequestParam& param = links_.weather.sent[0];
  EXPECT_EQ("http://127.0.0.1:1/ws/render/weatherservice/historyweather", param.url);
  EXPECT_EQ(maco::kWeatherRequestType, param.requestType);
  EXPECT_EQ(maco::kWeatherRequestMethod, param.requestMethod);
  EXPECT_EQ(maco::kWeatherRequestPriority, param.priority);

  WeatherRequest request = WeatherRequest_init_zero;
  pb_istream_t stream =
      pb_istream_from_buffer(reinterpret_cast<const pb_byte_t*>(param.binaryBody.data()), param.binaryBody.size());
  ASSERT_TRUE(pb_decode(&stream, WeatherRequest_fields, &request));
  EXPECT_EQ(1, request.version);
  EXPECT_STREQ("historyWeather", request.service);
  EXPECT_EQ(0u, request.flags);
  ASSERT_EQ(1u, request.params_count);
  EXPECT_STREQ("source", request.params[0].key);
  EXPECT_STREQ("orvoWeather", request.params[0].value);
  ASSERT_TRUE(request.has_inner);
  WeatherInnerRequest inner = WeatherInnerRequest_init_zero;
  // The adcode travels in a message of its own, carried as bytes inside the outer request, so it
  // takes a second decode to reach it.
  pb_istream_t innerStream = pb_istream_from_buffer(request.inner.bytes, request.inner.size);
  ASSERT_TRUE(pb_decode(&innerStream, WeatherInnerRequest_fields, &inner));
  ASSERT_EQ(1u, inner.adcodes_count);
  EXPECT_EQ(110105u, inner.adcodes[0]);
}

TEST_F(WeatherServiceTest, TwoCallsBeforeTheAnswerMakeOneRequestAndTheAnswerIsKept) {
  EXPECT_EQ(0, weather_->GetWeather(310000));
  // The first call left the record in the requesting state, which stops this one from sending.
  EXPECT_EQ(0, weather_->GetWeather(310000));
  ASSERT_EQ(1u, Sent());
  EXPECT_EQ(maco::kWeatherStateRequesting, State(310000));

  Answer(1, veld::mapdata::kNetworkStatusSuccess,
         WeatherEncodeResponse({WeatherMakeRecord(310000, 7, 21, 1700000000000), WeatherMakeRecord(1, 9, 9, 9)}));
  EXPECT_EQ(0u, weather_->PendingCount());
  // The answer held two records and the first one counts: the code is 7, not 9.
  EXPECT_EQ(7, weather_->GetWeather(310000));
  maco::WeatherInfo info(0);
  ASSERT_TRUE(weather_->CachedInfo(310000, &info));
  EXPECT_EQ(maco::kWeatherStateReceived, info.state);
  EXPECT_EQ(21, info.second);
  EXPECT_EQ(1700000000000, info.third);
  // A received record is never asked again while cached.
  EXPECT_EQ(1u, Sent());
  // Another key's answer is not this requester's.
  Answer(99, veld::mapdata::kNetworkStatusSuccess, WeatherEncodeResponse({WeatherMakeRecord(1, 3, 0, 0)}));
  EXPECT_EQ(7, weather_->GetWeather(310000));
}

TEST_F(WeatherServiceTest, AnswerArrivingBeforeItsKeyIsKept) {
  const std::string body = WeatherEncodeResponse({WeatherMakeRecord(7, 12, 0, 0)});
  links_.weather.answerEarly = [&body](uint64_t key, veld::mapdata::MapDataRequestListener& listener) {
    // Another request's answer first: not taken for this one.
    veld::mapdata::MapDataRequestBuffer other;
    listener.OnResponse(key + 100, other);
    veld::mapdata::MapDataRequestBuffer buffer;
    buffer.data = reinterpret_cast<const uint8_t*>(body.data());
    buffer.length = static_cast<int32_t>(body.size());
    listener.OnResponse(key, buffer);
  };
  // Both answers come in during this send. Key 1 matches the key handed back and is applied; key
  // 101 is discarded when the send ends.
  weather_->GetWeather(7);
  EXPECT_EQ(maco::kWeatherStateReceived, State(7));
  EXPECT_EQ(12, weather_->GetWeather(7));
  EXPECT_EQ(0u, weather_->PendingCount());
  EXPECT_EQ(1u, Sent());
}

TEST_F(WeatherServiceTest, UnusableAnswersLeaveTheRecordToBeAskedAgain) {
  struct Case {
    const char* name;
    int32_t status;
    std::string body;
    int32_t state;
  };
  const std::string good = WeatherEncodeResponse({WeatherMakeRecord(1, 5, 0, 0)});
  // The first two rows carry a decodable body, so it is the status alone that rejects them. In the
  // truncated row field 7 promises three bytes more than remain, and in the next one 0x7F promises
  // 127 bytes with one left. Four 0xFF bytes are a varint without an end.
  const std::vector<Case> cases = {
      {"network failure", veld::mapdata::kNetworkStatusNetworkFailure, good, maco::kWeatherStateNetworkFailure},
      {"http error", veld::mapdata::kNetworkStatusHttpError, good, maco::kWeatherStateIdle},
      {"no data", veld::mapdata::kNetworkStatusSuccess, "", maco::kWeatherStateIdle},
      {"no field 7", veld::mapdata::kNetworkStatusSuccess, WeatherEncodeResponse({}, false), maco::kWeatherStateIdle},
      {"no record", veld::mapdata::kNetworkStatusSuccess, WeatherEncodeResponse({}), maco::kWeatherStateIdle},
      {"truncated", veld::mapdata::kNetworkStatusSuccess, good.substr(0, good.size() - 3), maco::kWeatherStateIdle},
      {"field 7 longer than the data", veld::mapdata::kNetworkStatusSuccess,
       std::string("\x08\x00\x12\x00\x18\x00\x20\x00\x3A\x7F\x0A", 11), maco::kWeatherStateIdle},
      {"garbage", veld::mapdata::kNetworkStatusSuccess, std::string("\xFF\xFF\xFF\xFF", 4), maco::kWeatherStateIdle},
  };
  int32_t adcode = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh adcode per case keeps the previous case's record out of play.
    ++adcode;
    const size_t before = Sent();
    weather_->GetWeather(adcode);
    ASSERT_EQ(before + 1, Sent());
    // lastKey is read before the repeat request below takes the next key. Case 1 is answered under
    // key 1 and repeated under key 2, case 2 is answered under key 3, and so on.
    Answer(links_.weather.lastKey, c.status, c.body);
    EXPECT_EQ(c.state, State(adcode));
    // Idle and network failure both let the record be asked again, and the code is still 0 because
    // no answer was stored.
    EXPECT_EQ(0, weather_->GetWeather(adcode));
    EXPECT_EQ(before + 2, Sent());
  }
}

TEST_F(WeatherServiceTest, NothingIsSentWithoutAdcodeHostKeyOrWhenBlocked) {
  weather_->GetWeather(0);
  EXPECT_EQ(0u, Sent());
  blocking_ = maco::kWeatherBlockingValue;
  // A blocked call leaves the record idle, so the same adcode can be tried again once blocking
  // ends.
  weather_->GetWeather(5);
  EXPECT_EQ(0u, Sent());
  blocking_ = 0;
  links_.weather.failSend = true;
  weather_->GetWeather(5);
  EXPECT_EQ(1u, Sent());
  // Key 0 puts the record back to idle with nothing pending; left in the requesting state, adcode
  // 5 would be refused on later calls.
  EXPECT_EQ(maco::kWeatherStateIdle, State(5));
  EXPECT_EQ(0u, weather_->PendingCount());
  weather_->SetHost("");
  weather_->GetWeather(6);
  EXPECT_EQ(1u, Sent());
}

TEST_F(WeatherServiceTest, RecordNotAskedForDuring61AgeingsIsDroppedAndAskedAnew) {
  weather_->GetWeather(42);
  Answer(1, veld::mapdata::kNetworkStatusSuccess, WeatherEncodeResponse({WeatherMakeRecord(42, 3, 0, 0)}));
  // 60 ageings bring the age to 60, one below the limit of 61, so the record stays. GetWeather
  // then starts the count over, and only the 61st ageing after it drops the record.
  for (int i = 0; i < maco::kWeatherMaxAge - 1; ++i) weather_->AgeCache();
  EXPECT_EQ(3, weather_->GetWeather(42));  // age back to 0, no request
  EXPECT_EQ(1u, Sent());
  for (int i = 0; i < maco::kWeatherMaxAge - 1; ++i) weather_->AgeCache();
  maco::WeatherInfo info(0);
  EXPECT_TRUE(weather_->CachedInfo(42, &info));
  weather_->AgeCache();
  EXPECT_FALSE(weather_->CachedInfo(42, &info));
  EXPECT_EQ(0, weather_->GetWeather(42));
  EXPECT_EQ(2u, Sent());
}

TEST_F(WeatherServiceTest, AdcodeOfAWorldPositionIsAskedInMicrodegreesAtLevel3) {
  adcodes_.byDegree[116] = 110000;
  // Longitude 116.4 at level 20: x = (lon + 180) / 360 * 256 * 2^20.
  const double x = (116.4 + 180.0) / 360.0 * 256.0 * 1048576.0;
  // x is about 221011858.8 and is cut to a whole pixel. A pixel is about 0.0000013 degrees wide at
  // this level, so the longitude stays close to 116.4 and falls into degree 116.
  EXPECT_EQ(110000, weather_->AdcodeAtWorld(x, 100000000.0));
  EXPECT_EQ(0, weather_->AdcodeAtLonLat(10.0, 10.0));
  EXPECT_EQ((std::vector<int32_t>{3, 3}), adcodes_.levels);
}

// The play decision over the requester, with an injected clock.
class WeatherPlayTest : public WeatherServiceTest {
 protected:
  // now_ is declared before play_ and read through the lambda, so changing it moves the clock.
  // weather_ belongs to the base class and outlives play_.
  WeatherPlayTest() : play_(weather_.get(), [this] { return now_; }) {
    adcodes_.byDegree[116] = 110000;
    adcodes_.byDegree[121] = 310000;
  }
  static vitrel::Vector3d At(double longitude) {
    // Turns the longitude into a level-20 pixel, the inverse of the requester's conversion, so
    // At(116.5) leads to adcode 110000. y is a fixed row because the fake adcodes ignore latitude.
    return vitrel::Vector3d((longitude + 180.0) / 360.0 * 256.0 * 1048576.0, 100000000.0, 0.0);
  }
  int64_t now_ = 1000000;
  maco::WeatherPlayInterfaceImpl play_;
};

TEST_F(WeatherPlayTest, NewAreaStopsAtOnceThenPlaysItsTypeAfterSettling) {
  // No table entry in this test gives 9, so a type still at 9 shows that the call wrote nothing.
  maco::WeatherType type = 9;
  // No table: nothing to decide.
  EXPECT_FALSE(play_.CheckNeedPlayByWorld(type, At(116.5), 0));
  EXPECT_EQ(9, type);
  play_.SetCodeToType(7, 2);
  play_.SetCodeToType(7, 4);  // overwrites

  // Entering an area: type 0 at once, nothing asked yet.
  EXPECT_TRUE(play_.CheckNeedPlayByWorld(type, At(116.5), 0));
  EXPECT_EQ(0, type);
  EXPECT_EQ(0u, Sent());
  // Exactly 1000 ms later still nothing is asked.
  now_ += maco::kWeatherSettleMs;
  EXPECT_FALSE(play_.CheckNeedPlayByWorld(type, At(116.5), 0));
  EXPECT_EQ(0u, Sent());
  now_ += 1;
  // At 1001 ms the weather is asked, but the answer is still outstanding, so there is nothing to
  // play.
  EXPECT_FALSE(play_.CheckNeedPlayByWorld(type, At(116.5), 0));
  ASSERT_EQ(1u, Sent());
  Answer(1, veld::mapdata::kNetworkStatusSuccess, WeatherEncodeResponse({WeatherMakeRecord(110000, 7, 0, 0)}));

  // A new type for (adcode, map time) plays once.
  type = 0;
  EXPECT_TRUE(play_.CheckNeedPlayByWorld(type, At(116.5), 0));
  EXPECT_EQ(4, type);
  EXPECT_FALSE(play_.CheckNeedPlayByWorld(type, At(116.5), 0));
  // The type is written even though the call returned false.
  EXPECT_EQ(4, type);
  // Another map time is a new entry.
  EXPECT_TRUE(play_.CheckNeedPlayByWorld(type, At(116.5), 1));

  // Moving to another area stops the effect at once.
  type = 4;
  EXPECT_TRUE(play_.CheckNeedPlayByWorld(type, At(121.5), 1));
  EXPECT_EQ(0, type);
  // The new area has not settled yet, so its weather is not asked and the count stays at 1.
  EXPECT_EQ(1u, Sent());
}

TEST_F(WeatherPlayTest, UnmappedCodeGivesTypeZeroWithoutPlaying) {
  play_.SetCodeToType(7, 4);
  maco::WeatherType type = 0;
  EXPECT_TRUE(play_.CheckNeedPlayByWorld(type, At(116.5), 0));
  now_ += maco::kWeatherSettleMs + 1;
  play_.CheckNeedPlayByWorld(type, At(116.5), 0);
  Answer(1, veld::mapdata::kNetworkStatusSuccess, WeatherEncodeResponse({WeatherMakeRecord(110000, 8, 0, 0)}));
  type = 5;
  // The table maps only code 7, so code 8 replaces the 5 in type with 0 while the call returns
  // false.
  EXPECT_FALSE(play_.CheckNeedPlayByWorld(type, At(116.5), 0));
  EXPECT_EQ(0, type);
  play_.ClearCodeToType();
  type = 5;
  // With the table empty even a move to a new area changes nothing; with an entry in it, such a
  // move returns true and sets type 0.
  EXPECT_FALSE(play_.CheckNeedPlayByWorld(type, At(121.5), 0));
  EXPECT_EQ(5, type);
}

}  // namespace
