#include "app/region_checker.h"

#include <math.h>
#include <stdlib.h>

namespace orvo_app {

namespace {

bool RegionCheckerValidLocation(double longitude, double latitude) {
  return fabs(longitude) <= 180.0 && fabs(latitude) <= 180.0;
}

// Splits `text` at `separator`; an empty text gives one empty piece.
std::vector<std::string> RegionCheckerSplit(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t begin = 0;
  for (;;) {
    size_t end = text.find(separator, begin);
    if (end == std::string::npos) {
      pieces.push_back(text.substr(begin));
      return pieces;
    }
    pieces.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
}

}  // namespace

const char* const RegionChecker::kRegionAOutline =
    "114.2325633,22.5400428;114.2384639,22.5408417;114.2436619,22.5466114;114.2580577,22.551359;"
    "114.2724535,22.5561065;114.2868492,22.5608541;114.301245,22.5656017;114.3205439,22.5633493;"
    "114.3398427,22.5610968;114.3591416,22.5588444;114.3784405,22.556592;114.3977393,22.5543395;"
    "114.4170382,22.5520871;114.4283494,22.5376826;114.4396606,22.5232781;114.4509718,22.5088736;"
    "114.462283,22.4944692;114.4735942,22.4800647;114.4849054,22.4656602;114.4962166,22.4512557;"
    "114.5075278,22.4368512;114.5013941,22.41864;114.4952603,22.4004288;114.4891266,22.3822175;"
    "114.4829928,22.3640063;114.4768591,22.3457951;114.4707253,22.3275839;114.4645915,22.3093727;"
    "114.4584578,22.2911614;114.4523241,22.2729502;114.4461903,22.254739;114.4317776,22.2437251;"
    "114.417365,22.2327112;114.4029523,22.2216973;114.3885396,22.2106834;114.374127,22.1996695;"
    "114.3597143,22.1886556;114.3453017,22.1776417;114.330889,22.1666278;114.3164763,22.1556139;"
    "114.3020637,22.1446;114.287651,22.1335861;114.2684856,22.1361808;114.2493202,22.1387756;"
    "114.2301548,22.1413703;114.2109894,22.143965;114.191824,22.1465598;114.1726586,22.1491545;"
    "114.1534932,22.1517493;114.1343279,22.154344;114.1151625,22.1569387;114.0959971,22.1595335;"
    "114.0768317,22.1621282;114.0576663,22.1647229;114.0385009,22.1673177;114.0193355,22.1699124;"
    "114.0028843,22.1775163;113.9864331,22.1851201;113.9699819,22.192724;113.9535307,22.2003278;"
    "113.9370795,22.2079317;113.9206283,22.2155355;113.9041771,22.2231394;113.8877259,22.2307432;"
    "113.8712747,22.2383471;113.8548235,22.2459509;113.8383723,22.2535548;113.8219211,22.2611586;"
    "113.8308318,22.2780444;113.8397425,22.2949302;113.8486532,22.3118159;113.8575639,22.3287017;"
    "113.8664746,22.3455875;113.8753853,22.3624733;113.884296,22.379359;113.8932067,22.3962448;"
    "113.9041866,22.4098405;113.9151665,22.4234362;113.9261464,22.4370319;113.9371263,22.4506276;"
    "113.9481062,22.4642232;113.9590861,22.4778189;113.970066,22.4914146;113.9810459,22.5050103;"
    "113.9992795,22.5091046;114.017513,22.513199;114.0357465,22.5172933;114.0539801,22.5213877;"
    "114.0722136,22.5254821;114.0904472,22.5295764;114.1073834,22.5339177;114.1243197,22.538259;"
    "114.1412559,22.5426004;114.1581922,22.5469417;114.1751284,22.551283;114.1894871,22.548473;"
    "114.2038458,22.5456629;114.2182046,22.5428528;114.2325633,22.5400428";

const char* const RegionChecker::kRegionBOutline =
    "113.5495711,22.2141864;113.5590439,22.2128267;113.5678094,22.2101672;113.5749288,22.2001618;"
    "113.5820482,22.1901564;113.5891676,22.1801509;113.596287,22.1701455;113.6061502,22.1610568;"
    "113.6160135,22.151968;113.6258768,22.1428793;113.63574,22.1337905;113.6294128,22.1233388;"
    "113.6230855,22.1128871;113.6167583,22.1024354;113.610431,22.0919837;113.5965747,22.0858591;"
    "113.5827184,22.0797346;113.5688621,22.07361;113.5596012,22.0810898;113.5503402,22.0885695;"
    "113.5410792,22.0960493;113.5318183,22.103529;113.5339186,22.1182397;113.5360189,22.1329504;"
    "113.5381193,22.1476611;113.5402196,22.1623718;113.5425575,22.1753254;113.5448953,22.1882791;"
    "113.5472332,22.2012327;113.5495711,22.2141864";

RegionChecker::RegionChecker() = default;
RegionChecker::~RegionChecker() = default;

void RegionChecker::Region::parse(const char* text) {
  std::vector<std::string> pieces = RegionCheckerSplit(text != nullptr ? text : "", ';');
  vertices.assign(pieces.size(), Vertex());
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::vector<std::string> parts = RegionCheckerSplit(pieces[i], ',');
    if (parts.size() != 2) return;  // the remaining vertices stay zero
    Vertex& v = vertices[i];
    v.x = strtod(parts[0].c_str(), nullptr);
    v.y = strtod(parts[1].c_str(), nullptr);
    if (v.x < minX) minX = v.x;
    if (v.x > maxX) maxX = v.x;
    if (v.y < minY) minY = v.y;
    if (v.y > maxY) maxY = v.y;
  }
}

bool RegionChecker::Region::contains(double x, double y) const {
  if (!(minX <= x && x <= maxX && minY <= y && y <= maxY)) return false;
  const size_t n = vertices.size();
  size_t crossings = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vertex& a = vertices[i];
    const Vertex& b = vertices[(i + 1) % n];
    if (a.y == b.y) continue;
    if (y < fmin(a.y, b.y) || y >= fmax(a.y, b.y)) continue;
    const double edgeX = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (x < edgeX) ++crossings;
  }
  return (crossings & 1) != 0;
}

void RegionChecker::loadRegions() {
  // Once for the process, whichever thread asks first.
  std::call_once(loadOnce_, [this] {
    regionA_.parse(kRegionAOutline);
    regionB_.parse(kRegionBOutline);
  });
}

bool RegionChecker::inAnyRegion(double longitude, double latitude) {
  loadRegions();
  const bool inA = regionA_.contains(longitude, latitude);
  const bool inB = regionB_.contains(longitude, latitude);
  return inA || inB;
}

int32_t RegionChecker::regionCodeOf(double longitude, double latitude) {
  loadRegions();
  if (regionA_.contains(longitude, latitude)) return kRegionA;
  if (regionB_.contains(longitude, latitude)) return kRegionB;
  return kOutside;
}

void RegionChecker::requestRegion(IRegionListener* listener) {
  if (listener == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(listener);
    if (evaluating_ || !RegionCheckerValidLocation(longitude_, latitude_)) return;
    evaluating_ = true;
  }
  evaluate();
}

void RegionChecker::setLocation(double longitude, double latitude) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    longitude_ = longitude;
    latitude_ = latitude;
  }
  if (RegionCheckerValidLocation(longitude, latitude)) evaluate();
}

void RegionChecker::evaluate() {
  double longitude;
  double latitude;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    longitude = longitude_;
    latitude = latitude_;
    // The location may have turned invalid since the caller looked: the
    // requests wait for the next valid one instead of being told "outside".
    if (!RegionCheckerValidLocation(longitude, latitude)) {
      evaluating_ = false;
      return;
    }
  }
  const int32_t code = regionCodeOf(longitude, latitude);
  std::vector<IRegionListener*> taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(pending_);
    evaluating_ = false;
  }
  for (IRegionListener* listener : taken) {
    listener->onRegion(code);
    listener->release();
  }
}

}  // namespace orvo_app
