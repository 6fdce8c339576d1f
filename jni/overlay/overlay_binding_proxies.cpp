// The instantiations of the overlay bindings' proxies: the options classes
// of markers, lines, areas and ground overlays, the other overlay kinds'
// classes, and the animations with the call-back records of the overlay
// layer.
#include "jni/overlay/animation_bindings.h"
#include "jni/overlay/overlay_kind_bindings.h"
#include "jni/overlay/overlay_option_bindings.h"
#include "jni/values/java_object_proxy.inc"

namespace orvo_jni {

// The overlay options classes (overlay_option_bindings.h).
template struct JavaObjectProxy<BaseUpdateFlagsBinding>;
// An explicit instantiation makes the compiler emit every member of the proxy here, whether or not
// this source uses it. A program may hold just one such definition for each binding, so no other
// source may repeat these lines.
template struct JavaObjectProxy<MarkerUpdateFlagsBinding>;
template struct JavaObjectProxy<MarkerOptionsBinding>;
template struct JavaObjectProxy<PolylineUpdateFlagsBinding>;
template struct JavaObjectProxy<PolylineOptionsBinding>;
// The arc and the ground overlay have no update-flags line of their own in this list, unlike
// markers, polylines, circles and polygons.
template struct JavaObjectProxy<ArcOptionsBinding>;
template struct JavaObjectProxy<CircleUpdateFlagsBinding>;
template struct JavaObjectProxy<CircleOptionsBinding>;
template struct JavaObjectProxy<PolygonUpdateFlagsBinding>;
template struct JavaObjectProxy<PolygonOptionsBinding>;
template struct JavaObjectProxy<BaseHoleOptionsBinding>;
template struct JavaObjectProxy<PolygonHoleOptionsBinding>;
template struct JavaObjectProxy<CircleHoleOptionsBinding>;
template struct JavaObjectProxy<GroundOverlayOptionsBinding>;
// The other overlay kinds' classes (overlay_kind_bindings.h).
template struct JavaObjectProxy<HeatMapLayerOptionsBinding>;
// Options and the elements of their lists are separate Java classes, so each needs its own line:
// the grid options go with ColorLatLngBinding, the multi-point options with MultiPointItemBinding.
template struct JavaObjectProxy<HeatMapItemBinding>;
template struct JavaObjectProxy<HeatMapGridLayerOptionsBinding>;
template struct JavaObjectProxy<ColorLatLngBinding>;
template struct JavaObjectProxy<MultiPointOverlayOptionsBinding>;
template struct JavaObjectProxy<MultiPointItemBinding>;
template struct JavaObjectProxy<MultiPointItemHitTestBinding>;
template struct JavaObjectProxy<NavigateArrowOptionsBinding>;
template struct JavaObjectProxy<GL3DModelOptionsBinding>;
template struct JavaObjectProxy<TileOverlayOptionsBinding>;
template struct JavaObjectProxy<TerrainTileOverlayOptionsBinding>;
template struct JavaObjectProxy<Orvo3DModelTileOptionsBinding>;
// Elements of the two lists in the model-tile options above.
template struct JavaObjectProxy<BuildingColorBinding>;
template struct JavaObjectProxy<BuildingMaterialBinding>;
template struct JavaObjectProxy<MVTTileOptionsBinding>;
template struct JavaObjectProxy<GLTFOverlayOptionsBinding>;
template struct JavaObjectProxy<GLTFResourceItermBinding>;
template struct JavaObjectProxy<BuildingTotalOptionsBinding>;
template struct JavaObjectProxy<BuildingOptionsBinding>;
template struct JavaObjectProxy<ContourLineOptionsBinding>;
template struct JavaObjectProxy<ParticleEmissionModuleBinding>;
template struct JavaObjectProxy<ParticleShapeModuleBinding>;
// These four share one field table but are distinct types with distinct class names, so one
// instantiation cannot stand for the others.
template struct JavaObjectProxy<VelocityGenerateBinding>;
template struct JavaObjectProxy<ColorGenerateBinding>;
template struct JavaObjectProxy<RotationOverLifeBinding>;
template struct JavaObjectProxy<SizeOverLifeBinding>;
template struct JavaObjectProxy<ParticleOverLifeModuleBinding>;
// From here to CurveSizeOverLifeBinding come the concrete particle classes, whose fields go beyond
// the selector of their base.
template struct JavaObjectProxy<SinglePointParticleShapeBinding>;
template struct JavaObjectProxy<RectParticleShapeBinding>;
template struct JavaObjectProxy<RandomVelocityBinding>;
template struct JavaObjectProxy<RandomColorBinding>;
template struct JavaObjectProxy<ConstantRotationOverLifeBinding>;
template struct JavaObjectProxy<CurveSizeOverLifeBinding>;
template struct JavaObjectProxy<ParticleOverlayOptionsBinding>;
// The animations and the call-back records (animation_bindings.h).
template struct JavaObjectProxy<AnimationBinding>;
// Bound to the object that getUpdateFlags returns, not to a field of the animation.
template struct JavaObjectProxy<AnimationUpdateFlagsBinding>;
// This and the next three lines serve CreateAnimationOfType, which binds the same Java object a
// second time to read the fields of its kind.
template struct JavaObjectProxy<AlphaAnimationBinding>;
template struct JavaObjectProxy<RotateAnimationBinding>;
template struct JavaObjectProxy<ScaleAnimationBinding>;
template struct JavaObjectProxy<TranslateAnimationBinding>;
// Holds the child list and the shared-interpolator flag that BuildAnimation reads for a group.
template struct JavaObjectProxy<AnimationSetBinding>;
template struct JavaObjectProxy<ImageOptionsBinding>;

}  // namespace orvo_jni
