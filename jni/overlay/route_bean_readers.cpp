/*
 * Copies a route's geometry and its style from Java objects into plain C++ records that later code
 * can use without JNI. Both readers start from a default record, bind a proxy to the object and
 * then copy field by field. Lists go through ReadList, which turns each element into a proxy for a
 * small lambda, and flag arrays go through LowBytes. Nothing is kept between calls.
 */
#include "jni/overlay/route_bean_readers.h"

#include <stdint.h>

#include <vector>

#include "jni/values/java_value_proxies.h"

namespace orvo_jni {

namespace {

using orvo_app::RouteDegreesToInt;

// Reads each non-null element of `list` with `Proxy` and hands it to `add`.
template <class Proxy, class Add>
void ReadList(JNIEnv* env, const GlobalRefHolder& list, Add add) {
  forEachListElement<Proxy>(env, list.get(), [&](const Proxy& proxy, int32_t) {
    // The element index is ignored, so positions in the record count just the non-null elements:
    // from a list A, null, B the record gets A at 0 and B at 1.
    if (!proxy.isNull()) add(proxy);
  });
}

// The low byte of each int of `array` (empty for a null array).
std::vector<uint8_t> LowBytes(const JavaIntArrayHolder& array) {
  std::vector<uint8_t> bytes;
  const int32_t length = array.length();
  // The elements are not requested for an empty array, and a null pointer for a non-empty one also
  // ends in an empty result.
  const jint* values = length > 0 ? array.elements() : nullptr;
  if (values == nullptr) return bytes;
  bytes.resize(static_cast<size_t>(length));
  // Masking keeps bits 0 to 7: 0x1FF becomes 255, -1 becomes 255 and 256 becomes 0.
  for (int32_t i = 0; i < length; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(values[i] & 0xFF);
  return bytes;
}

}  // namespace

orvo_app::GLRouteOverlayDataRecord ReadRouteOverlayData(JNIEnv* env, jobject data) {
  orvo_app::GLRouteOverlayDataRecord record;
  if (env == nullptr || data == nullptr) return record;
  GLRouteOverlayDataProxy bean;
  // Binding comes first, since every read below goes through the bean's members.
  bean.bind(data);
  record.checkFlag = bean.checkFlag;
  record.routeType = bean.routeType;
  // A null list is not asked for its size. The reservation counts null elements too, so it may be
  // larger than the number of points added.
  if (!bean.point2DVector.isNull())
    record.points2D.reserve(static_cast<size_t>(javaListSize(env, bean.point2DVector.get())));
  ReadList<LatLngProxy>(env, bean.point2DVector, [&](const LatLngProxy& p) {
    // The order is longitude, then latitude, the reverse of how such pairs are often written. A
    // longitude of 116.5 degrees is stored as 419400000.
    record.points2D.push_back({RouteDegreesToInt(p.longitude), RouteDegreesToInt(p.latitude)});
  });
  ReadList<MapRouteOverlayTrafficStateProxy>(
      env, bean.trafficStateVector, [&](const MapRouteOverlayTrafficStateProxy& p) {
        // The values are matched to the record by position, so their order here has to follow the
        // order of its members.
        record.trafficStates.push_back({p.state, p.point2DIndex, p.point3DIndex, p.point3DCount});
      });
  ReadList<MapRouteOverlayRoadNameProxy>(env, bean.roadNameVector, [&](const MapRouteOverlayRoadNameProxy& p) {
    orvo_app::GLRouteRoadName name;
    name.name = p.name.str();
    name.point2DIndex = p.point2DIndex;
    name.point2DSize = p.point2DSize;
    name.point3DIndex = p.point3DIndex;
    name.point3DSize = p.point3DSize;
    name.roadLength = p.roadLength;
    name.roadClass = p.roadClass;
    // The local name is not used after this, so its contents can be moved into the list.
    record.roadNames.push_back(std::move(name));
  });
  record.points2DFlags = LowBytes(bean.point2DFlagVector);
  ReadList<AltitudeLatLngProxy>(env, bean.point3DVector, [&](const AltitudeLatLngProxy& p) {
    // A null latLng reads as (0, 0); a NaN or out-of-range altitude as 0.
    const float altitude = p.altitude;
    int32_t altitudeInt = 0;
    // Converting a float outside the int32 range is undefined, hence the test before the cast.
    // Comparing altitude with itself is false just for NaN. The upper literal rounds to 2147483648
    // as a float, and the largest float below that is 2147483520, which still fits. An altitude of
    // 12.9 becomes 12, and -12.9 becomes -12.
    if (altitude == altitude && altitude < 2147483647.0f && altitude > -2147483648.0f)
      altitudeInt = static_cast<int32_t>(altitude);
    record.points3D.push_back(
        {RouteDegreesToInt(p.latLng.longitude), RouteDegreesToInt(p.latLng.latitude), altitudeInt});
  });
  record.points3DFlags = LowBytes(bean.point3DFlagVector);
  ReadList<MapRouteOverlayColorIndexProxy>(env, bean.colorIndexVector, [&](const MapRouteOverlayColorIndexProxy& p) {
    // The spelling piont3DCount is the proxy's own member name and has to be used as it stands.
    record.colorIndexes.push_back({p.nColor, p.point2DIndex, p.point3DIndex, p.piont3DCount});
  });
  return record;
}

orvo_app::GLRoutePropertyRecord ReadRouteProperty(JNIEnv* env, jobject property) {
  orvo_app::GLRoutePropertyRecord record;
  if (env == nullptr || property == nullptr) return record;
  GLRoutePropertyProxy bean;
  bean.bind(property);
  using namespace orvo_app;
  // Each flag is reduced to true or false, so any non-zero value counts as on. The slots are
  // picked by named constants, which makes the order of these eight lines irrelevant.
  record.switches[kRouteSwitchLineExtract] = bean.isLineExtract != 0;
  record.switches[kRouteSwitchUseColor] = bean.isUseColor != 0;
  record.switches[kRouteSwitchUsePoint] = bean.isUsePoint != 0;
  record.switches[kRouteSwitchUseCap] = bean.isUseCap != 0;
  record.switches[kRouteSwitchCanCovered] = bean.isCanCovered != 0;
  record.switches[kRouteSwitchShowArrow] = bean.mShowArrow != 0;
  record.switches[kRouteSwitchColorGradient] = bean.needColorGradient != 0;
  record.switches[kRouteSwitchClickable] = bean.clickable != 0;
  record.lineWidth = bean.mLineWidth;
  record.borderLineWidth = bean.mBorderLineWidth;
  record.fillMarker = bean.fillMarker;
  record.simple3DFillMarker = bean.simple3DFillMarker;
  record.borderMarker = bean.borderMarker;
  record.fillColor = bean.fillColor;
  record.borderColor = bean.borderColor;
  record.selectFillColor = bean.selectFillColor;
  record.unSelectFillColor = bean.unSelectFillColor;
  record.selectBorderColor = bean.selectBorderColor;
  record.unSelectBorderColor = bean.unSelectBorderColor;
  // pointDistance and priority are read but not carried: the two reserved
  // values stay 0.
  record.mapRouteTexture = bean.mapRouteTexture;
  record.x1 = bean.mX1;
  record.y1 = bean.mY1;
  record.x2 = bean.mX2;
  record.y2 = bean.mY2;
  record.textureLen = bean.mTextureLen;
  record.simple3DX1 = bean.mSimple3DX1;
  record.simple3DY1 = bean.mSimple3DY1;
  record.simple3DX2 = bean.mSimple3DX2;
  record.simple3DY2 = bean.mSimple3DY2;
  record.simple3DTextureLen = bean.mSimple3DTextureLen;
  record.capX1 = bean.mCapX1;
  record.capY1 = bean.mCapY1;
  record.capX2 = bean.mCapX2;
  record.capY2 = bean.mCapY2;
  record.lineBorderQuery = bean.lineBorderQuery.str();
  record.lineFillQuery = bean.lineFillQuery.str();
  record.lineWidthType = bean.lineWidthType;
  return record;
}

}  // namespace orvo_jni
