/*
 * Runs a state controler frame by frame against a test host and checks the post-processing
 * settings it derives. Load decodes a handmade profile, gives its containers to the host and
 * raises the load count; Update then computes one frame. Results are read in two places: the
 * settings record kept in the state machine, through Stored, and the values that arrived at the
 * host's pipeline. The frames in a test build on each other, so the order of state changes and
 * updates matters.
 */
#include <float.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/state/feature_profile.h"
#include "map_base/core/state/state_controler.h"
#include "map_base/core/state/tests/state_test_host.h"
#include "map_base/roads/road/road_layer_ids.h"
#include "render/base/state_ids.h"

namespace {

using state_test::TestHost;

// Protobuf wire writing for the profile buffers.
class Wire {
 public:
  // The wire type of a plain number is 0, so the key is just the shifted tag.
  Wire& Varint(uint32_t tag, uint64_t value) {
    Raw(uint64_t{tag} << 3);
    Raw(value);
    return *this;
  }
  // The bytes are copied in the host's order, which matches the wire format on little-endian
  // machines.
  Wire& Float(uint32_t tag, float value) {
    Raw((uint64_t{tag} << 3) | 5);
    char bytes[4];
    memcpy(bytes, &value, sizeof bytes);
    data_.append(bytes, sizeof bytes);
    return *this;
  }
  Wire& Message(uint32_t tag, const Wire& message) {
    Raw((uint64_t{tag} << 3) | 2);
    Raw(message.data_.size());
    data_ += message.data_;
    return *this;
  }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(data_.data()); }
  int32_t size() const { return static_cast<int32_t>(data_.size()); }

 private:
  // Seven bits per byte, lowest first, with the top bit marking that more follow. A value of 0
  // still gives one byte.
  void Raw(uint64_t v) {
    do {
      uint8_t b = v & 0x7F;
      v >>= 7;
      data_.push_back(static_cast<char>(v != 0 ? (b | 0x80) : b));
    } while (v != 0);
  }
  std::string data_;
};

Wire Levels(int32_t start, int32_t end) { return Wire().Varint(1, start).Varint(2, end); }

struct BloomRange {
  int32_t start;
  int32_t end;
  float intensity;
};

// A profile with one post-processing record for levels 3..20.
Wire PostProcessProfile(bool hdr, float exposure, const std::vector<BloomRange>& blooms, bool withSsao) {
  Wire post;
  // Tag 1 carries hdr and tag 5 the exposure; tags 2 to 4 are fixed at 0. Anything a test sees
  // switched on besides hdr therefore does not come from those fields.
  post.Varint(1, hdr ? 1 : 0).Varint(2, 0).Varint(3, 0).Varint(4, 0).Float(5, exposure);
  for (const BloomRange& b : blooms) {
    Wire entry;
    entry.Varint(1, 1).Varint(2, 0).Float(3, b.intensity).Float(4, 0.8f).Float(5, 0.25f).Float(7, 3.0f);
    entry.Message(8, Wire().Varint(1, 0xFFFFFFFFu));
    post.Message(6, Wire().Message(1, Levels(b.start, b.end)).Message(2, entry));
  }
  if (withSsao) {
    Wire ssao;
    ssao.Float(1, 0.1f).Float(2, 0.2f).Float(3, 0.3f).Varint(4, 2);
    post.Message(8, Wire().Message(1, Levels(3, 20)).Message(2, ssao));
  }
  Wire record;
  record.Message(1, post);
  Wire recordEntry;
  recordEntry.Message(1, Levels(3, 20)).Message(2, record);  // tag 2: the encoded record
  Wire list;
  list.Varint(1, 1).Message(2, recordEntry);
  Wire feature;
  // The feature has no mapping, just list 1 as the default, so the record is found whatever key
  // the controler asks for.
  feature.Varint(1, 1).Varint(3, 1).Message(4, list);
  Wire set;
  // The header is empty but has to be there, because a profile without one fails to decode.
  set.Message(1, Wire()).Message(2, feature);
  return set;
}

// Keeps the host, the profile owner and the controler together. The camera starts at zoom 11,
// inside the record's levels 3 to 20, so a loaded profile applies without further setup.
class PostProcessTest : public ::testing::Test {
 protected:
  PostProcessTest() {
    host_.camera.elevationDegrees = 30.0f;
    host_.camera.zoom = 11.0f;
    controler_ = std::make_unique<maco::StateControler>(&host_);
  }
  // The count is raised by hand because profiles_ was made without a framework and has no state
  // machine to count in. It goes up after the new containers are in place, so the next Update sees
  // both.
  void Load(const Wire& profile) {
    profiles_.SetDataWithBuffer(profile.bytes(), profile.size());
    host_.profiles = &profiles_.GetContainers();
    host_.states.SetInt(vitrel::kIntStateFeatureProfileLoads,
                        host_.states.GetInt(vitrel::kIntStateFeatureProfileLoads) + 1);
  }
  // The size is checked before the copy. If the stored value is missing or has another size, the
  // test is marked as failed and default settings are returned instead of reading out of bounds.
  maco::PostProcessSettings Stored() {
    maco::PostProcessSettings out;
    const vitrel::Value& v = host_.states.GetValue(vitrel::kValueStatePostProcessSettings);
    EXPECT_EQ(v.GetSize(), sizeof out);
    if (v.GetSize() == sizeof out) memcpy(&out, v.Data(), sizeof out);
    return out;
  }

  TestHost host_;
  maco::FeatureProfileControler profiles_{nullptr};
  // Declared last so that it is destroyed first, while the host it was given a pointer to still
  // exists.
  std::unique_ptr<maco::StateControler> controler_;
};

TEST_F(PostProcessTest, WithoutProfileTheDefaultsApply) {
  // 7 is a marker that the update would overwrite if it wrote a gain. Without a profile it must
  // still be there afterwards.
  host_.states.SetFloat(vitrel::kFloatStateExposureGain, 7.0f);
  controler_->Update();
  const maco::PostProcessSettings s = Stored();
  EXPECT_EQ(s.fxaa, 1);
  EXPECT_EQ(s.hdr, 0);
  EXPECT_FLOAT_EQ(s.m_intensityBloom, 5.0f);
  EXPECT_FLOAT_EQ(s.m_thresholdBloom, 1.0f);
  EXPECT_FLOAT_EQ(s.m_softKneeBloom, 0.5f);
  EXPECT_FLOAT_EQ(s.m_diffutionBloom, 1.0f);
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateExposureGain), 7.0f);  // not written

  // What the pipeline was given.
  EXPECT_TRUE(host_.pipeline.fxaa);
  EXPECT_FALSE(host_.pipeline.pick);
  EXPECT_EQ(host_.pipeline.pickDistance, FLT_MAX);
  EXPECT_FLOAT_EQ(host_.pipeline.bloom.intensity, 5.0f);
  EXPECT_FLOAT_EQ(host_.pipeline.bloom.further, 2.0f);
  EXPECT_EQ(host_.pipeline.modeValue, maco::kPipelineModeHigh);
  EXPECT_FALSE(host_.states.GetBool(vitrel::kBoolStateSsaoRunning));
}

// With hdr on, the gain is 2 to the power of the exposure: 1 gives 2 and -1 gives 0.5. With hdr
// off it is 1, where an exposure of 3 would otherwise give 8.
TEST_F(PostProcessTest, ExposureGain) {
  struct Case {
    bool hdr;
    float exposure;
    float gain;
  };
  for (const Case& c : {Case{true, 1.0f, 2.0f}, Case{true, -1.0f, 0.5f}, Case{false, 3.0f, 1.0f}}) {
    Load(PostProcessProfile(c.hdr, c.exposure, {}, false));
    controler_->Update();
    EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateExposureGain), c.gain) << c.hdr << " " << c.exposure;
    EXPECT_EQ(Stored().hdr, c.hdr ? 1 : 0);
    // The profile sets hdr alone, so pick follows hdr here. The pick distance is 340 with it and
    // FLT_MAX without.
    EXPECT_EQ(Stored().pick, c.hdr ? 1 : 0);
    EXPECT_EQ(host_.pipeline.pickDistance, c.hdr ? 340.0f : FLT_MAX);
  }
}

TEST_F(PostProcessTest, BloomRangesMustStartAboveZero) {
  // Levels 10..12 apply at 10 to 12; levels 0..13 never apply.
  Load(PostProcessProfile(false, 0.0f, {{10, 12, 3.0f}, {0, 13, 9.0f}}, false));
  struct Case {
    float zoom;
    float intensity;
  };
  // Zoom 12.9 still counts as level 12 and gets intensity 3, while 13.0 is past the range and gets
  // the default 5. Zooms 11 and 13 also lie within 0 to 13, yet 9 never shows up.
  for (const Case& c : {Case{11.0f, 3.0f}, Case{13.0f, 5.0f}, Case{9.0f, 5.0f}, Case{12.9f, 3.0f}}) {
    host_.camera.zoom = c.zoom;
    controler_->Update();
    EXPECT_FLOAT_EQ(Stored().m_intensityBloom, c.intensity) << c.zoom;
    EXPECT_FLOAT_EQ(host_.pipeline.bloom.intensity, c.intensity) << c.zoom;
    EXPECT_EQ(Stored().m_sceneBloom, c.intensity == 3.0f ? 1 : 0) << c.zoom;
  }
  // These read what the last case left behind, so that case has to stay inside the 10 to 12 range.
  // Both values differ from the defaults.
  EXPECT_FLOAT_EQ(host_.pipeline.bloom.threshold, 0.8f);
  EXPECT_FLOAT_EQ(host_.pipeline.bloom.diffusion, 3.0f);
}

// While the flag is set, a zoom change does not reach the stored settings. Once it is cleared, the
// next update catches up, although the camera has not moved again.
TEST_F(PostProcessTest, NoDispatchFreezesTheSettings) {
  Load(PostProcessProfile(false, 0.0f, {{10, 12, 3.0f}}, false));
  controler_->Update();
  ASSERT_FLOAT_EQ(Stored().m_intensityBloom, 3.0f);

  host_.states.SetBool(vitrel::kBoolStateNoDispatch, true);
  host_.camera.zoom = 15.0f;  // outside the bloom range
  controler_->Update();
  controler_->Update();
  EXPECT_FLOAT_EQ(Stored().m_intensityBloom, 3.0f);

  host_.states.SetBool(vitrel::kBoolStateNoDispatch, false);
  controler_->Update();
  EXPECT_FLOAT_EQ(Stored().m_intensityBloom, 5.0f);
}

// Needs an SSAO entry in the profile, the switch and the render effect value together. A high
// centre rate or a lower performance grade then stops it again.
TEST_F(PostProcessTest, SsaoRunsOnlyWhenEverythingAllows) {
  Load(PostProcessProfile(false, 0.0f, {}, true));
  host_.states.SetBool(vitrel::kBoolStateSsaoSwitch, true);
  host_.states.SetInt(maco::kIntStateRenderEffect, 0x10);
  controler_->Update();
  EXPECT_EQ(Stored().ssao, 1);
  EXPECT_EQ(host_.pipeline.ssaoCalls, 1);
  EXPECT_FLOAT_EQ(host_.pipeline.ssao.values[2], 0.3f);
  EXPECT_EQ(host_.pipeline.ssao.quality, 2);
  EXPECT_TRUE(host_.states.GetBool(vitrel::kBoolStateSsaoRunning));
  EXPECT_NE(host_.pipeline.requested & maco::kPipelineBitSsao, 0u);

  // A frame without rebuild applies the stored record again.
  controler_->Update();
  // The parameters are not sent a second time, yet the running flag has to stay set on frames that
  // reuse the stored record.
  EXPECT_EQ(host_.pipeline.ssaoCalls, 1);
  EXPECT_TRUE(host_.states.GetBool(vitrel::kBoolStateSsaoRunning));

  // Flying fast stops it; so does a middle-grade device (no entry applied).
  host_.states.SetFloat(vitrel::kFloatStateCenterRate, 0.999f);
  controler_->Update();
  EXPECT_FALSE(host_.states.GetBool(vitrel::kBoolStateSsaoRunning));
  EXPECT_EQ(host_.pipeline.requested & maco::kPipelineBitSsao, 0u);
  // The rate goes back to 0 first, so that the grade alone is what keeps SSAO off. Zoom 12 is
  // still inside the entry's levels 3 to 20 and cannot be the cause either.
  host_.states.SetFloat(vitrel::kFloatStateCenterRate, 0.0f);
  host_.states.SetInt(vitrel::kIntStatePerfGrade, 1);
  host_.camera.zoom = 12.0f;
  controler_->Update();
  EXPECT_EQ(Stored().ssao, 0);
  EXPECT_FALSE(host_.states.GetBool(vitrel::kBoolStateSsaoRunning));
  EXPECT_EQ(host_.pipeline.modeValue, maco::kPipelineModeMiddle);
}

TEST_F(PostProcessTest, RedrawWhenTheVisibleSettingsChange) {
  controler_->Update();
  // The first frame stores the defaults without asking for a redraw. One request follows when hdr
  // changes, and the unchanged frame after it adds none.
  EXPECT_TRUE(host_.redraws.empty());
  Load(PostProcessProfile(true, 0.0f, {}, false));
  controler_->Update();
  EXPECT_EQ(host_.redraws, std::vector<int32_t>{-1});
  controler_->Update();
  EXPECT_EQ(host_.redraws.size(), 1u);
}

TEST_F(PostProcessTest, DitherTexturesAreRequestedUntilOneIsPending) {
  // The defaults keep dithering off; force it on through the stored record.
  maco::PostProcessSettings on;
  on.m_ditheringEnable = 1;
  // Captures `on` by reference, so a later change to it is picked up by the next call.
  const auto store = [&]() {
    vitrel::Value value;
    value.SetBytes(&on, sizeof on, maco::kPostProcessSettingsValueKind);
    host_.states.SetValue(vitrel::kValueStatePostProcessSettings, value);
  };
  controler_->Update();          // the first frame rebuilds
  host_.textureStatus[110] = 1;  // still loading
  store();
  controler_->Update();
  EXPECT_TRUE(host_.pipeline.ditherEnable);
  EXPECT_TRUE(host_.pipeline.ditherTextures.empty());
  // Requests go in id order and stop at the first texture that is still loading. 110 is therefore
  // the last one asked for, and the pipeline gets none until the set is complete.
  EXPECT_EQ(host_.requestedTextures.back(), 110);

  host_.textureStatus.clear();
  host_.requestedTextures.clear();
  controler_->Update();
  // The ids run from 101 to 164, which makes 64 textures. With the loading mark gone, one frame
  // fetches them all, starting again from the first.
  EXPECT_EQ(host_.pipeline.ditherTextures.size(), 64u);
  EXPECT_EQ(host_.requestedTextures.front(), 101);
  EXPECT_EQ(host_.requestedTextures.back(), 164);

  // Held textures are not asked for again; turning dithering off drops them.
  host_.requestedTextures.clear();
  controler_->Update();
  EXPECT_TRUE(host_.requestedTextures.empty());
  on.m_ditheringEnable = 0;
  store();
  controler_->Update();
  EXPECT_TRUE(host_.pipeline.ditherTextures.empty());
}

// The flag goes up when a request meets pending grading and comes down after the request is
// withdrawn. By then the pipeline has been marked once, so the order of these frames matters.
TEST_F(PostProcessTest, ColorGradingHandshake) {
  controler_->Update();
  host_.pipeline.gradingPending = true;
  host_.states.SetBool(vitrel::kBoolStateColorGradingRequest, true);
  controler_->Update();
  EXPECT_TRUE(host_.states.GetBool(vitrel::kBoolStateColorGradingHandshake));
  host_.states.SetBool(vitrel::kBoolStateColorGradingRequest, false);
  controler_->Update();
  EXPECT_FALSE(host_.states.GetBool(vitrel::kBoolStateColorGradingHandshake));
  EXPECT_EQ(host_.pipeline.gradingMarks, 1);
}

}  // namespace
