// What a card's views ask of the card that holds them: the density that
// scales their point lengths and the source of their images. The card
// object answers; tests supply a small stand-in.
#pragma once

namespace veld {
namespace card {

class ImageSource;

class Context {
 public:
  virtual ~Context() = default;
  // Card pixels per point (scaled lengths are multiplied by it).
  virtual float getDensity() const = 0;
  // The source of image bitmaps; null when the card has none.
  virtual ImageSource* getImageSource() const = 0;
};

}  // namespace card
}  // namespace veld
