// TCanvas: the drawing surface of the world view, a thin layer over a QImage offering
// exactly the operations the drawing needs, with fixed pixel rules: a rectangle (L, T, R, B)
// covers L <= x < R and T <= y < B; an outlined rectangle has its outline on columns L and
// R - 1 and rows T and B - 1; pens are one pixel wide; nothing is antialiased. Everything
// is clipped to the image.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zv {

// A rectangle of pixels: Left <= x < Right, Top <= y < Bottom.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  // (L + k, T + k, R - k, B - k).
  TRect Shrunk(int32_t k) const { return {Left + k, Top + k, Right - k, Bottom - k}; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

class TCanvas {
 public:
  // Draws on Image, which is not owned and must outlive the canvas. The image may be
  // replaced or resized between operations (it is read anew by each one); drawing works on
  // images of the formats RGB32 and ARGB32 and converts others first.
  explicit TCanvas(QImage* Image);

  // The pen: a solid colour, or clear (SetPenClear). The brush: a solid colour.
  void SetPenColor(QRgb Color) { Pen_ = Color | 0xFF000000u; }
  void SetPenColor(QColor Color) { SetPenColor(Color.rgb()); }
  void SetPenClear() { Pen_.reset(); }
  void SetBrushColor(QRgb Color) { Brush_ = Color | 0xFF000000u; }
  void SetBrushColor(QColor Color) { SetBrushColor(Color.rgb()); }
  // The font for TextWidth, TextHeight and TextRect, and the colour of the text.
  void SetFont(const QFont& Font);
  const QFont& Font() const { return Font_; }
  void SetTextColor(QColor Color) { TextColor_ = Color; }

  // Every pixel of r in the brush colour.
  void FillRect(TRect r);
  // With a solid pen: columns L and R - 1 and rows T and B - 1 in the pen colour, the
  // pixels inside in the brush colour; with a clear pen all of r in the brush colour.
  void Rectangle(TRect r);
  // The ellipse inscribed in r: the pixels whose centres lie strictly inside the ellipse
  // about r's middle with the semi-axes sqrt(s^2 - 1/4), s being half of r's width and
  // height (for a circle the midpoint algorithm's disc, so a 3 by 3 disc is a plus). With
  // a solid pen its outline (the pixels of it that have a side neighbour outside it) in
  // the pen colour and the rest in the brush colour; with a clear pen all of it in the
  // brush colour.
  void Ellipse(TRect r);
  // A one-pixel line in the pen colour from the current point to (x, y), the pixel (x, y)
  // itself left out; (x, y) becomes the current point.
  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  // Fills r in the brush colour and writes Text (UTF-8) in the text colour with its
  // top-left corner at (x, y), clipped to r.
  void TextRect(TRect r, int32_t x, int32_t y, const std::string& Text);
  // The size of Text in the current font on this image.
  int32_t TextWidth(const std::string& Text);
  int32_t TextHeight(const std::string& Text);
  // Copies rectangle Src of Source onto rectangle Dest, scaled (nearest pixel) when the
  // sizes differ.
  void CopyRect(TRect Dest, const QImage& Source, TRect Src);

 private:
  struct TSpan {
    int32_t From;
    int32_t To;  // exclusive
  };
  // The image's pixels for one operation, taken once (taking them may copy a shared image).
  struct TPixels {
    QRgb* Bits;
    qsizetype Stride;  // in pixels
    int32_t Width;
    int32_t Height;
    QRgb* Row(int32_t y) const { return Bits + y * Stride; }
    void Set(int32_t x, int32_t y, QRgb Rgb) const {
      if (x >= 0 && y >= 0 && x < Width && y < Height) Row(y)[x] = Rgb;
    }
    void Fill(int32_t y, int32_t From, int32_t To, QRgb Rgb) const;
  };
  TPixels Pixels();
  const std::vector<TSpan>& EllipseSpans(int32_t Width, int32_t Height);

  QImage* Image_;
  std::optional<QRgb> Pen_ = qRgb(0, 0, 0);
  QRgb Brush_ = qRgb(255, 255, 255);
  QFont Font_;
  // Text is measured for an image of the toolkit's default resolution, the resolution of
  // every image the canvas draws on; the drawn image itself may still be empty.
  QImage MetricsDevice_{1, 1, QImage::Format_RGB32};
  std::unique_ptr<QFontMetrics> Metrics_;
  QColor TextColor_ = Qt::black;
  int32_t PenX_ = 0;
  int32_t PenY_ = 0;
  // The spans of the last ellipse size: the cells of one layout all have the same size.
  int32_t SpansWidth_ = -1;
  int32_t SpansHeight_ = -1;
  std::vector<TSpan> Spans_;
  // Widths of texts measured in the current font (the label widths are asked for on every
  // redraw of the labels).
  std::unordered_map<std::string, int32_t> Widths_;
  // Finished text boxes by everything that decides their pixels, so that labels whose text
  // did not change are copied instead of being laid out again.
  struct TTextBox {
    int32_t Width, Height, Dx, Dy;
    QRgb Brush;
    QRgb Text;
    std::string String;
    friend bool operator==(const TTextBox&, const TTextBox&) = default;
  };
  std::vector<std::pair<TTextBox, QImage>> TextBoxes_;
};

}  // namespace zv
