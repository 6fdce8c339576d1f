// Awkward polygons for the triangulators' tests: collinear runs, holes that
// touch the outer ring or each other, rings that touch themselves, spikes
// and repeated points, and polygons of grid cells that have all of these.
// Every polygon is an outer ring (ring 0) and holes inside it; no two edges
// cross, so the polygon has one true area, and the odd winding rule over
// all rings fills the same region. Each polygon is also given in four turns
// about the origin, with the rings' first points and directions varied, so
// that no clipper passes by the luck of where a ring starts or which way the
// leftmost point lies: two quarter turns (exact in floats), and two other
// angles, after which points that touched miss each other by a step of the
// float grid.
//
// The coverage check takes the triangles a triangulator made and measures
// them against the polygon: the summed triangle area, the signed sum (all
// triangles turning one way give the same magnitude), and a grid of sample
// points, each of which must be covered once inside the polygon and never
// outside it.
#pragma once

#include <math.h>
#include <stddef.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace maco {
namespace ringtest {

struct RingPoint {
  double x;
  double y;
};
using Ring = std::vector<RingPoint>;

struct AwkwardPolygon {
  std::string name;
  // Ring 0 is the outer ring, the others its holes.
  std::vector<Ring> rings;
  // Whether points meant to touch touch exactly (false once turned by an
  // angle that rounds them).
  bool exact = true;
  // The area the odd rule fills, where it is not the outer ring's less the
  // holes' (a hole that crosses itself); negative otherwise.
  double area = -1.0;
};

// A ring of `points` (x, y pairs).
inline Ring MakeRing(std::initializer_list<double> xy) {
  Ring ring;
  for (auto it = xy.begin(); it != xy.end() && it + 1 != xy.end(); it += 2) ring.push_back({*it, *(it + 1)});
  return ring;
}

// The signed area of a ring, counter-clockwise positive.
inline double SignedAreaOf(const Ring& ring) {
  double sum = 0.0;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    sum += (ring[j].x - ring[i].x) * (ring[j].y + ring[i].y);
  }
  return sum / 2.0;
}

inline Ring Square(double x0, double y0, double x1, double y1) { return MakeRing({x0, y0, x1, y0, x1, y1, x0, y1}); }

// The points of every edge of `ring` at unit spacing (the ring's corners on
// whole numbers): long collinear runs.
inline Ring Subdivided(const Ring& ring, int per_unit) {
  Ring out;
  for (size_t i = 0; i < ring.size(); ++i) {
    const RingPoint& a = ring[i];
    const RingPoint& b = ring[(i + 1) % ring.size()];
    const int steps = std::max(1, static_cast<int>(lround(std::max(fabs(b.x - a.x), fabs(b.y - a.y)) * per_unit)));
    for (int s = 0; s < steps; ++s) {
      out.push_back({a.x + (b.x - a.x) * s / steps, a.y + (b.y - a.y) * s / steps});
    }
  }
  return out;
}

// A comb: a bar along the bottom with `teeth` teeth of width 1 standing on
// it, the gaps between them 1 wide; all inner corners on the line y = 1 and
// all tips on y = 3.
inline Ring Comb(int teeth) {
  Ring ring;
  const double width = 2.0 * teeth - 1.0;
  ring.push_back({0, 0});
  ring.push_back({width, 0});
  for (int t = teeth - 1; t >= 0; --t) {
    const double x0 = 2.0 * t;
    ring.push_back({x0 + 1, 3});
    ring.push_back({x0, 3});
    if (t > 0) {
      ring.push_back({x0, 1});
      ring.push_back({x0 - 1, 1});
    }
  }
  return ring;
}

// A staircase of `steps` steps from (steps, 0) to (0, steps): its inner
// corners and both of its far corners lie on the line x + y = steps, a
// diagonal that touches the ring at every inner corner.
inline Ring Staircase(int steps) {
  Ring ring{{0, 0}, {static_cast<double>(steps), 0}};
  for (int i = steps; i > 0; --i) {
    ring.push_back({static_cast<double>(i), static_cast<double>(steps - i + 1)});
    ring.push_back({static_cast<double>(i - 1), static_cast<double>(steps - i + 1)});
  }
  return ring;
}

// A regular `n`-gon of radius r around (cx, cy), counter-clockwise.
inline Ring Circle(int n, double cx, double cy, double r) {
  Ring ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    ring.push_back({cx + r * cos(a), cy + r * sin(a)});
  }
  return ring;
}

inline Ring Diamond(double cx, double cy, double r) {
  return MakeRing({cx - r, cy, cx, cy - r, cx + r, cy, cx, cy + r});
}

// Every point of `ring` given twice, and the first point repeated at the
// end (a closed ring as many sources write it).
inline Ring Doubled(const Ring& ring) {
  Ring out;
  for (const RingPoint& p : ring) {
    out.push_back(p);
    out.push_back(p);
  }
  out.push_back(ring.front());
  return out;
}

inline std::vector<AwkwardPolygon> AwkwardPolygons() {
  const Ring box = Square(0, 0, 10, 10);
  std::vector<AwkwardPolygon> table = {
      // Collinear runs.
      {"square with every unit point", {Subdivided(Square(0, 0, 4, 4), 1)}},
      {"square with 30 points a side (hashed)", {Subdivided(Square(0, 0, 3, 3), 10)}},
      {"comb, inner corners in a line", {Comb(4)}},
      {"comb of 25 teeth (hashed)", {Comb(25)}},
      {"staircase, inner corners on the diagonal", {Staircase(7)}},
      {"staircase of 45 steps (hashed)", {Staircase(45)}},
      {"collinear corners across a notch", {MakeRing({0, 0, 6, 0, 6, 2, 4, 2, 4, 4, 2, 4, 2, 2, 0, 2})}},
      {"hole with collinear runs", {Subdivided(box, 1), Subdivided(Square(3, 3, 7, 7), 1)}},
      // Holes touching the outer ring.
      {"hole touching an outer corner", {box, MakeRing({0, 0, 3, 1, 1, 3})}},
      {"hole's leftmost point on an outer edge", {box, Diamond(3, 5, 3)}},
      {"hole's rightmost point on an outer edge", {box, Diamond(7, 5, 3)}},
      {"hole in a corner, sharing two edges", {box, Square(0, 0, 4, 4)}},
      {"hole sharing part of the top edge", {box, Square(3, 6, 7, 10)}},
      {"outer corner touching a hole's edge",
       {MakeRing({0, 0, 10, 0, 10, 10, 6, 10, 5, 7, 4, 10, 0, 10}), Square(3, 3, 7, 7)}},
      {"hole from edge to edge, two pieces left", {box, Square(0, 4, 10, 6)}},
      // Holes touching each other.
      {"holes touching at a corner", {box, Square(2, 2, 4, 4), Square(4, 4, 6, 6)}},
      {"holes sharing an edge", {box, Square(2, 2, 5, 8), Square(5, 2, 8, 8)}},
      {"hole's edge along part of another's", {box, Square(2, 2, 5, 8), Square(5, 4, 8, 6)}},
      {"chain of holes across, touching the outer ring",
       {Square(0, 0, 12, 10), Diamond(2, 5, 2), Diamond(6, 5, 2), Diamond(10, 5, 2)}},
      {"four holes meeting at a point",
       {box, Square(1, 1, 5, 5), Square(5, 1, 9, 5), Square(5, 5, 9, 9), Square(1, 5, 5, 9)}},
      {"many holes touching in a hashed ring",
       {Circle(120, 0, 0, 20), Square(-6, -2, -2, 2), Square(-2, -2, 2, 2), Square(2, -2, 6, 2), Square(-2, 2, 2, 6)}},
      // Rings touching themselves.
      {"two lobes meeting at a point", {MakeRing({0, 0, 4, 0, 4, 4, 8, 4, 8, 8, 4, 8, 4, 4, 0, 4})}},
      {"notch reaching the opposite edge", {MakeRing({0, 0, 8, 0, 8, 8, 5, 8, 4, 0, 3, 8, 0, 8})}},
      {"ring that closes its own hole", {MakeRing({0, 0, 10, 0, 10, 10, 0, 10, 0, 5, 3, 7, 7, 7, 7, 3, 3, 3, 0, 5})}},
      {"three lobes around one point", {MakeRing({4, 4, 8, 2, 8, 6, 4, 4, 6, 8, 2, 8, 4, 4, 0, 6, 0, 2})}},
      {"self-touching ring with a hole", {MakeRing({0, 0, 8, 0, 8, 8, 5, 8, 4, 0, 3, 8, 0, 8}), Square(1, 1, 2, 7)}},
      // Spikes.
      {"outward spike", {MakeRing({0, 0, 4, 0, 4, 2, 8, 2, 4, 2, 4, 4, 0, 4})}},
      {"inward spike", {MakeRing({0, 0, 4, 0, 4, 2, 1, 2, 4, 2, 4, 4, 0, 4})}},
      {"inward spike with points on it", {MakeRing({0, 0, 4, 0, 4, 2, 3, 2, 2, 2, 1, 2, 2, 2, 4, 2, 4, 4, 0, 4})}},
      {"spike into a hole", {box, MakeRing({3, 3, 3, 7, 5, 7, 5, 9, 5, 7, 7, 7, 7, 3})}},
      {"spike from a corner along the diagonal", {MakeRing({0, 0, 6, 0, 6, 6, 3, 3, 6, 6, 0, 6})}},
      // Repeated points.
      {"every point twice, ring closed", {Doubled(MakeRing({0, 0, 6, 0, 6, 6, 3, 2, 0, 6}))}},
      {"hole with every point twice", {Doubled(box), Doubled(Diamond(5, 5, 2))}},
      {"points a hair apart", {MakeRing({0, 0, 1e-9, 0, 4, 0, 4, 4, 0, 4, 0, 1e-9}), Square(1, 1, 3, 3)}},
      {"staircase with every point twice", {Doubled(Staircase(7))}},
  };
  return table;
}

// Polygons of grid cells: random cells of an n x n grid, the boundary
// traced through every grid point (long collinear runs), turning left
// wherever two cells meet at a corner only, so that rings touch themselves
// and each other there (holes touching the outer ring and each other). Only
// sets with one outer ring are kept; the others are its holes.
inline std::vector<AwkwardPolygon> GridPolygons() {
  std::vector<AwkwardPolygon> out;
  uint32_t state = 0x9E3779B9u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  while (out.size() < 12) {
    const int n = 4 + static_cast<int>(next() % 5);
    std::vector<char> cells(static_cast<size_t>(n * n));
    for (char& cell : cells) cell = next() % 100 < 68;
    auto filled = [&](int x, int y) { return x >= 0 && y >= 0 && x < n && y < n && cells[y * n + x]; };
    // Directed unit edges with the cell on their left, by start point.
    std::vector<std::vector<std::pair<int, int>>> from(static_cast<size_t>((n + 1) * (n + 1)));
    auto at = [n](int x, int y) { return static_cast<size_t>(y * (n + 1) + x); };
    size_t edges = 0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        if (!filled(x, y)) continue;
        if (!filled(x, y - 1)) from[at(x, y)].push_back({x + 1, y});
        if (!filled(x + 1, y)) from[at(x + 1, y)].push_back({x + 1, y + 1});
        if (!filled(x, y + 1)) from[at(x + 1, y + 1)].push_back({x, y + 1});
        if (!filled(x - 1, y)) from[at(x, y + 1)].push_back({x, y});
      }
    }
    for (const auto& list : from) edges += list.size();
    std::vector<Ring> rings;
    while (edges > 0) {
      size_t start = 0;
      while (from[start].empty()) ++start;
      const int sx = static_cast<int>(start % (n + 1));
      const int sy = static_cast<int>(start / (n + 1));
      int x = sx, y = sy;
      std::pair<int, int> to = from[start].back();
      from[start].pop_back();
      --edges;
      Ring ring{{static_cast<double>(x), static_cast<double>(y)}};
      int dx = to.first - x, dy = to.second - y;
      x = to.first;
      y = to.second;
      while (x != sx || y != sy) {
        ring.push_back({static_cast<double>(x), static_cast<double>(y)});
        auto& list = from[at(x, y)];
        // Left turn first, then straight on, then right.
        size_t best = 0;
        int best_score = -1;
        for (size_t e = 0; e < list.size(); ++e) {
          const int ex = list[e].first - x, ey = list[e].second - y;
          const int cross = dx * ey - dy * ex;
          const int score = cross > 0 ? 2 : (cross == 0 ? 1 : 0);
          if (score > best_score) best_score = score, best = e;
        }
        to = list[best];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(best));
        --edges;
        dx = to.first - x;
        dy = to.second - y;
        x = to.first;
        y = to.second;
      }
      rings.push_back(std::move(ring));
    }
    std::vector<Ring> holes;
    std::vector<Ring> outers;
    for (Ring& ring : rings) (SignedAreaOf(ring) > 0 ? outers : holes).push_back(std::move(ring));
    if (outers.size() != 1 || holes.empty()) continue;
    AwkwardPolygon polygon{"grid polygon " + std::to_string(out.size()), {std::move(outers[0])}};
    for (Ring& hole : holes) polygon.rings.push_back(std::move(hole));
    out.push_back(std::move(polygon));
  }
  return out;
}

// The polygon turned by `degrees` about the origin (quarter turns exactly;
// other angles round the points to floats, so that points meant to lie on
// an edge or on a line miss it by a step of the float grid); with
// `vary_rings`, each ring reversed and started a third of the way along.
inline AwkwardPolygon Turned(const AwkwardPolygon& polygon, int degrees, bool vary_rings) {
  AwkwardPolygon out{polygon.name + " (turned " + std::to_string(degrees) + (vary_rings ? ", varied)" : ")"),
                     {},
                     polygon.exact && degrees % 90 == 0,
                     polygon.area};
  const double angle = degrees * M_PI / 180.0;
  for (const Ring& ring : polygon.rings) {
    Ring turned;
    for (const RingPoint& p : ring) {
      RingPoint q = p;
      if (degrees % 90 == 0) {
        for (int t = 0; t < degrees / 90 % 4; ++t) q = {-q.y, q.x};
      } else {
        q = {p.x * cos(angle) - p.y * sin(angle), p.x * sin(angle) + p.y * cos(angle)};
      }
      // The triangulators take floats: the polygon is measured as they see it.
      turned.push_back({static_cast<float>(q.x), static_cast<float>(q.y)});
    }
    if (vary_rings) {
      std::reverse(turned.begin(), turned.end());
      std::rotate(turned.begin(), turned.begin() + static_cast<std::ptrdiff_t>(turned.size() / 3), turned.end());
    }
    out.rings.push_back(std::move(turned));
  }
  return out;
}

// Rings as map data carries them: holes that touch the outer ring at a point
// that is not their leftmost, or each other; rings that touch themselves;
// long rivers of collinear points; holes that cross themselves at one of
// their points (the odd rule leaves both loops open). Each is given on whole
// numbers and moved to tile coordinates that floats round (scaled and
// offset, the points the rings share staying shared).
inline std::vector<AwkwardPolygon> MapPolygons() {
  const Ring box = Square(0, 0, 10, 10);
  // A river: a bank of `points` collinear points from (x0, y0) in steps of
  // (dx, dy), back along the other bank `width` to its left.
  auto river = [](int points, double x0, double y0, double dx, double dy, double width) {
    const double length = hypot(dx, dy);
    const double nx = -dy / length * width;
    const double ny = dx / length * width;
    Ring ring;
    for (int i = 0; i < points; ++i) ring.push_back({x0 + i * dx, y0 + i * dy});
    for (int i = points - 1; i >= 0; --i) ring.push_back({x0 + i * dx + nx, y0 + i * dy + ny});
    return ring;
  };
  std::vector<AwkwardPolygon> plain = {
      // Holes touching the outer ring at one point.
      {"hole touching the outer ring's top point", {MakeRing({0, 0, 20, 0, 10, 20}), MakeRing({10, 20, 6, 6, 14, 6})}},
      {"hole touching a reflex point of the outer ring",
       {MakeRing({0, 0, 20, 0, 20, 20, 10, 12, 0, 20}), MakeRing({10, 12, 6, 4, 14, 4})}},
      {"large hole touching an outer corner", {Square(0, 0, 20, 20), MakeRing({20, 20, 1, 10, 10, 1})}},
      {"large hole touching the middle of an outer edge", {Square(0, 0, 20, 20), MakeRing({10, 20, 1, 2, 19, 2})}},
      {"hole touching a point of a jagged outline",
       {MakeRing({54,  2,   57,  9,   53,  17,  74,  39,  53,  32,  71,  68,  57,  64,  41,  58,  38,  75,  34,  87,
                  13,  66,  2,   70,  -7,  74,  -13, 68,  -33, 92,  -25, 56,  -45, 72,  -62, 65,  -67, 62,  -52, 32,
                  -55, 27,  -69, 22,  -70, 17,  -80, 9,   -62, -1,  -97, -14, -88, -29, -67, -33, -46, -32, -48, -43,
                  -60, -63, -45, -74, -23, -52, -30, -93, -8,  -40, -2,  -65, 4,   -51, 12,  -54, 32,  -87, 22,  -48,
                  54,  -78, 60,  -64, 41,  -37, 42,  -28, 37,  -17, 44,  -14, 67,  -16, 58,  -5}),
        MakeRing({41, 58, 24, 28, 7, 52})}},
      // Holes touching each other at one point.
      {"two holes touching at a point", {box, MakeRing({5, 5, 2, 8, 2, 2}), MakeRing({5, 5, 8, 2, 8, 8})}},
      {"two holes touching at their tips", {box, MakeRing({5, 5, 1, 9, 3, 1}), MakeRing({5, 5, 9, 4, 6, 9})}},
      {"hole's point on another hole's edge", {box, MakeRing({5, 5, 2, 8, 2, 2}), MakeRing({5, 3, 8, 1, 8, 9, 5, 7})}},
      // Rings touching themselves.
      {"hole touching itself", {box, MakeRing({3, 3, 5, 5, 7, 3, 7, 7, 5, 5, 3, 7})}},
      {"outline touching itself around a hole",
       {MakeRing({0, 0, 8, 0, 8, 8, 5, 8, 4, 0, 3, 8, 0, 8}), MakeRing({1, 1, 2, 4, 1, 7})}},
      // Collinear runs.
      {"long river along x", {river(300, 0, 0, 1, 0, 3)}},
      {"long river on a slant", {river(200, 0, 0, 3, 1, 2)}},
      {"river with bends", {Subdivided(MakeRing({0, 0, 100, 0, 150, 20, 300, 20, 300, 24, 150, 24, 100, 4, 0, 4}), 1)}},
      {"river with an island", {Subdivided(Square(0, 0, 300, 6), 1), Subdivided(Square(100, 2, 200, 4), 1)}},
      // Holes crossing themselves at a point: both loops are open.
      {"hole crossing itself at a point", {box, MakeRing({3, 3, 5, 5, 7, 7, 7, 3, 5, 5, 3, 7})}, true, 92.0},
      {"hole crossing itself at two points",
       {Square(0, 0, 30, 10), MakeRing({2, 2, 5, 5, 8, 8, 11, 5, 14, 2, 14, 8, 11, 5, 8, 2, 5, 5, 2, 8})},
       true,
       264.0},
      {"hole crossing itself beside a hole it touches",
       {Square(0, 0, 20, 10), MakeRing({3, 3, 5, 5, 7, 7, 7, 3, 5, 5, 3, 7}), MakeRing({7, 7, 12, 3, 12, 8})},
       true,
       200.0 - 8.0 - 12.5},
  };
  // Where the polygons are moved: a tile's coordinates, and world
  // coordinates far from the origin, where floats are a sixteenth apart.
  const struct {
    const char* name;
    double scale, x, y;
  } places[] = {{"tile coordinates", 13.37, 2048.5, 1000.25}, {"far from the origin", 7.31, 123456.0, 654321.0}};
  std::vector<AwkwardPolygon> out;
  for (const AwkwardPolygon& polygon : plain) {
    out.push_back(polygon);
    for (const auto& place : places) {
      AwkwardPolygon moved{polygon.name + " (" + place.name + ")", {}, true, -1.0};
      for (const Ring& ring : polygon.rings) {
        Ring points;
        for (const RingPoint& p : ring) {
          points.push_back(
              {static_cast<float>(p.x * place.scale + place.x), static_cast<float>(p.y * place.scale + place.y)});
        }
        moved.rings.push_back(std::move(points));
      }
      if (polygon.area >= 0.0) moved.area = polygon.area * place.scale * place.scale;
      out.push_back(std::move(moved));
    }
  }
  // A jagged outline in world coordinates (floats a sixty-fourth apart)
  // with a hole that touches one of its points.
  out.push_back(
      {"hole touching a point of a jagged outline in world coordinates",
       {MakeRing({123507.898, 654326.875, 123496.938, 654327.562, 123499.859, 654336.375, 123483.047, 654335.625,
                  123505.711, 654359,     123499.859, 654362.688, 123477.93,  654348.062, 123485.242, 654365.562,
                  123481.586, 654372.875, 123464.773, 654359,     123461.117, 654358.25,  123456,     654393.375,
                  123450.883, 654350.25,  123439.922, 654372.875, 123444.305, 654348.062, 123421.641, 654377.312,
                  123436.266, 654343.688, 123429.688, 654342.938, 123430.414, 654340.75,  123415.797, 654340,
                  123413.602, 654337.812, 123416.523, 654327.562, 123404.828, 654326.125, 123404.828, 654319.562,
                  123414.336, 654312.938, 123413.602, 654307.812, 123401.172, 654294.688, 123415.797, 654291,
                  123411.406, 654283,     123422.375, 654283,     123439.922, 654294.688, 123430.414, 654258.125,
                  123442.844, 654280.812, 123452.344, 654287.375, 123456,     654290.312, 123462.578, 654272.75,
                  123474.273, 654261.062, 123479.391, 654261.812, 123490.359, 654266.875, 123477.93,  654292.5,
                  123480.125, 654298.312, 123503.516, 654285.188, 123518.867, 654288.125, 123494.016, 654308.562,
                  123496.938, 654311.5,   123523.984, 654319.562}),
        MakeRing({123436.266, 654343.688, 123450.148, 654332.688, 123442.844, 654322.438, 123431.148, 654326.875})}});
  return out;
}

// Each polygon in its four quarter turns, each as given and varied.
inline std::vector<AwkwardPolygon> QuarterTurns(const std::vector<AwkwardPolygon>& table) {
  std::vector<AwkwardPolygon> all;
  for (const AwkwardPolygon& polygon : table) {
    for (int degrees : {0, 90, 180, 270}) {
      for (bool vary : {false, true}) all.push_back(Turned(polygon, degrees, vary));
    }
  }
  return all;
}

// Every polygon of the table (and the grid polygons) in four turns, two of
// them quarter turns, each as given and varied.
inline std::vector<AwkwardPolygon> AwkwardPolygonsTurned() {
  std::vector<AwkwardPolygon> table = AwkwardPolygons();
  for (AwkwardPolygon& grid : GridPolygons()) table.push_back(std::move(grid));
  std::vector<AwkwardPolygon> all;
  for (const AwkwardPolygon& polygon : table) {
    for (int degrees : {0, 90, 33, 241}) {
      for (bool vary : {false, true}) all.push_back(Turned(polygon, degrees, vary));
    }
  }
  return all;
}

// The polygon's area: the outer ring's less the holes' (or the one given).
inline double PolygonArea(const AwkwardPolygon& polygon) {
  if (polygon.area >= 0.0) return polygon.area;
  double area = fabs(SignedAreaOf(polygon.rings[0]));
  for (size_t r = 1; r < polygon.rings.size(); ++r) area -= fabs(SignedAreaOf(polygon.rings[r]));
  return area;
}

// Distance from p to segment ab.
inline double SegmentDistance(RingPoint p, RingPoint a, RingPoint b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
  t = std::min(1.0, std::max(0.0, t));
  return hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Whether the odd winding rule over all rings fills p; `near_edge` is set
// when p lies within `margin` of an edge (where the answer means nothing).
inline bool OddRuleFills(const AwkwardPolygon& polygon, RingPoint p, double margin, bool* near_edge) {
  bool inside = false;
  *near_edge = false;
  for (const Ring& ring : polygon.rings) {
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      const RingPoint& a = ring[j];
      const RingPoint& b = ring[i];
      // The distance is measured only where it can be below the margin:
      // a point further than the margin from the edge's bounding box is
      // further from the edge too.
      if (!*near_edge && p.x >= std::min(a.x, b.x) - margin && p.x <= std::max(a.x, b.x) + margin &&
          p.y >= std::min(a.y, b.y) - margin && p.y <= std::max(a.y, b.y) + margin &&
          SegmentDistance(p, a, b) < margin) {
        *near_edge = true;
      }
      if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
  }
  return inside;
}

struct Coverage {
  // Summed unsigned and signed triangle areas.
  double area = 0.0;
  double signed_area = 0.0;
  size_t triangles = 0;
  // Sample points inside the polygon covered other than once, and outside
  // it covered at all.
  int inside_wrong = 0;
  int outside_covered = 0;
  int samples_inside = 0;
};

// The sample grid of the coverage check: kCoverageSamples columns and rows
// over the outer ring's bounding box and half a unit around it, at offsets
// that no edge of the tables lies on.
constexpr int kCoverageSamples = 41;

struct CoverageGrid {
  double min_x = HUGE_VAL, min_y = HUGE_VAL, max_x = -HUGE_VAL, max_y = -HUGE_VAL;
  double margin = 0.0;
  double X(int i) const { return min_x - 0.5 + (max_x - min_x + 1) * (i + 0.3183) / kCoverageSamples; }
  double Y(int j) const { return min_y - 0.5 + (max_y - min_y + 1) * (j + 0.6931) / kCoverageSamples; }
};

inline CoverageGrid CoverageGridOf(const AwkwardPolygon& polygon) {
  CoverageGrid g;
  for (const RingPoint& p : polygon.rings[0]) {
    g.min_x = std::min(g.min_x, p.x);
    g.min_y = std::min(g.min_y, p.y);
    g.max_x = std::max(g.max_x, p.x);
    g.max_y = std::max(g.max_y, p.y);
  }
  g.margin = 1e-6 * std::max(g.max_x - g.min_x, g.max_y - g.min_y);
  return g;
}

// Whether p lies strictly inside triangle abd (either turn).
inline bool StrictlyInside(RingPoint p, const RingPoint& a, const RingPoint& b, const RingPoint& d) {
  const double d1 = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  const double d2 = (d.x - b.x) * (p.y - b.y) - (d.y - b.y) * (p.x - b.x);
  const double d3 = (a.x - d.x) * (p.y - d.y) - (a.y - d.y) * (p.x - d.x);
  return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

inline void AddTriangleAreas(const std::vector<RingPoint>& corners, Coverage* c) {
  c->triangles = corners.size() / 3;
  for (size_t t = 0; t + 2 < corners.size(); t += 3) {
    const RingPoint& a = corners[t];
    const RingPoint& b = corners[t + 1];
    const RingPoint& d = corners[t + 2];
    const double s = ((b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y)) / 2.0;
    c->area += fabs(s);
    c->signed_area += s;
  }
}

inline void CountSample(bool inside, int covered, Coverage* c) {
  if (inside) {
    ++c->samples_inside;
    if (covered != 1) ++c->inside_wrong;
  } else if (covered != 0) {
    ++c->outside_covered;
  }
}

// The coverage check done the plain way: every sample against every ring
// edge and every triangle (whose bounding box holds it). MeasureCoverage must give the same counts; the
// check's own tests compare the two.
inline Coverage MeasureCoverageDirect(const AwkwardPolygon& polygon, const std::vector<RingPoint>& corners) {
  Coverage c;
  AddTriangleAreas(corners, &c);
  const CoverageGrid g = CoverageGridOf(polygon);
  for (int i = 0; i < kCoverageSamples; ++i) {
    for (int j = 0; j < kCoverageSamples; ++j) {
      const RingPoint p{g.X(i), g.Y(j)};
      bool near_edge = false;
      const bool inside = OddRuleFills(polygon, p, g.margin, &near_edge);
      if (near_edge) continue;
      int covered = 0;
      for (size_t t = 0; t + 2 < corners.size(); t += 3) {
        const RingPoint& a = corners[t];
        const RingPoint& b = corners[t + 1];
        const RingPoint& d = corners[t + 2];
        if (p.x < std::min({a.x, b.x, d.x}) || p.x > std::max({a.x, b.x, d.x}) || p.y < std::min({a.y, b.y, d.y}) ||
            p.y > std::max({a.y, b.y, d.y})) {
          continue;
        }
        if (StrictlyInside(p, a, b, d)) ++covered;
      }
      CountSample(inside, covered, &c);
    }
  }
  return c;
}

// Measures triangles (three corners each, x and y) against the polygon:
// the same checks as MeasureCoverageDirect, but each sample row is tested
// only against the ring edges whose bounding box (widened by the margin)
// holds the row, and each sample column only against the triangles whose
// bounding box holds the column. An edge outside the row's reach neither
// crosses the row's ray nor lies within the margin of its samples, and a
// sample outside a triangle's box is outside the triangle.
inline Coverage MeasureCoverage(const AwkwardPolygon& polygon, const std::vector<RingPoint>& corners) {
  Coverage c;
  AddTriangleAreas(corners, &c);
  const CoverageGrid g = CoverageGridOf(polygon);
  const double margin = g.margin;
  struct Edge {
    RingPoint a, b;
    double min_x, max_x;
  };
  std::vector<Edge> row_edges[kCoverageSamples];
  for (const Ring& ring : polygon.rings) {
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      const RingPoint& a = ring[j];
      const RingPoint& b = ring[i];
      const double low = std::min(a.y, b.y) - margin;
      const double high = std::max(a.y, b.y) + margin;
      for (int r = 0; r < kCoverageSamples; ++r) {
        const double y = g.Y(r);
        if (y >= low && y <= high) row_edges[r].push_back({a, b, std::min(a.x, b.x), std::max(a.x, b.x)});
      }
    }
  }
  struct Box {
    double min_y, max_y;
    size_t first;
  };
  std::vector<Box> column_boxes[kCoverageSamples];
  for (size_t t = 0; t + 2 < corners.size(); t += 3) {
    const RingPoint& a = corners[t];
    const RingPoint& b = corners[t + 1];
    const RingPoint& d = corners[t + 2];
    const double low_x = std::min({a.x, b.x, d.x});
    const double high_x = std::max({a.x, b.x, d.x});
    const Box box{std::min({a.y, b.y, d.y}), std::max({a.y, b.y, d.y}), t};
    for (int col = 0; col < kCoverageSamples; ++col) {
      const double x = g.X(col);
      if (x >= low_x && x <= high_x) column_boxes[col].push_back(box);
    }
  }
  for (int i = 0; i < kCoverageSamples; ++i) {
    for (int j = 0; j < kCoverageSamples; ++j) {
      const RingPoint p{g.X(i), g.Y(j)};
      // The odd rule over the row's edges, as OddRuleFills does it.
      bool inside = false;
      bool near_edge = false;
      for (const Edge& e : row_edges[j]) {
        const RingPoint& a = e.a;
        const RingPoint& b = e.b;
        if (!near_edge && p.x >= e.min_x - margin && p.x <= e.max_x + margin && SegmentDistance(p, a, b) < margin) {
          near_edge = true;
        }
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
      }
      if (near_edge) continue;
      int covered = 0;
      for (const Box& box : column_boxes[i]) {
        if (p.y < box.min_y || p.y > box.max_y) continue;
        if (StrictlyInside(p, corners[box.first], corners[box.first + 1], corners[box.first + 2])) ++covered;
      }
      CountSample(inside, covered, &c);
    }
  }
  return c;
}

}  // namespace ringtest
}  // namespace maco
