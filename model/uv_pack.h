// The UV animation pack: a zip archive holding a glTF model (a ".dat"
// entry), a JSON configuration of how texture coordinates are generated and
// animated per mesh, and image files for extra textures. UvZipDataParser
// splits a pack into its parts; UvConfigDataParser reads the configuration
// into its records. Entries are capped; records for a texture-coordinate
// channel other than 0 or 1 are ignored.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace renderer {

// Log module and tag of the UV pack, its runtime and its entity.
inline constexpr char kUvLogModule[] = "skeleton";
inline constexpr char kUvLogTag[] = "skeleton tool log";
// Uncompressed bytes one pack entry may have, and the entries a pack may
// list.
inline constexpr uint32_t kUvMaxEntryBytes = 32u << 20;
inline constexpr uint32_t kUvMaxEntries = 256;
// Newest configuration version; 2 makes named animations, below 2
// continuous ones.
inline constexpr int32_t kUvMaxVersion = 2;
inline constexpr int32_t kUvNamedAnimationVersion = 2;
// Texture-coordinate channels a record may name.
inline constexpr int32_t kUvMaxChannel = 1;
// Mapping and texture types above this are not taken.
inline constexpr int32_t kUvMaxType = 1;
// The custom texture kind that adds light to a mesh.
inline constexpr int32_t kUvCustomLightTexture = 1;
// play_times of an endless separate.
inline constexpr int32_t kUvEndless = -1;

struct UvZipDataResult {
  std::string json;
  std::vector<uint8_t> dat;
  // Full entry name -> the image bytes.
  std::map<std::string, std::vector<uint8_t>> textures;
};

struct UvMappingInfo {
  std::string m_meshName;
  int32_t m_uvChannel = 0;
  int32_t m_type = 0;
  float m_directionU[3] = {0.0f, 0.0f, 0.0f};
  float m_directionV[3] = {0.0f, 0.0f, 0.0f};
};

struct UvCustomTextureInfo {
  std::string m_meshName;
  int32_t m_uvChannel = 0;
  int32_t m_type = 0;
  float m_textureFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  std::string m_texUri;
};

struct UvKeyFrame {
  float offset[2] = {0.0f, 0.0f};
  float scale[2] = {0.0f, 0.0f};  // (0, 0) when the frame gives none
  float time = 0.0f;
  int32_t interpolation = 0;
};

struct UvAnimationSeparate {
  std::string m_meshName;
  int32_t m_uvChannel = 0;
  float m_delayTime = 0.0f;
  float m_speed = 1.0f;
  int32_t m_playTimes = kUvEndless;
  std::vector<UvKeyFrame> m_keyFrames;
};

struct UvAnimation {
  std::string m_animationName;
  std::vector<UvAnimationSeparate> m_animationSeparates;
};

// A read configuration.
struct UvConfig {
  int32_t version = 0;
  std::vector<UvMappingInfo> mappings;
  std::vector<UvCustomTextureInfo> textures;
  std::vector<UvAnimation> animations;
};

class UvZipDataParser {
 public:
  // Splits the pack: the last ".json" entry's text, the last ".dat" entry's
  // bytes and every ".png", ".jpg" or ".pvr" entry by name (names tested in
  // that order, case-sensitively). False for no data or no zip archive.
  static bool Parser(const uint8_t* data, size_t size, UvZipDataResult* result);
};

class UvConfigDataParser {
 public:
  // Reads the configuration (keys matched without regard to ASCII case).
  // False, and `config` unchanged, for empty text, text that is no JSON
  // object, no "version" or a version above kUvMaxVersion.
  static bool Parser(const std::string& json, UvConfig* config);
};

}  // namespace renderer
