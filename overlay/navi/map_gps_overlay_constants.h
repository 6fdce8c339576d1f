// The numbers of the own-position overlay, its compass and the skeleton
// archive reader, used by the code and its tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {

// The answer of the position query while no position is known.
inline constexpr double kGpsUnknownPosition = -999999999.0;
// A position whose x and y both lie within this of 0 counts as unknown.
inline constexpr double kGpsZeroPositionEpsilon = 1e-8;
// The name the position query is published under.
inline constexpr char kGpsPositionFunctionName[] = "getGPSPostion";

// Item ids of the overlay.
inline constexpr int32_t kGpsItemCircleSwitch = 0;  // only setItemVisible's id
inline constexpr int32_t kGpsItemArrow = 1;
inline constexpr int32_t kGpsItemIcon2 = 2;
inline constexpr int32_t kGpsItemCircle = 3;
inline constexpr int32_t kGpsItemPhoto = 4;
inline constexpr int32_t kGpsItemIcon5 = 5;
inline constexpr int32_t kGpsItemCompass = 6;
inline constexpr int32_t kGpsItemSkeleton = 7;
inline constexpr int32_t kGpsItemBubble = 8;

// The items switched off (second visibility switch) at construction, in
// this order.
inline constexpr int32_t kGpsItemsOffAtStart[] = {kGpsItemCompass, kGpsItemIcon5, kGpsItemCircle, kGpsItemIcon2};

// Dimensions of an item: shown only in 2D, only in 3D, or always.
inline constexpr int32_t kGpsDimension2D = 1;
inline constexpr int32_t kGpsDimension3D = 2;
inline constexpr int32_t kGpsDimensionAlways = 3;

// Compass show modes.
inline constexpr int32_t kCompassShowIn3D = 1;      // expands in 3D and on heading jumps
inline constexpr int32_t kCompassShowExpanded = 2;  // expanded once when set

// The view's state booleans read by the overlay: the map shows in 3D, and
// the first frame has been drawn (a skeleton may show).
inline constexpr int32_t kGpsStateBool3D = 133;
inline constexpr int32_t kGpsStateBoolStartFinished = 41;

// Visibility word: bit 0 shows the accuracy circle.
inline constexpr uint32_t kGpsVisibleCircleBit = 1u << 0;

// Timing of the compass and the heading.
inline constexpr int32_t kCompassExpandDurationMs = 825;
inline constexpr int64_t kCompassShrinkAfterMs = 3000;
inline constexpr double kCompassHeadingJumpDegrees = 30.0;
inline constexpr int32_t kHeadingTurnDurationMs = 150;
inline constexpr double kHeadingChangeEpsilon = 1e-8;
// The curve of the heading turn (interpolator type 2 and its factors).
inline constexpr int32_t kHeadingTurnInterpolator = 2;
inline constexpr double kHeadingTurnFactor1 = 1.0;
inline constexpr double kHeadingTurnFactor2 = 2.0;
inline constexpr double kHeadingTurnFactor3 = 1.0;

// Skeleton scale animations.
inline constexpr int32_t kSkeletonExpandDurationMs = 100;
inline constexpr double kSkeletonExpandScale = 1.0;
inline constexpr int32_t kSkeletonHideDurationMs = 600;
inline constexpr double kSkeletonHideScale = 0.4;

// The accuracy circle: a full turn in steps of one degree, radius unit 0.
inline constexpr double kCircleStartAngle = 0.0;
inline constexpr double kCircleEndAngle = 360.0;
inline constexpr double kCircleStepAngle = 1.0;
inline constexpr int32_t kCircleInitialColor = -1;

// The item mode set before each item's layout.
inline constexpr int32_t kGpsItemLayoutMode = 3;
// The compass item's mode at creation.
inline constexpr int32_t kCompassCreateMode = 2;
// Number of direction markers of the compass.
inline constexpr int32_t kCompassMarkerCount = 4;

// On-screen test tolerance of a projected position.
inline constexpr double kGpsOnScreenTolerance = 1e-7;

// The mesh part and material of the user photo on the skeleton model.
inline constexpr char kSkeletonUserPhotoPart[] = "skeletonUserPhoto";
// The Lottie bubble archive and its texture keys.
inline constexpr char kGpsBubbleLottieUri[] = "local://localpath/lottie.zip";
inline constexpr int64_t kBubbleKeyUserPhoto = 1;
inline constexpr int64_t kBubbleKeyLottieBubble = 2;

// The Lottie settings of the bubble item, in the order they are applied.
inline constexpr float kBubbleFrameMin = 0.0f;
inline constexpr float kBubbleFrameMax = 25.0f;
inline constexpr float kBubbleAnchorX = 0.5f;
inline constexpr float kBubbleAnchorY = 1.0f;
inline constexpr int32_t kBubbleStopFrame = 25;
inline constexpr int32_t kBubbleRepeatCount = 1;
inline constexpr float kBubbleLottieScale = 1.45f;
// The largest bubble archive read.
inline constexpr size_t kGpsBubbleArchiveMaxBytes = 8u * 1024u * 1024u;

// clearAll's position: unknown x and y.
inline constexpr double kGpsClearedPosition = -999999999.0;

// The skeleton archive: its configuration file, the folder of resource
// forks that is skipped, and the caps on what is read from outside bytes.
inline constexpr char kSkeletonConfigName[] = "config.json";
inline constexpr char kSkeletonSkippedFolder[] = "__MACOSX/";
// An archive with more entries than this is refused.
inline constexpr uint32_t kSkeletonMaxEntries = 256;
// The configuration text is at most this long.
inline constexpr uint32_t kSkeletonMaxConfigBytes = 64u * 1024u;
// The model file is at most this long.
inline constexpr uint32_t kSkeletonMaxModelBytes = 32u * 1024u * 1024u;
// Read chunk of an entry.
inline constexpr uint32_t kSkeletonReadChunk = 16u * 1024u;

}  // namespace veld
