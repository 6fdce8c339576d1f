// The scales of a map card: the layout scale a card is inflated and laid
// out at and the frame-buffer factor between its laid-out and its drawn
// size (chosen from the card's density, its scale and the screen density),
// the scale the layout pass draws with, the process-wide screen density,
// and the key of a layout text in the view's template cache.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

// Scales within this of each other count as equal.
inline constexpr double kCardScaleEpsilon = 1e-8;
// Densities from here on are the high-density screens of the choice (the
// comparison is made in double precision).
inline constexpr double kCardHighDensity = 3.1;
// The layout scale of high-density screens and of densities in
// [kCardMidDensityLow, kCardMidDensityHigh).
inline constexpr float kCardReducedLayoutScale = 1.5f;
inline constexpr float kCardMidDensityLow = 2.5f;
inline constexpr float kCardMidDensityHigh = 3.0f;
// The density / scale ratios the choice looks at.
inline constexpr float kCardDoubleRatio = 2.0f;
inline constexpr float kCardTripleRatio = 3.0f;
// The density a reduced card is drawn for on screens above it.
inline constexpr double kCardReferenceScreenDensity = 3.0;
// Values enter the template key and the stored frame-buffer factor in
// thousandths.
inline constexpr float kCardScaleKeyUnits = 1000.0f;

struct CardLayoutScale {
  float layout = 1.0f;  // L: the density the card is inflated and laid out at
  float fbo = 1.0f;     // F: laid-out size to drawn size
};

// The screen density, set once by the engine controller; 1.0 before.
void SetCardScreenDensity(float density);
float CardScreenDensity();

// The choice for scale `scale` of a card of `density` on a screen of
// `screenDensity`; a scale of 0 or less lays the card out at its density.
CardLayoutScale ChooseLayoutScale(float scale, float density, float screenDensity, bool densityAdapt);

// The scale the layout pass draws a card with.
float EffectiveCardScale(bool densityAdapt, float fboScale, float screenDensity, float scale, float autoScaleFactor);

// The template cache key of a layout text for a card of that scale and
// density (setLayoutXML), or of that density alone (setLayoutXMLs).
uint64_t CardTemplateKey(const std::string& text, float scale, float density);
uint64_t CardTemplateKeyForDensity(const std::string& text, float density);

// The frame-buffer factor as a shared layout result stores it (truncated
// thousandths) and as it is read back.
uint16_t StoreCardFboScale(float fboScale);
float ReadCardFboScale(uint16_t stored);

}  // namespace veld
