// A route line tessellator for tests: every pair of points becomes a flat
// quad of the half width, the top at `kFakeRouteTopZ`, the walls the same
// quads on the ground, with texture coordinates on the top. It records what
// it was given.
#pragma once

#include <math.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "junction/cross_route_mesh.h"

namespace junction_test {

inline constexpr float kFakeRouteTopZ = 0.5f;

// Shared by the test and the generators, so the records can still be read after a generator is
// destroyed.
struct FakeRouteLog {
  std::vector<CrossRouteMeshParams> params;
  std::vector<std::vector<vitrel::Vector3f>> lines;
  int32_t rectCalls = 0;
  CrossRouteTextureRect body;
};

// Expected order is Reset, Begin, Add for each further point, Build, then ReadMesh. Build appends
// to the meshes and only Reset empties them, so a second Build without Reset adds to the first
// result.
class FakeRouteMesh : public CrossRouteMeshGenerator {
 public:
  explicit FakeRouteMesh(std::shared_ptr<FakeRouteLog> log) : log_(std::move(log)) {}
  void Reset(const CrossRouteMeshParams& params) override {
    params_ = params;
    points_.clear();
    top_ = CrossRouteMesh();
    walls_ = CrossRouteMesh();
    log_->params.push_back(params);
  }
  void SetTextureRects(const CrossRouteTextureRect& body, const CrossRouteTextureRect&,
                       const CrossRouteTextureRect&) override {
    ++log_->rectCalls;
    log_->body = body;
  }
  void Begin(double x, double y, double z) override {
    // Replaces the whole list, so a new line does not continue from the previous one.
    points_.assign(1, vitrel::Vector3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
  }
  void Add(double x, double y, double z) override {
    points_.emplace_back(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  }
  bool Build() override {
    // Logged before any quad is made, so a line that yields no geometry is recorded too.
    log_->lines.push_back(points_);
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
      const vitrel::Vector3f& a = points_[i];
      const vitrel::Vector3f& b = points_[i + 1];
      const float dx = b.x - a.x, dy = b.y - a.y;
      const float l = sqrtf(dx * dx + dy * dy);
      // Coincident points have no direction, and the division by `l` below would be by zero.
      if (l <= 0.0f) continue;
      // The segment direction turned a quarter left and scaled. From (0,0) to (10,0) with half
      // width 2 it is (0,2), giving corners (0,2), (0,-2), (10,2) and (10,-2).
      const float nx = -dy / l * params_.halfWidth, ny = dx / l * params_.halfWidth;
      for (CrossRouteMesh* mesh : {&top_, &walls_}) {
        const float z = mesh == &top_ ? kFakeRouteTopZ : 0.0f;
        const uint16_t base = static_cast<uint16_t>(mesh->positions.size());
        mesh->positions.emplace_back(a.x + nx, a.y + ny, z);
        mesh->positions.emplace_back(a.x - nx, a.y - ny, z);
        mesh->positions.emplace_back(b.x + nx, b.y + ny, z);
        mesh->positions.emplace_back(b.x - nx, b.y - ny, z);
        // Two triangles sharing the diagonal 1-2, both counterclockwise seen from above.
        for (uint16_t k : {0, 1, 2, 2, 1, 3}) mesh->indexes.push_back(static_cast<uint16_t>(base + k));
        if (mesh == &top_) {
          // The low bit of `k` selects the side of the line and the high bit its end: (0,0),
          // (1,0), (0,1), (1,1).
          for (int k = 0; k < 4; ++k)
            mesh->uvs.push_back(vitrel::Vector2f{static_cast<float>(k & 1), static_cast<float>(k >> 1)});
        }
      }
    }
    return !top_.positions.empty();
  }
  bool ReadMesh(int32_t mesh, CrossRouteMesh* out) const override {
    const CrossRouteMesh* source = mesh == kCrossRouteMeshTop     ? &top_
                                   : mesh == kCrossRouteMeshWalls ? &walls_
                                                                  : nullptr;
    *out = source != nullptr ? *source : CrossRouteMesh();
    return source != nullptr && !source->positions.empty();
  }

 private:
  std::shared_ptr<FakeRouteLog> log_;
  CrossRouteMeshParams params_;
  std::vector<vitrel::Vector3f> points_;
  CrossRouteMesh top_;
  CrossRouteMesh walls_;
};

// Each call creates a new generator, and all of them write to the one captured log.
inline CrossRouteMeshFactory FakeRouteFactory(std::shared_ptr<FakeRouteLog> log) {
  return [log] { return std::unique_ptr<CrossRouteMeshGenerator>(std::make_unique<FakeRouteMesh>(log)); };
}

}  // namespace junction_test
