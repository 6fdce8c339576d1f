// Writes the fixture junction: a three-blob junction data buffer at the
// crossing of the fixture city's two middle main roads (the centre of its
// level-14 tile), as DIR/junction.bin, and the cloud resource directory the
// junction scene asks for, DIR/res/, with the junction's images. Each blob
// holds the pitched common camera, the navigation line (west to the
// crossing, then north), its arrow ranges, a raised road model, route label,
// backdrop, marker and guide-board point pairs, a card and a guide-board
// label icon, two camera keys and the common data (sky on). Deterministic.
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "devkit/egl/png_writer.h"
#include "junction/tests/junction_blob_writer.h"

namespace {

using junction_test::Bytes;
using junction_test::Chunk;
using junction_test::Join;

constexpr double kHalf = 20037508.342789285;
constexpr double kCircumference = 40075016.68557849;
constexpr int kCityLevel = 14;
constexpr double kCityColumn = 13489;
constexpr double kCityRow = 4757;
// Extent of the junction around the crossing (metres) and the quantisation
// step (one unit is a centimetre).
constexpr double kExtent = 120.0;
constexpr double kQuantSpan = 655.35;
constexpr int kBlobs = 3;
constexpr int kImageSize = 64;
// Style codes of the route records: the navigation line and the arrow
// ranges, each with a top and a walls sub code. The map style's junction
// records carry these codes (style/framework/default_styles/parts/*_cross).
constexpr uint32_t kRouteLineCode = 90010;
constexpr uint32_t kArrowCode = 90011;
constexpr uint32_t kTopSubCode = 1;
constexpr uint32_t kWallsSubCode = 2;

bool MakeDir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  const bool ok = f != nullptr && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f != nullptr) fclose(f);
  return ok;
}

// Units of the blob's quantisation grid (cm) from metres east and north of
// the extent's south-west corner.
uint16_t Q(double metres) { return static_cast<uint16_t>(metres * 100.0 + 0.5); }

std::vector<uint8_t> JunctionBlob(int index, double cx, double cy) {
  junction_test::BlobFrame f;
  // Each junction of the series lies 150 m further north on the route.
  const double x0 = cx - kExtent / 2, y0 = cy - kExtent / 2 + 150.0 * index;
  f.bboxMin[0] = f.quantMin[0] = x0;
  f.bboxMin[1] = f.quantMin[1] = y0;
  f.bboxMin[2] = f.quantMin[2] = 0;
  f.bboxMax[0] = x0 + kExtent;
  f.bboxMax[1] = y0 + kExtent;
  f.bboxMax[2] = 10;
  f.quantMax[0] = x0 + kQuantSpan;
  f.quantMax[1] = y0 + kQuantSpan;
  f.quantMax[2] = kQuantSpan;
  const double m = kExtent / 2;
  // The route: from the west edge to the crossing, then north.
  const std::vector<std::array<uint16_t, 3>> route = {
      {Q(0), Q(m), 0}, {Q(m / 2), Q(m), 0}, {Q(m), Q(m), 0}, {Q(m), Q(m + m / 2), 0}, {Q(m), Q(kExtent), 0}};
  // A raised deck across the crossing: two triangles, the road model class.
  junction_test::ModelSpec deck;
  deck.vertices = {{Q(m - 12), Q(m - 12), Q(0.5)},
                   {Q(m + 12), Q(m - 12), Q(0.5)},
                   {Q(m - 12), Q(m + 12), Q(0.5)},
                   {Q(m + 12), Q(m + 12), Q(0.5)}};
  deck.positionDeltas = {0, 1, 1, 1};
  deck.indexDeltas = {0, 1, 1, 0, 65535, 2};  // 0 1 2, 2 1 3
  deck.triangles = 2;
  deck.classCode = 90001;
  deck.subCode = 24;
  // Point pairs: a route label ahead, the backdrop, a marker, a guide board.
  const Bytes pairs = junction_test::PointPairs(
      {{Q(m), Q(m + 30), 0, Q(m), Q(m + 30), 0},
       {Q(m), Q(m), 0, Q(m), Q(m), 0},
       {Q(m - 20), Q(m - 4), 0, Q(m - 8), Q(m - 4), 0},
       {Q(m + 6), Q(m + 20), 0, Q(m + 14), Q(m + 20), Q(6)}},
      {{(uint64_t{2} << 32) | 1, 1}, {(uint64_t{1} << 32) | 1, 4}, {(uint64_t{1} << 32) | 20, 5}, {1, 200}});
  // Label icons: a card at the crossing and a guide board at the board's
  Bytes icons;
  icons.U32(2);
  // base (kind in byte 0, card flags in byte 1), each with its card layout.
  const std::string card =
      "<div style='width:96px;height:28px;background-color:#FF1E5AA0;justify-content:center;align-items:center;'>"
      "<label style='font-size:16px;color:#FFFFFFFF' text='Main Road'/></div>";
  const std::string board =
      "<div style='width:64px;height:32px;background-color:#FF148C3C;justify-content:center;align-items:center;'>"
      "<label style='font-size:18px;color:#FFFFFFFF' text='North'/></div>";
  icons.U32(0x0201).U16(Q(m)).U16(Q(m + 10)).U16(0).U32(0).U8(0).U32(static_cast<uint32_t>(card.size())).Text(card);
  // The board's point is the middle of its pair: half its height up.
  icons.U32(0x0004).U16(Q(m + 10)).U16(Q(m + 20)).U16(Q(3)).U32(0).U8(0).U32(static_cast<uint32_t>(board.size()));
  icons.Text(board);
  Bytes ranges;
  ranges.F32(8.0f).F32(1.0f).U32(kArrowCode).U32(2).U32(kTopSubCode).U32(kWallsSubCode);
  ranges.U32(2).U16(1).U16(3).U16(2).U16(4);
  const std::string json =
      "{\"crossType\":\"30\",\"showCar\":\"1\",\"naviTrans\":\"1\",\"showSky\":\"1\",\"serverDrawArrow\":\"0\","
      "\"skyLineDis\":\"40\",\"skyLineHeight\":\"12\",\"scale\":\"1\"}";
  const std::vector<uint8_t> body = Join(
      {Chunk("CCFF", junction_test::CommonCamera(50.0f, 40.0f, 60.0f, 0.0f)),
       Chunk("DCFF", junction_test::Line(8.0f, 1.0f, route, kRouteLineCode, {kTopSubCode, kWallsSubCode})),
       Chunk("GCFF", ranges), Chunk("ECFF", junction_test::ModelBody(deck)), Chunk("ACFF", pairs), Chunk("HCFF", icons),
       Chunk("FCFF", junction_test::CameraKeys({{1, 1, 50, 40, 60, 0}, {3, 3, 45, 55, 50, 90}},
                                               {x0, y0, 0.0, x0 + kExtent, y0 + kExtent, 10.0})),
       Chunk("ICFF", junction_test::CommonData(json))});
  return junction_test::Blob(body, f);
}

// A 64 x 64 image: a border of `edge` around a fill of `fill` (RGBA).
std::vector<uint8_t> Image(const uint8_t fill[4], const uint8_t edge[4]) {
  std::vector<uint8_t> px(kImageSize * kImageSize * 4);
  for (int y = 0; y < kImageSize; ++y) {
    for (int x = 0; x < kImageSize; ++x) {
      const bool border = x < 4 || y < 4 || x >= kImageSize - 4 || y >= kImageSize - 4;
      for (int c = 0; c < 4; ++c) px[(y * kImageSize + x) * 4 + c] = border ? edge[c] : fill[c];
    }
  }
  return px;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: fixture_junction DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string res = dir + "/res";
  if (!MakeDir(dir) || !MakeDir(res)) {
    fprintf(stderr, "fixture_junction: cannot make %s\n", res.c_str());
    return 1;
  }
  const double tiles = static_cast<double>(1 << kCityLevel);
  const double cx = (kCityColumn + 0.5) / tiles * kCircumference - kHalf;
  const double cy = kHalf - (kCityRow + 0.5) / tiles * kCircumference;
  std::vector<std::vector<uint8_t>> blobs;
  for (int i = 0; i < kBlobs; ++i) blobs.push_back(JunctionBlob(i, cx, cy));
  const std::vector<uint8_t> buffer = junction_test::SeveralBuffer(blobs);
  if (!WriteFile(dir + "/junction.bin", buffer)) {
    fprintf(stderr, "fixture_junction: cannot write junction.bin\n");
    return 1;
  }
  const uint8_t road[4] = {90, 90, 96, 255}, white[4] = {255, 255, 255, 255}, sky[4] = {120, 170, 230, 255},
                board[4] = {20, 110, 60, 255}, arrow[4] = {40, 140, 255, 255};
  struct Named {
    const char* name;
    std::vector<uint8_t> pixels;
  };
  const Named images[] = {{"road.png", Image(road, white)},
                          {"sky.png", Image(sky, sky)},
                          {"board.png", Image(board, white)},
                          {"arrow.png", Image(arrow, white)}};
  for (const Named& image : images) {
    const std::string path = res + "/" + image.name;
    if (!devkit::WritePngRgba(path.c_str(), image.pixels.data(), kImageSize, kImageSize, kImageSize * 4,
                              devkit::PngRowOrder::kTopDown)) {
      fprintf(stderr, "fixture_junction: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  printf("fixture junction: %d blobs, %zu bytes, 4 images\n", kBlobs, buffer.size());
  return 0;
}
