// Helpers of the drawing tests and the view's: colours as triples and pixel reads that
// name the pixel.
#pragma once

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

namespace zv::test {

struct TRgb {
  int R, G, B;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};

inline std::ostream& operator<<(std::ostream& Out, const TRgb& c) {
  return Out << "(" << c.R << ", " << c.G << ", " << c.B << ")";
}

inline TRgb Pixel(const QImage& Image, int x, int y) {
  const QColor c = Image.pixelColor(x, y);
  return {c.red(), c.green(), c.blue()};
}

inline TRgb Rgb(QColor c) {
  return {c.red(), c.green(), c.blue()};
}

inline TRgb Rgb(QRgb c) {
  return {qRed(c), qGreen(c), qBlue(c)};
}

// Every pixel of (L, T, R, B) has colour c.
inline ::testing::AssertionResult AllPixels(const QImage& Image, int L, int T, int R, int B,
                                            TRgb c) {
  for (int y = T; y < B; ++y)
    for (int x = L; x < R; ++x)
      if (!(Pixel(Image, x, y) == c)) {
        std::ostringstream Out;
        Out << "pixel (" << x << ", " << y << ") is " << Pixel(Image, x, y) << ", not " << c;
        return ::testing::AssertionFailure() << Out.str();
      }
  return ::testing::AssertionSuccess();
}

}  // namespace zv::test
