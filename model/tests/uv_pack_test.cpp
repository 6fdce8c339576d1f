/*
 * Checks the two steps that turn a UV pack into a configuration: the archive is split by entry
 * name into JSON text, model bytes and textures, then the JSON is parsed into records. The steps
 * fail separately, so an archive without JSON still splits and only the second step refuses it.
 * Archives are built in memory and the JSON is written inline.
 */
#include "model/uv_pack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtk/codec/tests/zip_fixtures.h"

namespace {

// Entry names decide where content goes. Of the seven entries one gives the JSON, one the model
// and two the textures; the other three leave no trace in the result.
TEST(UvPackTest, APackSplitsIntoConfigurationModelAndTextures) {
  const std::vector<uint8_t> pack = codec_test::BuildZip({
      {"uv/model.dat", "GLTF"},
      {"uv/a.json.dat", "{\"version\":2}"},  // ".json" is tested first
      {"__MACOSX/._late.json", "ignored"},
      {"uv/CONFIG.JSON", "ignored: names are case-sensitive"},
      {"uv/tex/roof.png", "PNG"},
      {"uv/tex/sky.jpg", "JPG"},
      {"uv/notes.txt", "ignored"},
  });
  renderer::UvZipDataResult result;
  ASSERT_TRUE(renderer::UvZipDataParser::Parser(pack.data(), pack.size(), &result));
  EXPECT_EQ("{\"version\":2}", result.json);
  EXPECT_EQ((std::vector<uint8_t>{'G', 'L', 'T', 'F'}), result.dat);
  ASSERT_EQ(2u, result.textures.size());
  // Textures are keyed by the whole entry name, folders included.
  EXPECT_EQ((std::vector<uint8_t>{'P', 'N', 'G'}), result.textures.at("uv/tex/roof.png"));

  // A pack without a configuration parses; its configuration does not.
  const std::vector<uint8_t> bare = codec_test::BuildZip({{"model.dat", "GLTF"}});
  renderer::UvZipDataResult parts;
  ASSERT_TRUE(renderer::UvZipDataParser::Parser(bare.data(), bare.size(), &parts));
  renderer::UvConfig config;
  EXPECT_FALSE(renderer::UvConfigDataParser::Parser(parts.json, &config));

  // Begins with the two letters of a zip signature, so a check of those alone would accept it.
  const std::string not_zip = "PK but no archive";
  EXPECT_FALSE(
      renderer::UvZipDataParser::Parser(reinterpret_cast<const uint8_t*>(not_zip.data()), not_zip.size(), &parts));
  EXPECT_FALSE(renderer::UvZipDataParser::Parser(nullptr, 0, &parts));
}

// The version must be present as a number: the string "2" and the number 3 are refused, while 0
// and -1 pass. The key matches in upper case too.
TEST(UvPackTest, ConfigurationsWithoutAKnownVersionAreRefused) {
  struct Case {
    const char* json;
    bool accepted;
  };
  const Case cases[] = {
      {"", false},
      {"not json", false},
      {"[1, 2]", false},
      {"{\"uv_mapping\":[]}", false},
      {"{\"version\":\"2\"}", false},
      {"{\"version\":3}", false},
      {"{\"version\":2}", true},
      {"{\"VERSION\":0}", true},
      {"{\"version\":-1}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    renderer::UvConfig config;
    // A marker value: still 99 after a refusal means that the version was left as it was.
    config.version = 99;
    EXPECT_EQ(c.accepted, renderer::UvConfigDataParser::Parser(c.json, &config));
    if (!c.accepted) EXPECT_EQ(99, config.version);
  }
}

// One document covers defaults and filters. Records with a channel other than 0 or 1 are dropped:
// of four mappings two stay, of two textures one, of two separates one. The animation keys are
// read in the spelling used here.
TEST(UvPackTest, ConfigurationRecordsTakeTheirKeysAndUnknownChannelsAreIgnored) {
  const std::string json = R"({
    "Version": 2,
    "UV_MAPPING": [
      {"Mesh_Name": "roof", "channel": 1, "mapping_type": 5, "direction_u": {"x": 1, "y": 2},
       "direction_v": {"X": 0.5, "y": 0, "z": 1}},
      {"mesh_name": "wall", "channel": 0, "mapping_type": -1},
      {"mesh_name": "third", "channel": 2},
      {"mesh_name": "negative", "channel": -1}
    ],
    "custom_textures": [
      {"mesh_name": "roof", "texture_uri": "tex/roof.png", "texture_factor": {"x": 1, "y": 0.5, "z": 0.25, "w": 0}},
      {"mesh_name": "sky", "channel": 7}
    ],
    "uv_nimatons": [
      {"animaton_name": "flow", "animation_separate": [
        {"mesh_name": "river", "delay": 1.5, "key_frame": [
          {"time": 0, "offset": {"x": 0, "y": 0}, "scale": {"x": 1, "y": 1}},
          {"time": 2, "offset": {"x": 1, "y": 0.5}}]},
        {"mesh_name": "lake", "channel": 3}]}
    ]
  })";
  renderer::UvConfig config;
  ASSERT_TRUE(renderer::UvConfigDataParser::Parser(json, &config));
  EXPECT_EQ(2, config.version);
  ASSERT_EQ(2u, config.mappings.size());
  const renderer::UvMappingInfo& roof = config.mappings[0];
  EXPECT_EQ("roof", roof.m_meshName);
  EXPECT_EQ(1, roof.m_uvChannel);
  EXPECT_EQ(0, roof.m_type);                    // 5 is not a type
  EXPECT_FLOAT_EQ(0.0f, roof.m_directionU[0]);  // "z" missing: not taken
  EXPECT_FLOAT_EQ(0.5f, roof.m_directionV[0]);
  EXPECT_FLOAT_EQ(1.0f, roof.m_directionV[2]);
  // -1 is kept as a type, unlike the 5 above, which fell back to 0.
  EXPECT_EQ(-1, config.mappings[1].m_type);
  ASSERT_EQ(1u, config.textures.size());
  EXPECT_EQ("tex/roof.png", config.textures[0].m_texUri);
  EXPECT_FLOAT_EQ(0.25f, config.textures[0].m_textureFactor[2]);
  ASSERT_EQ(1u, config.animations.size());
  EXPECT_EQ("flow", config.animations[0].m_animationName);
  ASSERT_EQ(1u, config.animations[0].m_animationSeparates.size());
  const renderer::UvAnimationSeparate& river = config.animations[0].m_animationSeparates[0];
  EXPECT_FLOAT_EQ(1.5f, river.m_delayTime);
  // The river names no speed, play count or channel; it gets speed 1 and endless play, and is not
  // dropped for the absent channel.
  EXPECT_FLOAT_EQ(1.0f, river.m_speed);
  EXPECT_EQ(renderer::kUvEndless, river.m_playTimes);
  ASSERT_EQ(2u, river.m_keyFrames.size());
  EXPECT_FLOAT_EQ(1.0f, river.m_keyFrames[0].scale[0]);
  EXPECT_FLOAT_EQ(0.5f, river.m_keyFrames[1].offset[1]);
  EXPECT_FLOAT_EQ(0.0f, river.m_keyFrames[1].scale[0]);  // no "scale": (0, 0)
  EXPECT_FLOAT_EQ(2.0f, river.m_keyFrames[1].time);
}

}  // namespace
