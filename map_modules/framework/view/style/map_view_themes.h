// How a map view switches its map theme, asks for a theme's resources for
// the host (with a 6 s answer window), and fetches and loads the cloud
// shader package. The bundles themselves belong to the style's
// cloud-resource operator; this is what the view asks of it and does with
// the answers.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>

#include "map_modules/business/facets/map_styles_operator_impl.h"

namespace style_cloud {
class CZvCloudResUpdateOperator;
class CZvResThemeBase;
}  // namespace style_cloud

namespace veld {

class IMapViewOwner;

// How long a theme resource request waits for its answer.
inline constexpr int32_t kThemeResourceTimeoutMs = 6000;
// Callback statuses of requestThemeRes.
inline constexpr int32_t kThemeCallbackReady = 0;
inline constexpr int32_t kThemeCallbackRequested = 1;
inline constexpr int32_t kThemeCallbackWaiting = 2;
// The cloud shader package: its bundle type, the name it is asked for and
// its two items.
inline constexpr int32_t kCloudShaderBundleType = 4;
inline constexpr char kCloudShaderBundleName[] = "f_standard";
inline constexpr char kCloudShaderItem[] = "shader";
inline constexpr char kCloudShaderVersionItem[] = "version";
inline constexpr int32_t kCloudShaderVersionBytes = 8;
inline constexpr int32_t kCloudShaderSlot = 0;
// Engine parameters of the cloud shader download: the light bundle, light
// performance and light cloud switches.
inline constexpr int32_t kBoolStateLightBundle = 130;
inline constexpr int32_t kBoolStateLightPerformance = 344;
inline constexpr int32_t kBoolStateLightCloud = 345;
// The feature profile resource of a style name ("<name>_25").
inline constexpr int32_t kFeatureProfileSuffix = 25;
inline constexpr int32_t kFeatureProfileAssetType = 8;

class MapViewThemes {
 public:
  explicit MapViewThemes(IMapViewOwner& view) : m_view(view) {}

  // Switches to `theme` (see the .cpp); an empty id is refused.
  void setMapTheme(const MapThemeParameter& theme);
  // Asks for the resources of `themeId` for the host's request `requestId`;
  // the callback status: 0 ready, 1 requested again, 2 waiting for the
  // host's answer (a timeout is posted).
  int32_t requestThemeRes(const std::string& themeId, int32_t requestId, const std::string& callbackData);
  // The host did not answer request `requestId` in time.
  void callbackTimeoutThemeRes(const std::string& themeId, int32_t requestId);
  // The cloud shader package: asked for, loaded into the shader library,
  // and whether its version is current.
  void triggerCloudShaderResDownload();
  void loadCloudShaderRes();
  bool isCloudShaderResReady();

  // Whether the next recording of a theme writes a behaviour record even
  // for the same id (set when the view is made).
  bool isThemeRecordPending() const { return m_recordPending; }

  // The view's feature profile (the name its creation gives it, or the
  // host's): remembered and loaded at once through the style's resources;
  // an empty name leaves the process default to the main view (none for
  // another view). Theme switches load the same profile again.
  void setFeatureProfileName(const std::string& name);
  const std::string& featureProfileName() const { return m_featureProfileName; }

 private:
  style_cloud::CZvCloudResUpdateOperator* cloudOperator() const;
  std::string currentThemeId() const;
  // Ready: a path theme, or a cloud theme whose main bundle is usable.
  static bool isThemeReady(style_cloud::CZvResThemeBase* theme);
  bool isBundleUsable(const std::string& themeId, int32_t resType) const;
  void recordTheme(const std::string& themeId);
  void loadFeatureProfile();

  IMapViewOwner& m_view;
  bool m_recordPending = true;
  std::string m_featureProfileName;
};

}  // namespace veld
