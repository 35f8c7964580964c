#include "draw/Canvas.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zv {

namespace {

constexpr size_t kMaxTextBoxes = 16;

QRect ToQRect(TRect r) {
  return QRect(r.Left, r.Top, r.Width(), r.Height());
}

}  // namespace

TCanvas::TCanvas(QImage* Image) : Image_(Image) {}

void TCanvas::SetFont(const QFont& Font) {
  Font_ = Font;
  Metrics_.reset();
  Widths_.clear();
  TextBoxes_.clear();
}

TCanvas::TPixels TCanvas::Pixels() {
  // The pixel writes handle 32-bit pixels only.
  const QImage::Format f = Image_->format();
  if (Image_->isNull()) return {nullptr, 0, 0, 0};
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
      f != QImage::Format_ARGB32_Premultiplied)
    *Image_ = Image_->convertToFormat(QImage::Format_RGB32);
  return {reinterpret_cast<QRgb*>(Image_->bits()), Image_->bytesPerLine() / 4, Image_->width(),
          Image_->height()};
}

void TCanvas::TPixels::Fill(int32_t y, int32_t From, int32_t To, QRgb Rgb) const {
  if (y < 0 || y >= Height) return;
  From = std::max(From, 0);
  To = std::min(To, Width);
  if (From < To) std::fill(Row(y) + From, Row(y) + To, Rgb);
}

void TCanvas::FillRect(TRect r) {
  if (r.IsEmpty()) return;
  const TPixels p = Pixels();
  for (int32_t y = std::max(r.Top, 0); y < std::min(r.Bottom, p.Height); ++y)
    p.Fill(y, r.Left, r.Right, Brush_);
}

void TCanvas::Rectangle(TRect r) {
  if (!Pen_) {
    FillRect(r);
    return;
  }
  if (r.IsEmpty()) return;
  const TPixels p = Pixels();
  p.Fill(r.Top, r.Left, r.Right, *Pen_);
  for (int32_t y = std::max(r.Top + 1, 0); y < std::min(r.Bottom - 1, p.Height); ++y) {
    p.Set(r.Left, y, *Pen_);
    p.Fill(y, r.Left + 1, r.Right - 1, Brush_);
    p.Set(r.Right - 1, y, *Pen_);
  }
  if (r.Bottom - 1 > r.Top) p.Fill(r.Bottom - 1, r.Left, r.Right, *Pen_);
}

const std::vector<TCanvas::TSpan>& TCanvas::EllipseSpans(int32_t Width, int32_t Height) {
  if (Width == SpansWidth_ && Height == SpansHeight_) return Spans_;
  Spans_.assign(static_cast<size_t>(Height), TSpan{0, 0});
  // Pixel (x, y) belongs to the ellipse when its centre lies strictly inside the ellipse
  // of semi-axes sqrt((W / 2)^2 - 1/4) and sqrt((H / 2)^2 - 1/4) about the middle of r:
  // in units of half pixels, (2x + 1 - W)^2 / (W^2 - 1) + (2y + 1 - H)^2 / (H^2 - 1) < 1,
  // kept in integers. For a circle this is the figure of the midpoint algorithm. Taking
  // the plain inscribed ellipse instead would make a 3 by 3 ellipse a full square (its
  // corner centres lie inside it), no longer a disc; from 4 by 4 up to 31 by 31 both
  // rules give the same pixels. One pixel wide or high, the ellipse is all of r.
  const long long A = static_cast<long long>(Width) * Width - 1,
                  B = static_cast<long long>(Height) * Height - 1;
  for (int32_t y = 0; y < Height; ++y) {
    const long long dy = 2LL * y + 1 - Height;
    const long long Room = A * B - dy * dy * A;
    int32_t From = Width, To = 0;
    for (int32_t x = 0; x < Width; ++x) {
      const long long dx = 2LL * x + 1 - Width;
      if (A == 0 || B == 0 || dx * dx * B < Room) {
        From = std::min(From, x);
        To = x + 1;
      }
    }
    Spans_[static_cast<size_t>(y)] = From < To ? TSpan{From, To} : TSpan{0, 0};
  }
  SpansWidth_ = Width;
  SpansHeight_ = Height;
  return Spans_;
}

void TCanvas::Ellipse(TRect r) {
  if (r.IsEmpty()) return;
  const TPixels p = Pixels();
  const std::vector<TSpan>& Spans = EllipseSpans(r.Width(), r.Height());
  const auto Inside = [&](int32_t x, int32_t y) {
    if (y < 0 || y >= r.Height()) return false;
    const TSpan& s = Spans[static_cast<size_t>(y)];
    return x >= s.From && x < s.To;
  };
  for (int32_t y = 0; y < r.Height(); ++y) {
    const TSpan& s = Spans[static_cast<size_t>(y)];
    if (s.From >= s.To) continue;
    const int32_t Row = r.Top + y;
    if (!Pen_) {
      p.Fill(Row, r.Left + s.From, r.Left + s.To, Brush_);
      continue;
    }
    for (int32_t x = s.From; x < s.To; ++x) {
      const bool Edge = x == s.From || x == s.To - 1 || !Inside(x, y - 1) || !Inside(x, y + 1);
      p.Set(r.Left + x, Row, Edge ? *Pen_ : Brush_);
    }
  }
}

void TCanvas::MoveTo(int32_t x, int32_t y) {
  PenX_ = x;
  PenY_ = y;
}

void TCanvas::LineTo(int32_t x, int32_t y) {
  if (Pen_) {
    const TPixels p = Pixels();
    // Bresenham from the current point, stopping before the end point.
    int32_t cx = PenX_, cy = PenY_;
    const int32_t dx = std::abs(x - cx), dy = -std::abs(y - cy);
    const int32_t sx = cx < x ? 1 : -1, sy = cy < y ? 1 : -1;
    int32_t Err = dx + dy;
    while (cx != x || cy != y) {
      p.Set(cx, cy, *Pen_);
      const int32_t e2 = 2 * Err;
      if (e2 >= dy) {
        Err += dy;
        cx += sx;
      }
      if (e2 <= dx) {
        Err += dx;
        cy += sy;
      }
    }
  }
  MoveTo(x, y);
}

int32_t TCanvas::TextWidth(const std::string& Text) {
  if (const auto It = Widths_.find(Text); It != Widths_.end()) return It->second;
  if (!Metrics_) Metrics_ = std::make_unique<QFontMetrics>(Font_, &MetricsDevice_);
  const int32_t Width = Metrics_->horizontalAdvance(QString::fromStdString(Text));
  Widths_.emplace(Text, Width);
  return Width;
}

int32_t TCanvas::TextHeight(const std::string&) {
  // The toolkit's line height does not depend on the text.
  if (!Metrics_) Metrics_ = std::make_unique<QFontMetrics>(Font_, &MetricsDevice_);
  return Metrics_->height();
}

void TCanvas::TextRect(TRect r, int32_t x, int32_t y, const std::string& Text) {
  if (r.IsEmpty()) return;
  const TTextBox Key{r.Width(), r.Height(), x - r.Left, y - r.Top, Brush_, TextColor_.rgb(), Text};
  auto It = std::find_if(TextBoxes_.begin(), TextBoxes_.end(),
                         [&](const auto& Entry) { return Entry.first == Key; });
  if (It == TextBoxes_.end()) {
    QImage Box(r.Width(), r.Height(), QImage::Format_RGB32);
    Box.fill(Brush_);
    {
      QPainter Painter(&Box);
      Painter.setFont(Font_);
      Painter.setPen(TextColor_);
      const QFontMetrics Metrics(Font_, &Box);
      Painter.drawText(QPoint(Key.Dx, Key.Dy + Metrics.ascent()), QString::fromStdString(Text));
    }
    if (TextBoxes_.size() >= kMaxTextBoxes) TextBoxes_.erase(TextBoxes_.begin());
    TextBoxes_.emplace_back(Key, std::move(Box));
    It = TextBoxes_.end() - 1;
  }
  CopyRect(r, It->second, TRect{0, 0, r.Width(), r.Height()});
}

void TCanvas::CopyRect(TRect Dest, const QImage& Source, TRect Src) {
  if (Dest.IsEmpty() || Src.IsEmpty() || Source.isNull()) return;
  const TPixels p = Pixels();
  if (Dest.Width() != Src.Width() || Dest.Height() != Src.Height() ||
      Source.format() != QImage::Format_RGB32) {
    QPainter Painter(Image_);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.drawImage(ToQRect(Dest), Source, ToQRect(Src));
    return;
  }
  // One to one: row copies, clipped to both images.
  const int32_t dx = Src.Left - Dest.Left, dy = Src.Top - Dest.Top;
  const int32_t L = std::max({Dest.Left, 0, -dx}),
                R = std::min({Dest.Right, p.Width, Source.width() - dx});
  const int32_t T = std::max({Dest.Top, 0, -dy}),
                B = std::min({Dest.Bottom, p.Height, Source.height() - dy});
  if (L >= R) return;
  const auto* SourceBits = reinterpret_cast<const QRgb*>(Source.constBits());
  const qsizetype SourceStride = Source.bytesPerLine() / 4;
  for (int32_t y = T; y < B; ++y)
    std::memcpy(p.Row(y) + L, SourceBits + (y + dy) * SourceStride + L + dx,
                static_cast<size_t>(R - L) * sizeof(QRgb));
}

}  // namespace zv
