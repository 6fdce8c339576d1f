/*
 * Builds the model fixtures in memory: a textured plane with a scrolling UV animation, two sets of
 * image-based lighting maps and an OBJ house with or without levels of detail. Pixels are computed
 * in RGBA order, encoded as PNG, then embedded in glTF as base64 or packed by WriteZip, whose
 * archives may themselves become entries of another archive. The plane and the houses end in
 * MakeDat containers, while the lighting packs stay plain zips. Failure travels as an empty
 * result, so a caller has to look at the size. Nothing is kept between calls, and the inputs are
 * constants.
 */
#include "devkit/model_fixture/model_packs.h"

#include <minizip/zip.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "devkit/egl/png_writer.h"
#include "devkit/model_fixture/gltf_asset_writer.h"
#include "devkit/model_fixture/model_container_writer.h"
#include "model/ibl_pack.h"
#include "model/model_names.h"

namespace model_fixture {

namespace {

// Four stripes of two pixels each. StripesPng indexes kStripes with x / 2, so a side above 8 would
// read past the table's four colours.
constexpr int32_t kStripeSide = 8;
const uint8_t kStripes[4][4] = {{220, 30, 30, 255}, {30, 200, 30, 255}, {30, 30, 220, 255}, {220, 220, 30, 255}};
// The order carries meaning: SkyTexel takes index 4 as the face above and index 5 as the one
// below, and the strings become the image names inside the packs.
const char* const kCubeFaces[md::kIblFaces] = {"x+", "x-", "y+", "y-", "z+", "z-"};

// `rgba` must hold width * height * 4 bytes, rows packed without padding and the top row first. An
// encoder failure gives an empty string.
std::string Png(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  std::string png;
  if (!devkit::EncodePngRgba(rgba.data(), width, height, width * 4, devkit::PngRowOrder::kTopDown, &png)) return {};
  return png;
}

std::string StripesPng() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kStripeSide; ++y) {
    for (int x = 0; x < kStripeSide; ++x) rgba.insert(rgba.end(), kStripes[x / 2], kStripes[x / 2] + 4);
  }
  return Png(rgba, kStripeSide, kStripeSide);
}

// Two by two pixels, white in the left column and black in the right, so that a shift along u
// changes what is sampled.
std::string GlowPng() {
  const std::vector<uint8_t> rgba = {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255};
  return Png(rgba, 2, 2);
}

// A square image of `side` pixels, a gradient shaded by `tone`.
std::string GradientPng(uint32_t side, uint8_t tone) {
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      rgba.insert(rgba.end(), {static_cast<uint8_t>(x * 255 / side), static_cast<uint8_t>(y * 255 / side), tone, 255});
    }
  }
  return Png(rgba, side, side);
}

// The archive as a string, the form WriteZip takes for an entry's content, so that one zip can be
// nested in another.
std::string ZipText(const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::vector<uint8_t> zip = WriteZip(entries);
  return std::string(zip.begin(), zip.end());
}

}  // namespace

std::vector<uint8_t> WriteZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // An array and not a pointer to a literal, because mkstemp writes the chosen name over the X
  // characters.
  char path[] = "/tmp/model_fixture_zip_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  // Only the reserved name is needed: minizip opens the file again by its path.
  close(fd);
  std::vector<uint8_t> bytes;
  zipFile zip = zipOpen64(path, APPEND_STATUS_CREATE);
  bool ok = zip != nullptr;
  // The first failing entry clears `ok` and ends the loop; entries after it are not tried.
  for (size_t i = 0; ok && i < entries.size(); ++i) {
    // Zeroed, so no current time goes into the entry and the archive does not depend on when it
    // was made.
    zip_fileinfo info = {};
    ok =
        zipOpenNewFileInZip64(zip, entries[i].first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
        zipWriteInFileInZip(zip, entries[i].second.data(), static_cast<unsigned>(entries[i].second.size())) == ZIP_OK &&
        zipCloseFileInZip(zip) == ZIP_OK;
  }
  // Closed after a failed entry too, to release the handle. Closing also writes the central
  // directory, so the file is a complete zip only from here on and must not be read earlier.
  if (zip != nullptr && zipClose(zip, nullptr) != ZIP_OK) ok = false;
  if (ok) {
    if (FILE* f = fopen(path, "rb")) {
      uint8_t chunk[4096];
      size_t n = 0;
      while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
      fclose(f);
    }
  }
  unlink(path);
  return bytes;
}

// The buffer is 4 vertices of 32 bytes (position at 0, normal at 12, UV at 24), then 6 indexes of
// 2 bytes: 128 + 12 = 140 bytes. The offsets, lengths and counts in the JSON are written by hand
// and must follow any change to the arrays.
std::string MakeUvPlaneGltf() {
  // The UV equals the position's x and y, so the stripes run across the plane along x. The arrays
  // are copied as they lie in memory, which gives glTF's little-endian layout on a little-endian
  // host.
  const float vertices[] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0,
                            1, 1, 0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 1};
  const uint16_t indexes[] = {0, 1, 2, 0, 2, 3};
  std::vector<uint8_t> buffer(reinterpret_cast<const uint8_t*>(vertices),
                              reinterpret_cast<const uint8_t*>(vertices) + sizeof vertices);
  buffer.insert(buffer.end(), reinterpret_cast<const uint8_t*>(indexes),
                reinterpret_cast<const uint8_t*>(indexes) + sizeof indexes);
  const std::string stripes = StripesPng();
  std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)";
  json += R"("meshes":[{"name":")" + std::string(kUvPlaneMeshName) +
          R"(","primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},)";
  json += R"("indices":3,"material":0}]}],)";
  json += R"("materials":[{"doubleSided":true,"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)";
  json += R"("textures":[{"source":0,"sampler":0}],)";
  // Nearest filtering keeps the stripe edges hard, and repeat wrapping keeps the texture filled
  // when an animation moves the UVs beyond 1.
  json += R"("samplers":[{"magFilter":9728,"minFilter":9728,"wrapS":10497,"wrapT":10497}],)";
  json += R"("images":[{"uri":"data:image/png;base64,)" + Base64(std::vector<uint8_t>(stripes.begin(), stripes.end())) +
          R"("}],)";
  // The accessors' order is what the primitive refers to: 0 position, 1 normal, 2 UV, 3 indexes.
  // glTF demands min and max for the position.
  json += R"("accessors":[{"bufferView":0,"byteOffset":0,"componentType":5126,"count":4,"type":"VEC3",)";
  json += R"("min":[0,0,0],"max":[1,1,0]},)";
  json += R"({"bufferView":0,"byteOffset":12,"componentType":5126,"count":4,"type":"VEC3"},)";
  json += R"({"bufferView":0,"byteOffset":24,"componentType":5126,"count":4,"type":"VEC2"},)";
  json += R"({"bufferView":1,"byteOffset":0,"componentType":5123,"count":6,"type":"SCALAR"}],)";
  json += R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":128,"byteStride":32,"target":34962},)";
  json += R"({"buffer":0,"byteOffset":128,"byteLength":12,"target":34963}],)";
  json += R"("buffers":[{"byteLength":)" + std::to_string(buffer.size()) +
          R"(,"uri":"data:application/octet-stream;base64,)" + Base64(buffer) + R"("}]})";
  return json;
}

// A container within a zip within a container: the glTF model is wrapped first, zipped with its
// config and glow texture, and the zip becomes the payload of an outer segment of the same name.
std::vector<uint8_t> MakeUvPlanePack() {
  const std::string plane = MakeUvPlaneGltf();
  const std::vector<uint8_t> model = MakeDat({{md::kSegmentGltfUv, {plane.begin(), plane.end()}}});
  // texture_uri has to match the zip entry's full name, folder included. The mesh name is spelled
  // out here, while the glTF takes it from kUvPlaneMeshName, so the two have to be changed
  // together. The offset goes from 0 to 1 in x between times 0 and 2, one whole texture width.
  const std::string config = R"({"version": 1,
      "custom_textures": [{"mesh_name": "plane", "channel": 0, "texture_type": 1,
                           "texture_factor": {"x": 0.25, "y": 0.25, "z": 0.25, "w": 0}, "texture_uri": "plane/glow.png"}],
      "uv_nimatons": [{"animaton_name": "scroll", "animation_separate": [
          {"mesh_name": "plane", "channel": 0, "key_frame": [
              {"time": 0, "offset": {"x": 0, "y": 0}, "scale": {"x": 1, "y": 1}},
              {"time": 2, "offset": {"x": 1, "y": 0}, "scale": {"x": 1, "y": 1}}]}]}]})";
  const std::vector<uint8_t> pack = WriteZip({{"plane/model.dat", std::string(model.begin(), model.end())},
                                              {"plane/config.json", config},
                                              {"plane/glow.png", GlowPng()}});
  // Without this check a failed zip would be wrapped into a container that looks complete but has
  // an empty payload.
  if (pack.empty()) return {};
  return MakeDat({{md::kSegmentGltfUv, pack}});
}

namespace {

constexpr uint32_t kSkySide = 16;
constexpr float kSkyColour[3] = {120.0f, 140.0f, 180.0f};
constexpr float kGroundColour[3] = {64.0f, 56.0f, 48.0f};
constexpr float kHorizonColour[3] = {168.0f, 160.0f, 148.0f};
// The irradiance is the light's diffuse part: brighter than its reflection.
constexpr float kIrradianceGain = 1.5f;

uint8_t Channel(float v) { return static_cast<uint8_t>(std::lround(std::min(255.0f, std::max(0.0f, v)))); }

// The colour of face `face` at v in 0..1 (v down the image): the sky
// above (+z), the ground below (-z), the horizon all round, a little
// brighter towards the sky on its upper half.
void SkyTexel(size_t face, float v, float out[3]) {
  const bool sky = face == 4;     // +z
  const bool ground = face == 5;  // -z
  for (int c = 0; c < 3; ++c) {
    if (sky) {
      out[c] = kSkyColour[c];
    } else if (ground) {
      out[c] = kGroundColour[c];
    } else {
      // Mixes in at most a quarter of the sky colour, at v = 0, and none from v = 0.5 down. At v =
      // 0 red is 168 + (120 - 168) * 0.25 = 156 and blue 148 + (180 - 148) * 0.25 = 156.
      out[c] = kHorizonColour[c] + (kSkyColour[c] - kHorizonColour[c]) * std::max(0.0f, 0.5f - v) * 0.5f;
    }
  }
}

// Level `level` of face `face` (side kSkySide >> level), blended towards
// the face's mean by level / (levels - 1).
std::string SkyFacePng(size_t face, int32_t level, int32_t levels) {
  // The shift reaches 0 from level 5 on, so the side is held at one pixel.
  const uint32_t side = std::max(1u, kSkySide >> level);
  // The mean is taken over the 16 rows of level 0 whatever the level, so all levels blend towards
  // the same colour. One sample a row is enough because the colour does not vary along x.
  float mean[3] = {0.0f, 0.0f, 0.0f};
  for (uint32_t y = 0; y < kSkySide; ++y) {
    float t[3];
    SkyTexel(face, (static_cast<float>(y) + 0.5f) / kSkySide, t);
    for (int c = 0; c < 3; ++c) mean[c] += t[c] / kSkySide;
  }
  // With five levels the blends are 0, 0.25, 0.5, 0.75 and 1. A single level would divide by zero,
  // so it gets the plain mean.
  const float blend = levels > 1 ? static_cast<float>(level) / static_cast<float>(levels - 1) : 1.0f;
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < side; ++y) {
    float t[3];
    SkyTexel(face, (static_cast<float>(y) + 0.5f) / static_cast<float>(side), t);
    for (uint32_t x = 0; x < side; ++x) {
      for (int c = 0; c < 3; ++c) rgba.push_back(Channel(t[c] + (mean[c] - t[c]) * blend));
      rgba.push_back(255);
    }
  }
  return Png(rgba, side, side);
}

// The split-sum look-up table (the analytic fit of the integrated BRDF):
// red the scale, green the bias of the specular colour, by NdotV (x) and
// roughness (y).
std::string BrdfLutPng() {
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < kSkySide; ++y) {
    const float roughness = (static_cast<float>(y) + 0.5f) / kSkySide;
    for (uint32_t x = 0; x < kSkySide; ++x) {
      // Sampled at texel centres, from 0.03125 to 0.96875, so neither axis reaches 0 or 1.
      const float n_dot_v = (static_cast<float>(x) + 0.5f) / kSkySide;
      const float r[4] = {roughness * -1.0f + 1.0f, roughness * -0.0275f + 0.0425f, roughness * -0.572f + 1.04f,
                          roughness * 0.022f - 0.04f};
      const float a004 = std::min(r[0] * r[0], std::exp2(-9.28f * n_dot_v)) * r[0] + r[1];
      const float scale = -1.04f * a004 + r[2];
      const float bias = 1.04f * a004 + r[3];
      // Row 0, column 15 gives red 249 and green 2. In the last row and column the bias is about
      // -0.002, which Channel holds at 0; unclamped it would round to -1 and be stored as 255.
      rgba.insert(rgba.end(), {Channel(scale * 255.0f), Channel(bias * 255.0f), 0, 255});
    }
  }
  return Png(rgba, kSkySide, kSkySide);
}

}  // namespace

std::vector<uint8_t> MakeSkyIblPack() {
  std::vector<std::pair<std::string, std::string>> specular;
  std::vector<std::pair<std::string, std::string>> irradiance;
  for (size_t f = 0; f < md::kIblFaces; ++f) {
    for (int32_t l = 0; l < kSkyIblSpecularLevels; ++l) {
      specular.push_back(
          {std::string(kCubeFaces[f]) + "_" + std::to_string(l) + ".png", SkyFacePng(f, l, kSkyIblSpecularLevels)});
    }
    // The irradiance: the face at 2 pixels, brighter.
    std::vector<uint8_t> rgba;
    // The two rows sample v = 0.25 and 0.75. On a horizon face red is 162 * 1.5 = 243 above and
    // 168 * 1.5 = 252 below.
    for (uint32_t y = 0; y < 2; ++y) {
      float t[3];
      SkyTexel(f, (static_cast<float>(y) + 0.5f) / 2.0f, t);
      for (uint32_t x = 0; x < 2; ++x) {
        for (int c = 0; c < 3; ++c) rgba.push_back(Channel(t[c] * kIrradianceGain));
        rgba.push_back(255);
      }
    }
    irradiance.push_back({std::string(kCubeFaces[f]) + ".png", Png(rgba, 2, 2)});
  }
  return WriteZip({{md::kIblBrdfLut, BrdfLutPng()},
                   {md::kIblSpecularMipmaps, ZipText(specular)},
                   {md::kIblIrradiance, ZipText(irradiance)}});
}

std::vector<uint8_t> MakeIblPack() {
  std::vector<std::pair<std::string, std::string>> specular;
  std::vector<std::pair<std::string, std::string>> irradiance;
  for (size_t f = 0; f < md::kIblFaces; ++f) {
    // The blue value tells the faces apart, as their gradients are the same: 0 for x+ up to 200
    // for z-.
    const auto tone = static_cast<uint8_t>(40 * f);
    for (int32_t l = 0; l < kIblPackSpecularLevels; ++l) {
      // Sides 8, 4, 2 and 1 for levels 0 to 3. There is no lower limit here as in SkyFacePng, so a
      // fifth level would have no pixels.
      specular.push_back({std::string(kCubeFaces[f]) + "_" + std::to_string(l) + ".png", GradientPng(8u >> l, tone)});
    }
    irradiance.push_back({std::string(kCubeFaces[f]) + ".png", GradientPng(2, tone)});
  }
  return WriteZip({{md::kIblBrdfLut, GradientPng(4, 128)},
                   {md::kIblSpecularMipmaps, ZipText(specular)},
                   {md::kIblIrradiance, ZipText(irradiance)}});
}

namespace {

// The block's eight corners (y up in the file), then the roof's apex; the
// normals of the block's six faces, then the roof's four.
const char kHouseCorners[] =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\nv 0.5 1.6 0.5\n"
    "vn 0 0 -1\nvn 0 0 1\nvn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\n"
    "vn 0 0.64 -0.77\nvn 0 0.64 0.77\nvn -0.77 0.64 0\nvn 0.77 0.64 0\n";
// The block's faces (the top one only under a flat roof).
const char kHouseWalls[] =
    "f 1//1 3//1 2//1\nf 1//1 4//1 3//1\nf 5//2 6//2 7//2\nf 5//2 7//2 8//2\n"
    "f 1//3 5//3 8//3\nf 1//3 8//3 4//3\nf 2//4 3//4 7//4\nf 2//4 7//4 6//4\n"
    "f 1//5 2//5 6//5\nf 1//5 6//5 5//5\n";
// It has no usemtl line of its own and so continues with the walls' material.
const char kHouseTop[] = "f 4//6 8//6 7//6\nf 4//6 7//6 3//6\n";
// Four triangles from the block's upper edges to corner 9, the apex. Their normals come from the
// slope: a rise of 0.6 over a run of 0.5 gives (0.5, 0.6) / 0.78, or 0.64 up and 0.77 outwards.
const char kHouseRoof[] = "f 3//7 4//7 9//7\nf 8//8 7//8 9//8\nf 4//9 8//9 9//9\nf 3//10 9//10 7//10\n";

// Both MTL entries define the same material names, so either can serve the one OBJ text; a new
// usemtl needs its newmtl in both. By day the flat block is grey and the roofed house yellowish,
// which shows which of them is drawn, while at night their walls are alike.
std::vector<uint8_t> HousePayload(bool roof) {
  std::string obj = std::string(kHouseCorners) + "usemtl walls\n" + kHouseWalls;
  obj += roof ? std::string("usemtl roof\n") + kHouseRoof : std::string(kHouseTop);
  const std::string day =
      roof ? "newmtl walls\nKd 0.95 0.85 0.6\nnewmtl roof\nKd 0.8 0.15 0.1\n" : "newmtl walls\nKd 0.55 0.55 0.55\n";
  const std::string night =
      roof ? "newmtl walls\nKd 0.2 0.2 0.4\nnewmtl roof\nKd 0.1 0.1 0.3\n" : "newmtl walls\nKd 0.2 0.2 0.4\n";
  return ObjPayload(MakeObjBlock(obj, {{"day.mtl", day}, {"night.mtl", night}}));
}

}  // namespace

std::vector<uint8_t> MakeObjHouse() {
  DatSegmentSpec house;
  house.name = md::kSegmentObj;
  house.payload = HousePayload(true);
  return MakeDat({house});
}

std::vector<uint8_t> MakeLodHouse() {
  DatSegmentSpec house;
  house.name = md::kSegmentObj;
  house.payload = HousePayload(true);
  // Level 0 repeats the segment's own payload, the roofed house. The default level is the flat
  // block, so a reader that honours default_lod gives a visibly different shape from one that
  // takes the segment payload.
  house.lods = {{0, HousePayload(true), "house"}, {kLodHouseDefaultLod, HousePayload(false), "block"}};
  house.default_lod = kLodHouseDefaultLod;
  return MakeDat({house});
}

}  // namespace model_fixture
