// Per-point colour lists of route line items and the blended transition at
// the start of a route part. Each route part carries one value per point:
// its look key (its "status") or, over a short transition length where it
// meets the part before it, a packed value naming the status it comes from,
// the status it goes to and how far along the point lies:
//   bits 0-7 fraction x 255 (truncated), bits 8-15 end status,
//   bits 16-23 start status.
// GradientColor holds the lists, StatusGradientColorOperator fills them and
// hands them to the route line item, GradientColorOperator computes the
// transition. The route cutting uses all three while it builds items.
//
// Ownership: a colour list is held by shared pointer; "sharing" a list is
// holding the same storage, "detaching" lets go of it without touching the
// other holders, "replacing" the 2D list with another object's 3D list
// moves it over. No list is freed twice.
//
// Threads: the logic thread of the view that owns the route overlay.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "overlay/route/cut/map_route_overlay_param.h"

namespace veld {

class MapRouteOverlayItem;

// The line parameters' gradient type; every operation acts only for the
// status gradient.
enum PolylineGradientType_e : int32_t {
  kPolylineGradientNone = 0,
  kPolylineGradientStatus = 1,
};

// The packed value of a point `fraction` along a transition from status
// `start` to status `end`.
int32_t PackGradientStatus(float fraction, int32_t end, int32_t start);

class GradientColor {
 public:
  virtual ~GradientColor() = default;

  virtual void detach2DColorList() = 0;
  virtual void detach3DColorList() = 0;
  virtual void copyColor(const GradientColor* other) = 0;
  virtual void share3DColorList(const GradientColor* other) = 0;
  // Out-of-range indexes change nothing.
  virtual void set3DColor(int32_t index) = 0;
  virtual void fill3DColors(int32_t from, int32_t to) = 0;
  virtual bool alloc2DColorList(int32_t iPointCnt) = 0;
  virtual bool alloc3DColorList(int32_t i3DPointCnt) = 0;
  virtual void free2DColorList() = 0;
  virtual void free3DColorList() = 0;

  int32_t currentColor() const { return m_currentColor; }
  void setCurrentColor(int32_t color) { m_currentColor = color; }
  int32_t* colorList2D() const { return m_2D.get(); }
  int32_t colorList2DSize() const { return m_2DSize; }
  int32_t* colorList3D() const { return m_3D.get(); }
  int32_t colorList3DSize() const { return m_3DSize; }

  // Makes `from`'s 3D list this object's 2D list (ownership moves over).
  void take3DListAs2D(GradientColor& from);

 protected:
  std::shared_ptr<int32_t[]> m_2D;
  int32_t m_2DSize = 0;
  std::shared_ptr<int32_t[]> m_3D;
  int32_t m_3DSize = 0;
  int32_t m_currentColor = 0;
};

class StatusGradientColor : public GradientColor {
 public:
  void detach2DColorList() override;
  void detach3DColorList() override;
  void copyColor(const GradientColor* other) override;
  void share3DColorList(const GradientColor* other) override;
  void set3DColor(int32_t index) override;
  void fill3DColors(int32_t from, int32_t to) override;
  bool alloc2DColorList(int32_t iPointCnt) override;
  bool alloc3DColorList(int32_t i3DPointCnt) override;
  void free2DColorList() override;
  void free3DColorList() override;
};

// A new colour object with both lists absent and current colour 0.
std::unique_ptr<GradientColor> CreateGradientColor();

// The line parameters of one route part as the route cutting fills them.
// The 3D arrays are the output of ComputerColorArray and stay here until
// the caller hands them to the route item.
struct PolylineOverlayParamNew {
  PolylineGradientType_e gradientType = kPolylineGradientNone;
  GradientColor* pGradientColor = nullptr;  // not owned
  uint32_t point2DCount = 0;
  int32_t point3DCount = 0;
  int32_t point3DCountCopy = 0;
  std::vector<int32_t> xs;
  std::vector<int32_t> ys;
  std::vector<int32_t> zs;
  std::vector<float> distances;
  std::vector<uint8_t> pointFlags;  // empty: none
  bool hasZ = false;

  // The look, as fillLineParam copies it.
  RouteLineTextureInfo lineTextureInfo;
  RouteLineTextureInfo lineSimple3DTextureInfo;
  RouteCapTextureInfo lineCapTextureInfo;
  int32_t lineWidth = 0;
  int32_t borderLineWidth = 0;
  int32_t fillMarker = -1;
  int32_t simple3DFillMarker = -1;
  int32_t borderMarker = -1;
  uint8_t useColor = 0;
  uint8_t useCap = 0;
  uint8_t canBeCovered = 0;
  uint8_t needColorGradient = 0;
  uint8_t coverExtra = 0;
  std::string fillTextureName;
  std::string borderTextureName;
};
using RouteOverlayItemParam = PolylineOverlayParamNew;

// A view onto a run of route points (z and flags may be absent).
struct RouteLineInfor {
  const int32_t* xs = nullptr;
  const int32_t* ys = nullptr;
  const int32_t* zs = nullptr;
  int32_t count = 0;
  const float* distances = nullptr;
  const uint8_t* flags = nullptr;
};

// Fills and hands over colour lists. No state; a rejected input is logged
// at information level and changes nothing.
class StatusGradientColorOperator {
 public:
  void setLineParamColor(PolylineOverlayParamNew& lineParam, const RouteOverlayParam* inputParams) const;
  void deepCopyLineParam2DColorList(PolylineOverlayParamNew& lineParam, const RouteOverlayParam* inputParams) const;
  void deepCopyLineParam3DColorList(PolylineOverlayParamNew& lineParam, const RouteOverlayParam* inputParams) const;
  void replace2DColorListWith3D(PolylineGradientType_e type, GradientColor* pFromColor, GradientColor* pToColor) const;
  void setItemPolylineColor(MapRouteOverlayItem* item, const PolylineOverlayParamNew& lineParam) const;
  void setItem2DColorList(MapRouteOverlayItem* item, const PolylineOverlayParamNew& lineParam) const;
  void setItem3DColorList(MapRouteOverlayItem* item, const PolylineOverlayParamNew& lineParam) const;
  void addItem2DColorList(MapRouteOverlayItem* item, const PolylineOverlayParamNew& lineParam) const;
  void addItem3DColorList(MapRouteOverlayItem* item, const PolylineOverlayParamNew& lineParam) const;
  void calcGradientColor(GradientColor* pColor, PolylineOverlayParamNew& stCurParam,
                         const RouteOverlayParam* pNextParam, float fraction) const;
  void set3DColorItemWithParam(GradientColor* pColor, PolylineGradientType_e type, uint32_t index,
                               const RouteOverlayParam* params) const;
};

class GradientColorOperator {
 public:
  const StatusGradientColorOperator& status() const { return m_status; }

  // Copies one look into the line parameters (not its colours), then
  // setLineParamColor.
  void fillLineParam(PolylineOverlayParamNew& lineParam, const RouteOverlayParam* params) const;
  // Forgets the output points and detaches the 3D list of the colours.
  void resetLinePoints(PolylineOverlayParamNew& lineParam) const;
  // The transition length of a line: its length when at most 400 units
  // (truncated), else (and for a zero-length line) 300.
  static int32_t TransitionLength(const RouteLineInfor& line);
  // Fills the line parameters' 3D arrays and 3D colour list with the line's
  // points: a transition from `first`'s status (through `second`'s when
  // given) to the line's own, then the line's own status.
  void ComputerColorArray(const RouteLineInfor* line, RouteOverlayItemParam& param, const RouteOverlayParam* first,
                          const RouteOverlayParam* second) const;
  // One transition of length T towards the line's current colour, appended
  // to the output; returns the input points consumed.
  int32_t ComputerTransitColorArray(const RouteLineInfor* line, RouteOverlayItemParam& param,
                                    const RouteOverlayParam* next, int32_t T) const;

 private:
  StatusGradientColorOperator m_status;
};

}  // namespace veld
