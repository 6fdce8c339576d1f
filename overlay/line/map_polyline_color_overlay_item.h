// The per-point coloured polyline item: a polyline whose every point
// carries a line colour and, optionally, a side (border) colour. It keeps
// the polyline item's points, flags, clip rectangle and passes, and adds
// the colour arrays, a colour-gradient switch, the colour line builder that
// takes colours with every vertex, a thinning that removes colour runs too
// short to see and the colour render pass.
//
// The builder kind follows the presence of colours when the builder is
// created and stays for its life; setColors does not invalidate the built
// line on its own (the next geometry change or clip update rebuilds).
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/line/color_line_mesh.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/single_mesh_line_builder.h"

namespace veld {

// The line builder of coloured lines: a ColorLineMesh behind the line
// builder interface. Streams 1 to 5 are the position, the line attributes,
// the texture coordinates, the line colour and the side colour of the
// 64-byte vertices.
class ColorLineBuilder : public SingleMeshLineBuilder<ColorLineMesh> {
 public:
  ColorLineBuilder();
  ~ColorLineBuilder() override;

  void setVertexMode(int32_t mode) override;
  // Null for any mesh but 0 (`bytes` left); null and 0 bytes for another
  // stream or without vertices.
  const uint8_t* getStream(int32_t type, int32_t& bytes, int32_t mesh = 0) const override;
  // Null and 0 bytes for any mesh but 0.
  const uint16_t* getIndexes(int32_t& bytes, int32_t mesh = 0) const override;
  int32_t getStride() const override;
  // The generic point operations feed colour 0.
  void moveTo(bool startCap, float x, float y, float z) override;
  void lineTo(float x, float y, float z) override;

  bool setGlobeMode(bool on, double originX, double originY) override {
    return SetPieceInputGlobe(mesh()->input, on, originX, originY);
  }
  // Colours interpolate along each segment when on.
  void setColorGradient(bool on);
  void moveTo(bool isFirst, uint32_t color, uint32_t sideColor, float x, float y, float z);
  void lineTo(uint32_t color, uint32_t sideColor, float x, float y, float z);
};

// A colour array and the number of its entries (its allocated length).
struct LineColorArray {
  std::unique_ptr<int32_t[]> values;
  int32_t count = 0;

  bool empty() const { return !values || count < 1; }
  // Entry `index` clamped into [0, count - 1]; 0 for an empty array.
  int32_t at(int32_t index) const;
  void clear() {
    values.reset();
    count = 0;
  }
  // Replaces the array by `n` values under the declared total: total 0 or
  // below n: n entries; else `total` entries, zero-filled past n. Returns
  // whether the total was exceeded.
  bool assign(const int32_t* src, int32_t n, int32_t total);
  // Writes `n` values to positions [points - n, points). Keeps the array
  // when it already holds `points` entries, else grows it to `points` (or
  // the declared total when that holds them) keeping the earlier entries.
  // Returns whether a non-zero total was exceeded.
  bool append(const int32_t* src, int32_t n, int32_t points, int32_t total);
};

class MapPolylineColorOverlayItem : public MapPolylineOverlayItem {
 public:
  MapPolylineColorOverlayItem(int32_t code, bool threadSafe);
  ~MapPolylineColorOverlayItem() override;

  using MapPolylineOverlayItem::getColors;
  using MapPolylineOverlayItem::setColors;

  // Locked. Nothing for null colours or a count below 1. A null side array
  // keeps the side colours only while they still match the colour count;
  // side colours of another length are dropped.
  virtual void setColors(const int32_t* colors, const int32_t* sideColors, int32_t count);
  // Locked. A change clears the built flag.
  virtual void setColorGradientEnabled(bool enabled);
  virtual bool isColorGradientEnabled() const;
  // The colour render pass (side: the border pass).
  virtual void layoutColorLine(IMapView* view, vitrel::LayoutParameter* layout, bool side);
  // True when colours exist and those at a and b differ.
  virtual bool isColorChanged(int32_t a, int32_t b) const;
  // Minimum length of a colour run, world units: 0 above zoom 13, 52000
  // below zoom 6, else world units per pixel x factor (truncated).
  virtual int32_t getMinColorRunLength(IMapView* view, int32_t factor) const;

  // --- overrides of the polyline item
  bool recalculate(IMapView* view, bool allow3D) override;
  void LayoutLine(IMapView* view, vitrel::LayoutParameter* layout, bool second) override;
  // The colour-aware thinning.
  void markSkippedPoints(IMapView* view) override;
  bool isSpecialPair(int32_t first, int32_t second) const override { return isColorChanged(first, second); }
  double getMinPairDistance(IMapView* view, int32_t kind) const override {
    return static_cast<double>(getMinColorRunLength(view, kind));
  }
  void moveTo(double x, double y, double z, bool isFirst, int32_t index) override;
  void lineTo(double x, double y, double z, int32_t index) override;
  void constructLineBuilder(IMapView* view) override;
  void destroyLineBuilder() override;

  // Locked copies for the host bridge and tests.
  std::vector<int32_t> getColorValues() const;
  std::vector<int32_t> getSideColorValues() const;
  int32_t getColorCount() const;
  bool isColorBuilderInUse() const { return m_colorBuilderInUse; }

 protected:
  // One pass of a builder: its position, attribute and texture streams, the
  // colour stream `colorKind` (0: none) and the indexes, with the texture
  // of the pass (`textureId` / `textureName` for the line pass, the
  // polyline item's side texture on the side pass) and the order key.
  void drawLinePass(IMapView* view, vitrel::LayoutParameter* layout, bool side, int32_t colorKind, uint32_t order,
                    int32_t textureId, const std::string& textureName);
  // The colour builder, when the line builder is one.
  ColorLineBuilder* colorBuilder() const;

  LineColorArray _colors;
  LineColorArray _sideColors;
  bool m_colorGradient = false;
  bool m_colorBuilderInUse = false;
};

}  // namespace veld
