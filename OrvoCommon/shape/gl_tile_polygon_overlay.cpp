/*
 * Turns a set of outlines into one filled polygon overlay per ring and draws them all with a
 * shared style. The setters on the options only store data and raise a revision; the next Draw
 * compares that revision with the one last built and calls Rebuild when they differ. Rebuild cuts
 * the outlines to the mask where needed and fills two parallel lists, the ring overlays and the
 * options they point to. Colours, width and alpha are not part of the build: Draw hands them to
 * the rings every frame.
 */
#include "OrvoCommon/shape/gl_tile_polygon_overlay.h"

#include <algorithm>
#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/shape/gl_polygon_geometry.h"

using orvo_common::kTypePolygon;

GLTilePolygonOptions::GLTilePolygonOptions() : GLOverlayOptions(kTypePolygon) {}

// Replaces the whole set. Calling this and then SetMasks before a frame raises the revision by two
// but costs a single rebuild.
void GLTilePolygonOptions::SetOutlines(std::vector<Outline> outlines) {
  outlines_ = std::move(outlines);
  ++revision_;
}

void GLTilePolygonOptions::SetMasks(std::vector<Outline> masks) {
  masks_ = std::move(masks);
  ++revision_;
}

GLTilePolygonOverlay::GLTilePolygonOverlay() = default;

GLTilePolygonOverlay::~GLTilePolygonOverlay() = default;

void GLTilePolygonOverlay::Rebuild(const GLTilePolygonOptions& options) {
  // Rings go before their options, since each ring was given a plain pointer into ringOptions_.
  for (auto& ring : rings_) ring->Release();
  rings_.clear();
  ringOptions_.clear();
  // The fill stays inside the first clipping mask of four corners.
  // A ring within the mask's bounds is kept as it is (a clip along edges
  // it shares with the mask could give the mask itself).
  std::unique_ptr<PolygonClipper> clipper;
  // These bounds stay zero when no mask qualifies; the null clipper then keeps every ring whole,
  // whatever the bounds test says.
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  for (const GLTilePolygonOptions::Outline& mask : options.Masks()) {
    if (!mask.clip || mask.xy.size() != 8) continue;
    PolygonClipper::Point corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = {mask.xy[2 * i], mask.xy[2 * i + 1]};
    minX = std::min({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
    maxX = std::max({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
    minY = std::min({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
    maxY = std::max({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
    clipper = std::make_unique<PolygonClipper>();
    clipper->SetWindow(corners);
    break;
  }
  std::vector<PolygonClipper::Ring> parts;
  for (const GLTilePolygonOptions::Outline& outline : options.Outlines()) {
    // Integer division drops an unpaired last value: 7 values give 3 points, 5 give 2 and the
    // outline is skipped.
    const size_t count = outline.xy.size() / 2;
    if (count < 3) continue;
    parts.clear();
    PolygonClipper::Ring ring(count);
    for (size_t i = 0; i < count; ++i) ring[i] = {outline.xy[2 * i], outline.xy[2 * i + 1]};
    const bool within = std::all_of(ring.begin(), ring.end(), [&](const PolygonClipper::Point& p) {
      return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY;
    });
    if (clipper == nullptr || within) {
      parts.push_back(std::move(ring));
    } else if (!clipper->Clip(ring, &parts, 0.0)) {
      continue;
    }
    for (const PolygonClipper::Ring& part : parts) {
      // A concave ring can come back as several parts, or as none when it lies outside the window.
      if (part.size() < 3) continue;
      std::vector<double> xy;
      xy.reserve(part.size() * 2);
      for (const PolygonClipper::Point& p : part) {
        xy.push_back(p.x);
        xy.push_back(p.y);
      }
      auto partOptions = std::make_unique<GLPolygonOptions>(kTypePolygon);
      partOptions->SetPoints(xy.data(), static_cast<int32_t>(part.size()), true);
      auto overlay = std::make_unique<GLPolygonOverlay>();
      overlay->SetOptions(partOptions.get());
      // Moving the unique_ptr leaves the options object at the same address, so the pointer passed
      // to SetOptions stays good.
      ringOptions_.push_back(std::move(partOptions));
      rings_.push_back(std::move(overlay));
    }
  }
  builtRevision_ = options.Revision();
  built_ = true;
}

void GLTilePolygonOverlay::Draw() {
  if (released_ || IsHidden()) return;
  GLOverlayMapContext* context = GetMapContext();
  const auto* options = dynamic_cast<const GLTilePolygonOptions*>(GetOptions());
  // The cast also gives null for options of another type, and nothing is drawn.
  if (context == nullptr || options == nullptr) return;
  if (!built_ || builtRevision_ != options->Revision()) Rebuild(*options);
  const orvo_common::ColorF& stroke = GetColor();
  for (auto& ring : rings_) {
    ring->SetMapContext(context);
    ring->SetFillColor(fillColor_.r, fillColor_.g, fillColor_.b, fillColor_.a);
    ring->SetColor(stroke.r, stroke.g, stroke.b, stroke.a);
    ring->SetWidth(GetWidth());
    ring->SetAlpha(GetAlpha());
    ring->Draw();
  }
}

void GLTilePolygonOverlay::Release() {
  // Draw tests this flag first, so a later call cannot rebuild the rings dropped here.
  released_ = true;
  for (auto& ring : rings_) ring->Release();
  rings_.clear();
  ringOptions_.clear();
  built_ = false;
}
