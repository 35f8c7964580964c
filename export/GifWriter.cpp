#include "export/GifWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "log/Format.h"
#include "log/ZuviranException.h"

namespace zv {

namespace {

constexpr int32_t kMaxColours = 255;  // the 256th entry is the transparent one

int BitsFor(int32_t Entries) {
  int Bits = 1;
  while ((1 << Bits) < Entries) ++Bits;
  return Bits;
}

}  // namespace

// Colours to indices: an open-addressing table keyed by the colour (never 0: every pixel
// of the buffer is opaque), with the last hit kept, since neighbouring pixels mostly agree.
struct TGifWriter::TPalette {
  static constexpr size_t kSlots = 1024;
  std::array<QRgb, kSlots> Keys{};
  std::array<uint8_t, kSlots> Values{};
  std::vector<QRgb> Colours;
  QRgb LastKey = 0;
  int LastValue = -1;

  static size_t Slot(QRgb Key) { return (Key * 2654435761u) >> 22 & (kSlots - 1); }

  int Find(QRgb Key) {
    if (Key == LastKey && LastValue >= 0) return LastValue;
    for (size_t s = Slot(Key);; s = (s + 1) & (kSlots - 1)) {
      if (Keys[s] == Key) {
        LastKey = Key;
        return LastValue = Values[s];
      }
      if (Keys[s] == 0) return -1;
    }
  }
  // Adds Key unless the palette is full; returns its index or -1.
  int Add(QRgb Key) {
    const int Known = Find(Key);
    if (Known >= 0) return Known;
    if (static_cast<int32_t>(Colours.size()) >= kMaxColours) return -1;
    size_t s = Slot(Key);
    while (Keys[s] != 0) s = (s + 1) & (kSlots - 1);
    Keys[s] = Key;
    Values[s] = static_cast<uint8_t>(Colours.size());
    Colours.push_back(Key);
    return Values[s];
  }
  int Transparent() const { return static_cast<int>(Colours.size()); }
  int Nearest(QRgb Key) const {
    int Best = 0;
    long Distance = -1;
    for (size_t i = 0; i < Colours.size(); ++i) {
      const long dr = qRed(Key) - qRed(Colours[i]), dg = qGreen(Key) - qGreen(Colours[i]),
                 db = qBlue(Key) - qBlue(Colours[i]);
      const long d = dr * dr + dg * dg + db * db;
      if (Distance < 0 || d < Distance) Distance = d, Best = static_cast<int>(i);
    }
    return Best;
  }
  // The GIF colour map: the colours, the transparent entry, padded to a power of two.
  ColorMapObject* MakeMap() const {
    const int Entries = 1 << BitsFor(Transparent() + 1);
    std::vector<GifColorType> Map(static_cast<size_t>(Entries), GifColorType{0, 0, 0});
    for (size_t i = 0; i < Colours.size(); ++i)
      Map[i] = {static_cast<GifByteType>(qRed(Colours[i])),
                static_cast<GifByteType>(qGreen(Colours[i])),
                static_cast<GifByteType>(qBlue(Colours[i]))};
    return GifMakeMapObject(Entries, Map.data());
  }
};

TGifWriter::TGifWriter(const std::string& Path, std::vector<QRgb> Colours)
    : Path_(Path), Colours_(std::move(Colours)) {
  int Error = 0;
  File_ = EGifOpenFileName(Path.c_str(), false, &Error);
  if (!File_) Fail(Error);
  EGifSetGifVersion(File_, true);
}

TGifWriter::~TGifWriter() {
  Abandon();
}

void TGifWriter::Abandon() noexcept {
  if (File_) {
    int Error = 0;
    EGifCloseFile(File_, &Error);
    File_ = nullptr;
  }
}

void TGifWriter::Fail(int Error) const {
  std::string Reason;
  switch (Error) {
    case E_GIF_ERR_OPEN_FAILED:
      Reason = "Файл не открывается для записи.";
      break;
    case E_GIF_ERR_WRITE_FAILED:
    case E_GIF_ERR_CLOSE_FAILED:
      Reason = "Ошибка записи (нет места на диске?).";
      break;
    case E_GIF_ERR_NOT_ENOUGH_MEM:
      Reason = "Не хватает памяти.";
      break;
    default:
      Reason = Format("Ошибка giflib %d.", Error);
      break;
  }
  throw Exception(Format("Не удалось записать файл \"%s\". %s", Path_, Reason));
}

void TGifWriter::WriteHeader(const QImage& First) {
  TPalette Palette;
  for (QRgb c : Colours_) Palette.Add(c | 0xFF000000u);
  for (int y = 0; y < First.height(); ++y) {
    const auto* Row = reinterpret_cast<const QRgb*>(First.constScanLine(y));
    for (int x = 0; x < First.width(); ++x)
      if (Palette.Find(Row[x]) < 0) Palette.Add(Row[x]);
  }
  Global_ = std::make_unique<TPalette>(Palette);
  ColorMapObject* Map = Palette.MakeMap();
  const int Result =
      EGifPutScreenDesc(File_, First.width(), First.height(), Map->BitsPerPixel, 0, Map);
  GifFreeMapObject(Map);
  if (Result == GIF_ERROR) Fail(File_->Error);
  // Loop for ever: the application extension that viewers read for it.
  static const char kLoopName[] = "NETSCAPE2.0";
  static const GifByteType kLoop[3] = {1, 0, 0};
  if (EGifPutExtensionLeader(File_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(File_, 11, kLoopName) == GIF_ERROR ||
      EGifPutExtensionBlock(File_, 3, kLoop) == GIF_ERROR ||
      EGifPutExtensionTrailer(File_) == GIF_ERROR)
    Fail(File_->Error);
}

void TGifWriter::AddFrame(const QImage& Given, int32_t DelayMs) {
  const QImage Picture =
      Given.format() == QImage::Format_RGB32 ? Given : Given.convertToFormat(QImage::Format_RGB32);
  if (Frames_ == 0) {
    WriteHeader(Picture);
    WriteFrame(Picture, 0, 0, Picture.width(), Picture.height(), false, DelayMs);
  } else {
    if (Picture.size() != Previous_.size())
      throw Exception(Format("Не удалось записать файл \"%s\". Размер кадра изменился.", Path_));
    // The rectangle of the pixels that changed.
    const int W = Picture.width(), H = Picture.height();
    const size_t RowBytes = static_cast<size_t>(W) * sizeof(QRgb);
    int Top = -1, Bottom = -1, Left = W, Right = -1;
    for (int y = 0; y < H; ++y) {
      const auto* Now = reinterpret_cast<const QRgb*>(Picture.constScanLine(y));
      const auto* Before = reinterpret_cast<const QRgb*>(Previous_.constScanLine(y));
      if (std::memcmp(Now, Before, RowBytes) == 0) continue;
      if (Top < 0) Top = y;
      Bottom = y;
      int x = 0;
      while (Now[x] == Before[x]) ++x;
      Left = std::min(Left, x);
      x = W - 1;
      while (Now[x] == Before[x]) --x;
      Right = std::max(Right, x);
    }
    if (Top < 0)  // nothing changed: one transparent pixel keeps the frame's time
      WriteFrame(Picture, 0, 0, 1, 1, true, DelayMs);
    else
      WriteFrame(Picture, Left, Top, Right - Left + 1, Bottom - Top + 1, true, DelayMs);
  }
  Previous_ = Picture;
  ++Frames_;
}

void TGifWriter::WriteFrame(const QImage& Picture, int32_t Left, int32_t Top, int32_t Width,
                            int32_t Height, bool Transparent, int32_t DelayMs) {
  TPalette& Global = *Global_;
  std::vector<uint8_t> Indices(static_cast<size_t>(Width) * static_cast<size_t>(Height));
  // First with the global palette; a colour it lacks sends the frame to a palette of its own.
  const auto Map = [&](TPalette& Palette, bool Grow) {
    size_t i = 0;
    for (int y = Top; y < Top + Height; ++y) {
      const auto* Now = reinterpret_cast<const QRgb*>(Picture.constScanLine(y)) + Left;
      const QRgb* Before =
          Transparent ? reinterpret_cast<const QRgb*>(Previous_.constScanLine(y)) + Left : nullptr;
      for (int x = 0; x < Width; ++x, ++i) {
        if (Before && Now[x] == Before[x]) {
          Indices[i] = static_cast<uint8_t>(kMaxColours);  // fixed up below
          continue;
        }
        int Index = Grow ? Palette.Add(Now[x]) : Palette.Find(Now[x]);
        if (Index < 0) {
          if (!Grow) return false;
          Index = Palette.Nearest(Now[x]);
        }
        Indices[i] = static_cast<uint8_t>(Index);
      }
    }
    return true;
  };
  TPalette Local;
  TPalette* Used = &Global;
  if (!Map(Global, false)) {
    Map(Local, true);
    Used = &Local;
  }
  const int Clear = Used->Transparent();
  if (Transparent) {
    size_t i = 0;
    for (int y = Top; y < Top + Height; ++y) {
      const auto* Now = reinterpret_cast<const QRgb*>(Picture.constScanLine(y)) + Left;
      const auto* Before = reinterpret_cast<const QRgb*>(Previous_.constScanLine(y)) + Left;
      for (int x = 0; x < Width; ++x, ++i)
        if (Now[x] == Before[x]) Indices[i] = static_cast<uint8_t>(Clear);
    }
  }

  GraphicsControlBlock Control{};
  Control.DisposalMode = DISPOSE_DO_NOT;
  Control.UserInputFlag = false;
  Control.DelayTime = std::clamp((DelayMs + 5) / 10, 1, 65535);
  Control.TransparentColor = Transparent ? Clear : NO_TRANSPARENT_COLOR;
  GifByteType Extension[4];
  EGifGCBToExtension(&Control, Extension);
  if (EGifPutExtension(File_, GRAPHICS_EXT_FUNC_CODE, 4, Extension) == GIF_ERROR)
    Fail(File_->Error);
  ColorMapObject* LocalMap = Used == &Local ? Local.MakeMap() : nullptr;
  const int Result = EGifPutImageDesc(File_, Left, Top, Width, Height, false, LocalMap);
  if (LocalMap) GifFreeMapObject(LocalMap);
  if (Result == GIF_ERROR) Fail(File_->Error);
  for (int y = 0; y < Height; ++y)
    if (EGifPutLine(File_, Indices.data() + static_cast<size_t>(y) * static_cast<size_t>(Width),
                    Width) == GIF_ERROR)
      Fail(File_->Error);
}

void TGifWriter::Close() {
  if (!File_) return;
  int Error = 0;
  GifFileType* File = File_;
  File_ = nullptr;
  if (EGifCloseFile(File, &Error) == GIF_ERROR) Fail(Error);
}

}  // namespace zv
