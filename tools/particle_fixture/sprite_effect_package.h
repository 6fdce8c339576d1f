// The sprite effect the particle frame tests, the demo and the benchmarks
// draw: one textured sprite emitter, its spark image as PNG bytes, and the
// two packed with a configuration into an effect package (a zip of stored
// members).
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace particle {
namespace test {

// The sprite kind record of version 13: facing billboard, white, the unit
// quad's corners.
std::string SpriteKind();
// A root with one sprite emitter: `count` sprites every 10 frames, living
// 40 frames, born in a box around (1, 2, 3), textured with image 2
// ("spark.png"), without fade-in.
std::string SpriteEffect(int32_t count);
// A 16 x 16 RGBA PNG: a soft round spark, orange at the core.
std::vector<uint8_t> SparkPng();
// A zip archive of the members (name, bytes), stored uncompressed.
std::vector<uint8_t> StoredZip(const std::vector<std::pair<std::string, std::string>>& members);
// The effect package: "fx/sprite.efk" (SpriteEffect(`count`)), "fx/spark.png"
// and "fx/config.json" holding `config`.
std::vector<uint8_t> SpriteEffectPackage(int32_t count, const std::string& config);

}  // namespace test
}  // namespace particle
