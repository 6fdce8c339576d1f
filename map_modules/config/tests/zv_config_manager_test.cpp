/*
 * Checks how the configuration manager turns a JSON profile, plain or gzip-compressed, into tables
 * and how those tables are read back. Most tests load one shared profile into the manager's
 * current set and compare single lookups with the records written there. Loading, emptying and
 * item lookups act on whichever set is current, so tests that use several sets select one before
 * each step. The last two tests bring profiles in by name through a style service, whose host is
 * replaced by a store that serves them from memory and records what was asked for.
 */
#include "map_modules/config/zv_config_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "map_modules/base_api/device_attr.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "render/base/state_machine.h"
#include "render/pipeline/base_view.h"

namespace {

using veld::maptest::MapLogCapture;

// A profile with every read path: camera states, content and option masks,
// platform and debug items, DPI tables, DEM, device, URL and sky records.
const char kCfgTestProfile[] = R"({
  "CONFIG_TYPE_STATE_LANDSCAPE": [
    {"SenceLandscape": 1, "SenceLevel": 12, "MaxPitchAngle": 60, "FovAngle": 45, "HorizonFar": 30},
    {"SenceLandscape": 1, "SenceLevel": 13, "MaxPitchAngle": 120, "FovAngle": 50, "HorizonFar": 31}],
  "CONFIG_TYPE_STATE_LANDSCAPE_NAVI": [
    {"SenceLandscape": 1, "SenceLevel": 12, "MaxPitchAngle": 70, "FovAngle": 46, "HorizonFar": 32}],
  "CONFIG_TYPE_STATE_VERTICAL": [
    {"SenceLandscape": 0, "SenceLevel": 12, "MaxPitchAngle": 0.2, "FovAngle": 40, "HorizonFar": 20}],
  "CONFIG_TYPE_CONTENT": [
    {"order": 3, "value": 1, "name": "roads", "priority": 2},
    {"order": 5, "value": 0, "name": "off", "priority": 2},
    {"order": 32, "value": 1, "name": "beyond", "priority": 2},
    {"ORDER": 1, "Value": 1, "NAME": "casing", "Priority": 1}],
  "CONFIG_TYPE_OPTION": [{"order": 2, "value": 1, "name": "opt", "priority": 0}],
  "CONFIG_TYPE_PLATFORM": [
    {"order": 7, "value": 5, "name": "first"},
    {"order": 7, "value": 9, "name": "second"},
    {"order": 17, "value": 4, "name": "last"},
    {"order": 0, "value": -3, "name": "negative"},
    {"order": 2, "value": 1}],
  "CONFIG_TYPE_DEBUG": [{"order": 1, "value": 1, "name": "debug"}],
  "CONFIG_TYPE_DPI": [{"order": 5, "value": 1.5, "name": "l5"}, {"order": 6, "value": 2.25, "name": "l6"}],
  "CONFIG_TYPE_DPI_VERTICAL": [{"order": 6, "value": 3.5, "name": "v6"}],
  "CONFIG_TYPE_DEM": [{"Level": 10, "BaseNormalScale": 0.5, "NormalScale": 2, "ElevationScale": 3,
                       "LatitudeHideNormalLow": 50, "LatitudeHideNormalHigh": 65},
                      {"Level": 11, "BaseNormalScale": 0.5}],
  "CONFIG_TYPE_DEVICEATTR": [{"deviceId": 3, "Antialias": 0, "samples": 8}],
  "CONFIG_TYPE_URLADDRESS": [{"type": 2, "name": "rtt", "url": "http://a.example/rtt", "mode": 3}],
  "CONFIG_TYPE_SHOWSKY_LANDSCAPE": [{"minShowSkyPitch": 30, "maxShowSkyPitch": 70,
                                     "maxShowSkyPercent": 0.5, "minShowSkyLevel": 12}],
  "config_type_grid": [{"order": 1, "value": 77, "name": "lower-case key"}],
  "SOMETHING_ELSE": [{"order": 1, "value": 1, "name": "x"}]
})";

// Compresses the text in a single deflate call. The zlib convention for windowBits picks the
// wrapper: 15 writes a zlib stream, 15 + 16 a gzip one. The checks are EXPECTs because a gtest
// ASSERT cannot be used in a function that returns a value.
std::string CfgTestGzip(const std::string& text, int windowBits) {
  z_stream stream;
  memset(&stream, 0, sizeof stream);
  EXPECT_EQ(Z_OK, deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY));
  // The bound is asked for after deflateInit2, so it takes the chosen wrapper into account.
  // Z_FINISH can only reach Z_STREAM_END in one call if the whole output fits; the unused tail is
  // cut off afterwards by total_out.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(Z_STREAM_END, deflate(&stream, Z_FINISH));
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The length is passed along explicitly because compressed data may contain zero bytes.
void CfgTestLoad(CZvConfigManager* manager, const std::string& data) {
  manager->SetDataWithBuffer(data.data(), static_cast<int32_t>(data.size()));
}

// Every value a reader can observe, for comparing two loads.
std::vector<float> CfgTestSnapshot(CZvConfigManager* manager) {
  std::vector<float> values;
  for (int32_t slot = 0; slot < kConfigSlotCount; ++slot) {
    // Index 32 is one past the 32 content entries, so the comparison also covers what a reader
    // gets for an index beyond that table.
    for (int32_t index = 0; index < 33; ++index) values.push_back(static_cast<float>(manager->GetItemInt(slot, index)));
  }
  values.push_back(static_cast<float>(manager->GetContentMask(manager->GetCurrentSet())));
  values.push_back(static_cast<float>(manager->GetOptionMask()));
  for (int32_t level = 0; level <= 20; ++level) {
    CfgCameraParam camera;
    for (int32_t slot : {0, 1, 2, 3}) {
      // A lookup that misses leaves the output as it was. Without this reset, a slot with no
      // record for the level would repeat the values of the slot before it, and the snapshot would
      // no longer describe the slot itself.
      camera = CfgCameraParam();
      values.push_back(manager->GetConfigCameraParam(slot, level, &camera) ? 1.0f : 0.0f);
      values.insert(values.end(), {camera.maxPitchAngle, camera.fovAngle, camera.horizonFar});
    }
    CfgDemParam dem;
    values.push_back(manager->GetDemParam(level, &dem) ? 1.0f : 0.0f);
    values.insert(values.end(), {dem.baseNormalScale, dem.normalScale, dem.elevationScale, dem.latitudeHideNormalLow,
                                 dem.latitudeHideNormalHigh});
    // Levels without a DPI record are worth comparing too, since they answer with the fallback
    // scale instead of failing.
    values.push_back(manager->GetScaleByLevel(level, kConfigDpi));
  }
  return values;
}

// The plain load supplies the expected snapshot. The gzip pass must reproduce it in full, while
// the zlib pass must be refused although it carries the same text.
TEST(ZvConfigManagerTest, CompressedAndPlainDocumentsReadTheSame) {
  MapLogCapture log;
  CZvConfigManager plain;
  CfgTestLoad(&plain, kCfgTestProfile);
  ASSERT_TRUE(plain.IsLoaded());
  const std::vector<float> expected = CfgTestSnapshot(&plain);

  for (int windowBits : {15 + 16 /* gzip */, 15 /* zlib */}) {
    SCOPED_TRACE(windowBits);
    const std::string packed = CfgTestGzip(kCfgTestProfile, windowBits);
    CZvConfigManager manager;
    if (windowBits == 15) {
      // Only the gzip magic selects inflation: a zlib stream is not JSON.
      CfgTestLoad(&manager, packed);
      EXPECT_FALSE(manager.IsLoaded());
      EXPECT_TRUE(log.Contains("data is not type of json error!"));
      continue;
    }
    CfgTestLoad(&manager, packed);
    EXPECT_TRUE(manager.IsLoaded());
    // This compares the floats exactly, without tolerance, which is right here because both
    // managers parse the same text.
    EXPECT_EQ(expected, CfgTestSnapshot(&manager));
  }
}

// One load of the shared profile serves all the reads below, and each expected number can be found
// in a record of that profile.
TEST(ZvConfigManagerTest, ReadsFollowTheTableRules) {
  MapLogCapture log;
  CZvConfigManager manager;
  CfgTestLoad(&manager, kCfgTestProfile);

  // Platform: the later of two records with one order wins; the index is
  // clamped into the 18 entries; an incomplete record is dropped.
  EXPECT_EQ(9, manager.GetItemInt(kConfigPlatform, 7));
  // Index 40 is clamped to 17, whose record holds 4, and index -5 is clamped to 0, whose record
  // holds -3.
  EXPECT_EQ(4, manager.GetItemInt(kConfigPlatform, 40));
  EXPECT_EQ(-3, manager.GetItemInt(kConfigPlatform, -5));
  // The entry holds -3 and still reads as false, so the boolean read is not a plain non-zero test.
  EXPECT_FALSE(manager.GetItemBool(kConfigPlatform, 0));
  // This record has an order and a value but no name. The entry therefore stays 0, and the message
  // names the field that was not found.
  EXPECT_EQ(0, manager.GetItemInt(kConfigPlatform, 2));
  EXPECT_EQ(1, log.Count("[***error***] pName=name"));
  EXPECT_TRUE(manager.GetItemBool(kConfigDebug, 1));
  // An unusable slot number answers 0, just like an empty entry, so a caller cannot tell the two
  // apart from the result.
  EXPECT_EQ(0, manager.GetItemInt(5, 0));
  EXPECT_EQ(0, manager.GetItemInt(21, 0));
  EXPECT_EQ(0, manager.GetItemInt(-1, 0));
  // Top-level keys match exactly: the lower-case grid key is skipped.
  EXPECT_EQ(0, manager.GetItemInt(kConfigGrid, 1));

  // Content: order 3 gives bit 2, "ORDER" is read case-insensitively (bit
  // 0), value 0 adds nothing and order 32 falls outside the 32 entries.
  EXPECT_EQ(0x5u, manager.GetContentMask(0));
  // The argument is a set number, not a slot. Nothing was loaded into set 1, and an unusual number
  // such as 7 answers 0 as well.
  EXPECT_EQ(0u, manager.GetContentMask(1));
  EXPECT_EQ(0u, manager.GetContentMask(7));
  // Order n sets bit n - 1 here too: the single option record has order 2, which gives 0x2.
  EXPECT_EQ(0x2u, manager.GetOptionMask());

  // Camera states: the pitch is kept within 1..85.
  CfgCameraParam camera;
  // The level 13 record asks for a pitch of 120 and is held at 85; the portrait record below asks
  // for 0.2 and is raised to 1.
  ASSERT_TRUE(manager.GetConfigCameraParam(kConfigStateLandscape, 13, &camera));
  EXPECT_FLOAT_EQ(85.0f, camera.maxPitchAngle);
  ASSERT_TRUE(manager.GetConfigCameraParam(kConfigStateVertical, 12, &camera));
  EXPECT_FLOAT_EQ(1.0f, camera.maxPitchAngle);
  // The limits apply to the pitch alone: the field of view and the horizon come back as written.
  EXPECT_FLOAT_EQ(40.0f, camera.fovAngle);
  EXPECT_FLOAT_EQ(20.0f, camera.horizonFar);

  // A missing level reports and leaves the output alone.
  camera = CfgCameraParam{1.0f, 2.0f, 3.0f};
  EXPECT_FALSE(manager.GetConfigCameraParam(kConfigStateLandscape, 4, &camera));
  // 2.0 was put in by hand just above, so a lookup that cleared or filled the output would show.
  EXPECT_FLOAT_EQ(2.0f, camera.fovAngle);
  EXPECT_TRUE(log.Contains("config=CONFIG_TYPE_STATE_LANDSCAPE level=4 not exist!"));

  // DEM: the incomplete record of level 11 is dropped with its message.
  CfgDemParam dem;
  ASSERT_TRUE(manager.GetDemParam(10, &dem));
  EXPECT_FLOAT_EQ(0.5f, dem.baseNormalScale);
  EXPECT_FLOAT_EQ(65.0f, dem.latitudeHideNormalHigh);
  EXPECT_FALSE(manager.GetDemParam(11, &dem));
  EXPECT_TRUE(log.Contains("[mapprofile] dem get false"));

  // Stored-only slots.
  const auto* device = static_cast<const CCfgDeviceAttrParam*>(manager.PeekItem(kConfigDeviceAttr, 3));
  // PeekItem hands out a pointer without a record type, so the cast has to match the slot. The
  // index is the record's own key: deviceId 3 here and type 2 for the URL. The sky record has no
  // such key and sits at index 0.
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(8, device->samples);
  const auto* url = static_cast<const CCfgUrlAddressParam*>(manager.PeekItem(kConfigUrlAddress, 2));
  ASSERT_NE(nullptr, url);
  EXPECT_STREQ("http://a.example/rtt", url->url);
  EXPECT_EQ(3, url->mode);
  const auto* sky = static_cast<const CCfgShowSkyParam*>(manager.PeekItem(kConfigShowSkyLandscape, 0));
  ASSERT_NE(nullptr, sky);
  EXPECT_FLOAT_EQ(12.0f, sky->minShowSkyLevel);

  // A float item answers its bit pattern.
  const int32_t bits = manager.GetItemInt(kConfigDpi, 5);
  // The bits are copied rather than read through a cast pointer, which would break the aliasing
  // rules. For 1.5 the integer is 0x3FC00000.
  float value = 0.0f;
  memcpy(&value, &bits, sizeof value);
  EXPECT_FLOAT_EQ(1.5f, value);
}

// The same document goes into sets 0 and 2, so any difference between the two answers comes from
// the set number and not from the data.
TEST(ZvConfigManagerTest, NavigationTablesBelongToTheMapProfileOnly) {
  MapLogCapture log;
  CZvConfigManager manager;
  CfgTestLoad(&manager, kCfgTestProfile);
  // A load fills the current set, so the set has to be selected first.
  manager.SetCurrentSet(2);
  CfgTestLoad(&manager, kCfgTestProfile);

  for (int32_t set : {0, 2}) {
    manager.SetCurrentSet(set);
    CfgCameraParam camera;
    // The second flag asks for the navigation table. Set 0 answers 70 from it, while set 2 ignores
    // the flag and answers 60 from the ordinary landscape table.
    ASSERT_TRUE(manager.GetStateCameraParam(true, true, 12, &camera));
    EXPECT_FLOAT_EQ(set == 0 ? 70.0f : 60.0f, camera.maxPitchAngle) << "set " << set;
  }
  // Set 2 is current at this point. An unusable number selects set 0 instead of leaving the
  // selection where it was.
  manager.SetCurrentSet(9);
  EXPECT_EQ(0, manager.GetCurrentSet());
  // Sets are independent: emptying set 0 leaves set 2.
  manager.ResetCurrentSet();
  EXPECT_EQ(0, manager.GetItemInt(kConfigPlatform, 7));
  manager.SetCurrentSet(2);
  EXPECT_EQ(9, manager.GetItemInt(kConfigPlatform, 7));
}

// The profile has portrait scales for level 6 only and landscape scales for levels 5 and 6, so
// levels 6, 5 and 7 stop at the first, second and third step of the fallback.
TEST(ZvConfigManagerTest, ScaleByLevelFallsBackFromPortraitToLandscapeToTheCoreTable) {
  MapLogCapture log;
  CZvConfigManager manager;
  CfgTestLoad(&manager, kCfgTestProfile);

  EXPECT_FLOAT_EQ(3.5f, manager.GetScaleByLevel(6, kConfigDpiVertical));
  // The message marks a fall from portrait to landscape. The count adds up over the test, so it is
  // 0 after the direct hit and 1 after level 5.
  EXPECT_EQ(0, log.Count("verticalDpi is NULL"));
  EXPECT_FLOAT_EQ(1.5f, manager.GetScaleByLevel(5, kConfigDpiVertical));
  EXPECT_EQ(1, log.Count("verticalDpi is NULL"));
  // Neither table has level 7: the map-core scale of the level.
  EXPECT_FLOAT_EQ(70000.0f, manager.GetScaleByLevel(7, kConfigDpiVertical));
  // The test table is empty: type 10 reads the landscape table.
  EXPECT_FLOAT_EQ(2.25f, manager.GetScaleByLevel(6, kConfigDpiTest));
  // The level is clamped for the table but not for the core scale.
  EXPECT_FLOAT_EQ(7.0f, manager.GetScaleByLevel(-2, kConfigDpi + 100));
  EXPECT_FLOAT_EQ(1.0f, manager.GetScaleByLevel(22, kConfigDpi + 100));
}

// Each input must leave the manager unloaded and its entries at 0, whether it fails while being
// inflated or while being parsed.
TEST(ZvConfigManagerTest, DamagedInputAddsNothing) {
  struct Case {
    const char* name;
    std::string data;
  };
  const std::string packed = CfgTestGzip(kCfgTestProfile, 15 + 16);
  // A gzip stream that inflates to 20 MiB of spaces: above the cap.
  const std::string bomb = CfgTestGzip(std::string(20u * 1024u * 1024u, ' ') + "{}", 15 + 16);
  // The strings with gzip bytes are built with an explicit length, because the corrupt one has a
  // zero as its fourth byte and would otherwise end there. The oversized input would be valid JSON
  // once inflated, spaces followed by an empty object, so only the size limit can turn it down.
  const std::vector<Case> cases = {
      {"not json", "{\"CONFIG_TYPE_PLATFORM\": [ {"},
      {"truncated gzip", packed.substr(0, packed.size() / 2)},
      {"gzip magic only", std::string("\x1f\x8b", 2)},
      {"corrupt gzip", std::string("\x1f\x8b\x08\x00garbage-garbage-garbage", 26)},
      {"inflates above the cap", bomb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own capture and manager, so neither messages nor tables of an earlier
    // case can affect its result.
    MapLogCapture log;
    CZvConfigManager manager;
    CfgTestLoad(&manager, c.data);
    EXPECT_FALSE(manager.IsLoaded());
    EXPECT_EQ(0, manager.GetItemInt(kConfigPlatform, 7));
    // The sum must be exactly one: a failed inflation ends the load and is not followed by a JSON
    // error for the same input.
    EXPECT_EQ(1, log.Count("data Orvobase_Gzdecompress error!") + log.Count("data is not type of json error!"));
  }
  MapLogCapture log;
  CZvConfigManager manager;
  // Either a null pointer or a zero length is enough for a refusal. The second call passes
  // readable JSON, so its length alone is the reason.
  manager.SetDataWithBuffer(nullptr, 10);
  manager.SetDataWithBuffer("{}", 0);
  EXPECT_EQ(2, log.Count("SetDataWithBuffer databuffer="));
  EXPECT_FALSE(manager.IsLoaded());
}

// Profile entries come from a message instead of a document and take precedence over the state
// tables loaded before.
TEST(ZvConfigManagerTest, ProfileStatesKeepPortraitAndLandscapeApart) {
  MapLogCapture log;
  CZvConfigManager manager;
  CfgTestLoad(&manager, kCfgTestProfile);

  veld::MsgDataCustomMapProfile message;
  message.kind = 0;
  // This is a reference into the message, so changes made through it, including the later one to
  // entry 0, are changes to what the manager is given.
  std::vector<veld::MapProfileEntry>& entries = message.entries;
  // The stray levels below are chosen for an index of landscape * 21 + level: portrait 24 equals
  // 21 + 3, and landscape -18 gives 21 - 18 = 3. They follow the two good entries, so accepting
  // one would overwrite 33 or 44 and fail the reads.
  entries.resize(5);
  entries[0].landscape = 1;
  entries[0].level = 3;
  entries[0].maxPitch = 33.0f;
  entries[1].landscape = 0;
  entries[1].level = 3;
  entries[1].maxPitch = 44.0f;
  // A portrait level 24 would land on landscape level 3.
  entries[2].landscape = 0;
  entries[2].level = 24;
  entries[2].maxPitch = 99.0f;
  // A landscape level -18 would land on portrait level 3.
  entries[3].landscape = 1;
  entries[3].level = -18;
  entries[3].maxPitch = 98.0f;
  entries[4].landscape = 0;
  // For portrait the index would be -1, which lies before the start of the table.
  entries[4].level = -1;
  entries[4].maxPitch = 97.0f;
  manager.SetProfileStates(&message);

  CfgCameraParam camera;
  ASSERT_TRUE(manager.GetProfileCameraParam(true, false, 3, &camera));
  EXPECT_FLOAT_EQ(33.0f, camera.maxPitchAngle);
  ASSERT_TRUE(manager.GetProfileCameraParam(false, false, 3, &camera));
  EXPECT_FLOAT_EQ(44.0f, camera.maxPitchAngle);
  // A level without a profile entry falls back to the state tables.
  ASSERT_TRUE(manager.GetProfileCameraParam(true, false, 12, &camera));
  EXPECT_FLOAT_EQ(60.0f, camera.maxPitchAngle);
  // Portrait level 4 has neither a profile entry nor a state record, so there is nothing left to
  // fall back to.
  EXPECT_FALSE(manager.GetProfileCameraParam(false, false, 4, &camera));

  // Other kinds and empty messages change nothing.
  entries[0].maxPitch = 11.0f;
  message.kind = 1;
  manager.SetProfileStates(&message);
  message.kind = 0;
  // With the kind back at 0, only the empty list can be the reason that this message changes
  // nothing.
  message.entries.clear();
  manager.SetProfileStates(&message);
  manager.SetProfileStates(nullptr);
  ASSERT_TRUE(manager.GetProfileCameraParam(true, false, 3, &camera));
  EXPECT_FLOAT_EQ(33.0f, camera.maxPitchAngle);
}

// Serves profile data by name, counting the requests.
// The host of a style service whose built-in files are the store's
// profiles (served compressed, as the host stores them) and its style icon
// list names them and "missing_25".
struct CfgTestProfileStore : style_service::IStyleServiceHost {
  // Pairs of resource name and uncompressed text. If a name appears twice, the later pair is
  // served, because the search does not stop at the first match.
  std::vector<std::pair<std::string, std::string>> data;
  // Requested names in order of arrival, without the icon list itself.
  std::vector<std::string> asked;

  // Loads the style icon list into `style`.
  void Attach(COrvoSrvStyleBase* style) { ASSERT_GT(style->GetStyleIconsList(), 0); }

  // The same number that the tests pass to the style service as its engine id.
  int32_t GetEngineId() const override { return 7; }
  bool GetBoolParam(int32_t) const override { return false; }
  void SetBoolParam(int32_t, bool) override {}
  int32_t GetIntParam(int32_t) const override { return 0; }
  void PostStyleData(style_service::StyleDataRecord) override {}
  void PostStyleBuffer(std::vector<uint8_t>, int32_t, const std::string&) override {}
  bool GetLastModeState(style_service::MapModeState*) override { return false; }
  void SetLastModeState(const style_service::MapModeState&) override {}
  void PostNightTime(bool) override {}
  void PostStaticMode(bool, bool) override {}
  void PostTmcChanged() override {}
  bool GetRenderEffectLight(bool*) const override { return false; }
  void SetLightFlag(bool) override {}
  void SetTmcResourceName(const std::string&) override {}
  uint64_t GetStyleVersion(int32_t) const override { return 0; }
  void SetStyleVersion(int32_t, uint64_t) override {}
  std::string GetCurrentThemeId() const override { return "f_standard"; }
  void SetRuntimeThemeId(const std::string&) override {}
  // Answers the icon list or a stored profile. On success the caller receives a malloc'ed buffer
  // that the store neither keeps nor frees; on an unknown name it returns false and leaves both
  // outputs untouched.
  bool RequireMapResource(const style_service::HostResourceRequest& request, uint8_t** out, int32_t* length) override {
    std::string bytes;
    if (request.name == "styleiconslist.data") {
      // The first line is the number of names, one more than the stored profiles because of
      // "missing_25". With two profiles the list starts with 3 and has three names, each ended by
      // CR LF. The extra name is listed but has no data, so asking for it fails in the store.
      bytes = std::to_string(data.size() + 1) + "\r\n";
      for (const auto& entry : data) bytes += entry.first + "\r\n";
      bytes += "missing_25\r\n";
    } else {
      // Recorded before the search, so that requests that fail are visible to the tests as well.
      asked.push_back(request.name);
      const std::string* text = nullptr;
      for (const auto& entry : data) {
        if (entry.first == request.name) text = &entry.second;
      }
      if (text == nullptr) return false;
      // compress takes the buffer's capacity in this variable and replaces it with the size
      // actually written, which is why the string is shortened afterwards.
      uLongf packedLength = compressBound(text->size());
      bytes.assign(packedLength, '\0');
      compress(reinterpret_cast<Bytef*>(&bytes[0]), &packedLength, reinterpret_cast<const Bytef*>(text->data()),
               text->size());
      bytes.resize(packedLength);
    }
    *out = static_cast<uint8_t*>(malloc(bytes.size()));
    memcpy(*out, bytes.data(), bytes.size());
    *length = static_cast<int32_t>(bytes.size());
    return true;
  }
};

// The manager starts with the shared profile, so each call shows whether the old tables were kept
// or removed.
TEST(ZvConfigManagerTest, StyleServiceReplacesTheCurrentSet) {
  MapLogCapture log;
  CfgTestProfileStore store;
  store.data = {{"mapprofile_1_25", R"({"CONFIG_TYPE_DEBUG": [{"order": 3, "value": 6, "name": "d"}]})"},
                {"broken_25", "not json"}};
  COrvoSrvStyleBase style(&store, 7);
  store.Attach(&style);
  CZvConfigManager manager;
  CfgTestLoad(&manager, kCfgTestProfile);

  EXPECT_FALSE(style.SetGlobalConfigTable(nullptr, "mapprofile_1_25"));
  EXPECT_FALSE(style.SetGlobalConfigTable(&manager, nullptr));
  EXPECT_FALSE(style.SetGlobalConfigTable(&manager, "missing_25"));
  EXPECT_TRUE(log.Contains("load mapprofile fail missing_25: nDataSize 0"));
  EXPECT_EQ(9, manager.GetItemInt(kConfigPlatform, 7));  // unchanged by a failed load

  ASSERT_TRUE(style.SetGlobalConfigTable(&manager, "mapprofile_1_25"));
  // The new profile has only a debug table. The platform entry reading 0 shows that the old set
  // was emptied first and not merged with the new data.
  EXPECT_EQ(0, manager.GetItemInt(kConfigPlatform, 7));
  EXPECT_EQ(6, manager.GetItemInt(kConfigDebug, 3));
  // Damaged data still empties the set.
  ASSERT_TRUE(style.SetGlobalConfigTable(&manager, "broken_25"));
  EXPECT_EQ(0, manager.GetItemInt(kConfigDebug, 3));
}

// A real view on a base view: only its style-service link is read.
class ZvConfigManagerViewTest : public veld::maptest::PlainMapViewTest {
 protected:
  void SetUp() override { ASSERT_TRUE(MakeView(3)); }
  void TearDown() override { ReleaseView(); }
};

// Goes from the refused calls through a type that loads nothing to a load by the default name, and
// ends with a load that fails for both names.
TEST_F(ZvConfigManagerViewTest, DeviceRatingProfileSwitchesToSetThree) {
  MapLogCapture log;
  CfgTestProfileStore store;
  store.data = {{"grade_low_25", R"({"CONFIG_TYPE_PLATFORM": [{"order": 1, "value": 42, "name": "p"}]})"}};
  COrvoSrvStyleBase style(&store, 7);
  store.Attach(&style);
  CZvConfigManager manager;
  // Starting from set 1 makes both outcomes distinguishable: a move to set 3 and a return to the
  // previous set, which is not the default 0.
  manager.SetCurrentSet(1);
  veld::MsgDeviceRatingProfileParam param;
  param.type = 3;
  param.profileName = "missing";
  param.defaultProfileName = "grade_low";

  EXPECT_FALSE(manager.UpdateDeviceRatingProfile(nullptr, &param));
  EXPECT_FALSE(manager.UpdateDeviceRatingProfile(&view_->parts().config, nullptr));
  EXPECT_EQ(2, log.Count("update Profile faild."));
  // Both arguments are valid now, but the view has no style service yet, so the call fails before
  // anything is requested from the store.
  EXPECT_FALSE(manager.UpdateDeviceRatingProfile(&view_->parts().config, &param));
  EXPECT_TRUE(log.Contains("get CMapStyle from view failed."));
  EXPECT_TRUE(store.asked.empty());

  // The view is given the address of a local object. The link is cleared at the end of the test
  // because TearDown releases the view only after the local style service has been destroyed.
  view_->parts().styling.setStyleService(&style);
  // Other types succeed without loading anything.
  param.type = 2;
  EXPECT_TRUE(manager.UpdateDeviceRatingProfile(&view_->parts().config, &param));
  EXPECT_TRUE(store.asked.empty());
  EXPECT_EQ(1, manager.GetCurrentSet());

  // The profile name is tried first, then the default, each "%s_25".
  param.type = 3;
  // One name that loads is enough for success, even though the failure of the first name is
  // logged.
  EXPECT_TRUE(manager.UpdateDeviceRatingProfile(&view_->parts().config, &param));
  EXPECT_EQ((std::vector<std::string>{"missing_25", "grade_low_25"}), store.asked);
  EXPECT_TRUE(log.Contains("update profile failed. type:3, profile:missing"));
  EXPECT_EQ(3, manager.GetCurrentSet());
  EXPECT_EQ(42, manager.GetItemInt(kConfigPlatform, 1));

  // Neither name loads: the previous set comes back.
  manager.SetCurrentSet(1);
  param.defaultProfileName = "also_missing";
  EXPECT_FALSE(manager.UpdateDeviceRatingProfile(&view_->parts().config, &param));
  EXPECT_EQ(1, manager.GetCurrentSet());
  view_->parts().styling.setStyleService(nullptr);
}

}  // namespace
