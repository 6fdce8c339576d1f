// The coordinate of one tile in the SDK's tile requests: column x, row y and
// level z of the P20 tile grid, keyed by its packed Morton id. The terrain
// form adds the layer type, so that equal tiles of different terrain layers
// are told apart.
#pragma once

#include <stdint.h>

#include <memory>

// The factor by which a layer type or source id is spread above the Morton
// tile id in 64-bit tile codes (type · 10^10 + id).
inline constexpr int64_t kTileCodeTypeFactor = 10000000000LL;
// The levels tiles are made at.
inline constexpr int32_t kTileMinLevel = 3;
inline constexpr int32_t kTileMaxLevel = 20;

class TileCoord {
 public:
  TileCoord() = default;
  TileCoord(int32_t x, int32_t y, int32_t z) : x(x), y(y), z(z) {}
  virtual ~TileCoord() = default;

  // mortonTileId (x, y, z).
  virtual uint32_t GetKey() const;
  // The key, widened.
  virtual int64_t GetHash() const { return GetKey(); }
  virtual std::shared_ptr<TileCoord> Clone() const { return std::make_shared<TileCoord>(*this); }

  bool operator==(const TileCoord& other) const { return x == other.x && y == other.y && z == other.z; }

  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
};

class TerrainTileCoord : public TileCoord {
 public:
  TerrainTileCoord() = default;
  TerrainTileCoord(int32_t x, int32_t y, int32_t z, int32_t layerType) : TileCoord(x, y, z), layerType(layerType) {}

  // layerType · 10^10 + the Morton tile id.
  int64_t GetHash() const override;
  std::shared_ptr<TileCoord> Clone() const override;

  int32_t layerType = 0;
};

// type · 10^10 + the Morton tile id of `coord`.
int64_t TileCodeOf(int32_t type, const TileCoord& coord);
