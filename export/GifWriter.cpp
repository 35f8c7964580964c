#include "export/GifWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "base/Format.h"
#include "base/ZuviranException.h"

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

TGifWriter::TGifWriter(const std::string& Path, std::vector<QRgb> Colours, std::string Shown)
    : Path_(Shown.empty() ? Path : std::move(Shown)), Colours_(std::move(Colours)) {
  File_ = std::fopen(Path.c_str(), "wb");
  if (!File_) Fail(E_GIF_ERR_OPEN_FAILED);
}

TGifWriter::~TGifWriter() {
  Abandon();
}

void TGifWriter::Abandon() noexcept {
  if (File_) {
    std::fclose(File_);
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

// A frame made ready for the file: its rectangle, the palette indices of its pixels and,
// where the shared palette lacks a colour, a palette of its own.
struct TGifFrame {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Transparent = false;
  int Clear = 0;  // the transparent index
  int32_t DelayMs = 0;
  std::vector<uint8_t> Indices;
  std::vector<QRgb> Local;  // empty: the global palette
  bool First = false;       // the file's header goes before it
  int32_t ScreenWidth = 0, ScreenHeight = 0;
  bool Encoded = false;
  std::string Bytes;  // the frame's blocks as they go into the file, once encoded
};

void TGifFrameDeleter::operator()(TGifFrame* Frame) const {
  delete Frame;
}

void TGifWriter::AddFrame(const QImage& Picture, int32_t DelayMs) {
  Write(Prepare(Picture, DelayMs));
}

TGifFramePtr TGifWriter::Prepare(const QImage& Given, int32_t DelayMs) {
  const QImage Picture =
      Given.format() == QImage::Format_RGB32 ? Given : Given.convertToFormat(QImage::Format_RGB32);
  TGifFramePtr Frame(new TGifFrame);
  Frame->DelayMs = DelayMs;
  Frame->ScreenWidth = Picture.width();
  Frame->ScreenHeight = Picture.height();
  if (Prepared_ == 0) {
    auto Palette = std::make_unique<TPalette>();
    for (QRgb c : Colours_) Palette->Add(c | 0xFF000000u);
    for (int y = 0; y < Picture.height(); ++y) {
      const auto* Row = reinterpret_cast<const QRgb*>(Picture.constScanLine(y));
      for (int x = 0; x < Picture.width(); ++x)
        if (Palette->Find(Row[x]) < 0) Palette->Add(Row[x]);
    }
    Global_ = std::move(Palette);
    Frame->First = true;
    MapFrame(*Frame, Picture, 0, 0, Picture.width(), Picture.height(), false);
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
      MapFrame(*Frame, Picture, 0, 0, 1, 1, true);
    else
      MapFrame(*Frame, Picture, Left, Top, Right - Left + 1, Bottom - Top + 1, true);
  }
  Previous_ = Picture;
  ++Prepared_;
  return Frame;
}

void TGifWriter::MapFrame(TGifFrame& Frame, const QImage& Picture, int32_t Left, int32_t Top,
                          int32_t Width, int32_t Height, bool Transparent) {
  Frame.Left = Left;
  Frame.Top = Top;
  Frame.Width = Width;
  Frame.Height = Height;
  Frame.Transparent = Transparent;
  std::vector<uint8_t>& Indices = Frame.Indices;
  Indices.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height));
  // First with the global palette; a colour it lacks sends the frame to a palette of its
  // own. Unchanged pixels take the transparent index of the palette used.
  const auto Map = [&](TPalette& Palette, bool Grow) {
    const auto Clear = static_cast<uint8_t>(Palette.Transparent());
    size_t i = 0;
    for (int y = Top; y < Top + Height; ++y) {
      const auto* Now = reinterpret_cast<const QRgb*>(Picture.constScanLine(y)) + Left;
      const QRgb* Before =
          Transparent ? reinterpret_cast<const QRgb*>(Previous_.constScanLine(y)) + Left : nullptr;
      for (int x = 0; x < Width; ++x, ++i) {
        if (Before && Now[x] == Before[x]) {
          Indices[i] = Clear;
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
  if (Map(*Global_, false)) {
    Frame.Clear = Global_->Transparent();
    return;
  }
  TPalette Local;
  Map(Local, true);
  // The local palette grew while the frame was mapped: its transparent index is only
  // known now.
  Frame.Clear = Local.Transparent();
  if (Transparent) {
    size_t i = 0;
    for (int y = Top; y < Top + Height; ++y) {
      const auto* Now = reinterpret_cast<const QRgb*>(Picture.constScanLine(y)) + Left;
      const auto* Before = reinterpret_cast<const QRgb*>(Previous_.constScanLine(y)) + Left;
      for (int x = 0; x < Width; ++x, ++i)
        if (Now[x] == Before[x]) Indices[i] = static_cast<uint8_t>(Frame.Clear);
    }
  }
  Frame.Local = Local.Colours;
}

namespace {

// giflib's output into memory.
int AppendTo(GifFileType* File, const GifByteType* Bytes, int Count) {
  static_cast<std::string*>(File->UserData)
      ->append(reinterpret_cast<const char*>(Bytes), static_cast<size_t>(Count));
  return Count;
}

}  // namespace

void TGifWriter::Encode(TGifFrame& Frame) const {
  if (Frame.Encoded) return;
  // Each frame is compressed on its own into memory, so that frames can be compressed at
  // the same time: a stream of its own whose screen (with the shared palette) giflib
  // needs, whose header is then left out unless this is the file's first frame, and
  // whose trailer is left out.
  std::string Out;
  int Error = 0;
  GifFileType* File = EGifOpen(&Out, AppendTo, &Error);
  if (!File) Fail(Error);
  const auto Check = [&](int Result) {
    if (Result != GIF_ERROR) return;
    const int Code = File->Error;
    EGifCloseFile(File, &Error);
    Fail(Code);
  };
  EGifSetGifVersion(File, true);
  ColorMapObject* Map = Global_->MakeMap();
  const int Screen =
      EGifPutScreenDesc(File, Frame.ScreenWidth, Frame.ScreenHeight, Map->BitsPerPixel, 0, Map);
  GifFreeMapObject(Map);
  Check(Screen);
  size_t Begin = Out.size();
  if (Frame.First) {
    Begin = 0;
    // Loop for ever: the application extension that viewers read for it.
    static const char kLoopName[] = "NETSCAPE2.0";
    static const GifByteType kLoop[3] = {1, 0, 0};
    Check(EGifPutExtensionLeader(File, APPLICATION_EXT_FUNC_CODE));
    Check(EGifPutExtensionBlock(File, 11, kLoopName));
    Check(EGifPutExtensionBlock(File, 3, kLoop));
    Check(EGifPutExtensionTrailer(File));
  }
  GraphicsControlBlock Control{};
  Control.DisposalMode = DISPOSE_DO_NOT;
  Control.UserInputFlag = false;
  Control.DelayTime = std::clamp((Frame.DelayMs + 5) / 10, 1, 65535);
  Control.TransparentColor = Frame.Transparent ? Frame.Clear : NO_TRANSPARENT_COLOR;
  GifByteType Extension[4];
  EGifGCBToExtension(&Control, Extension);
  Check(EGifPutExtension(File, GRAPHICS_EXT_FUNC_CODE, 4, Extension));
  ColorMapObject* LocalMap = nullptr;
  if (!Frame.Local.empty()) {
    TPalette Local;
    Local.Colours = Frame.Local;
    LocalMap = Local.MakeMap();
  }
  const int Image =
      EGifPutImageDesc(File, Frame.Left, Frame.Top, Frame.Width, Frame.Height, false, LocalMap);
  if (LocalMap) GifFreeMapObject(LocalMap);
  Check(Image);
  for (int y = 0; y < Frame.Height; ++y)
    Check(EGifPutLine(
        File, Frame.Indices.data() + static_cast<size_t>(y) * static_cast<size_t>(Frame.Width),
        Frame.Width));
  if (EGifCloseFile(File, &Error) == GIF_ERROR) Fail(Error);
  // Without the trailer that closing added.
  Frame.Bytes = Out.substr(Begin, Out.size() - Begin - 1);
  Frame.Encoded = true;
  Frame.Indices = {};
}

void TGifWriter::Write(TGifFramePtr Frame) {
  Encode(*Frame);
  if (!File_) Fail(E_GIF_ERR_WRITE_FAILED);
  if (std::fwrite(Frame->Bytes.data(), 1, Frame->Bytes.size(), File_) != Frame->Bytes.size())
    Fail(E_GIF_ERR_WRITE_FAILED);
  ++Frames_;
}

void TGifWriter::Close() {
  if (!File_) return;
  std::FILE* File = File_;
  File_ = nullptr;
  const bool Written = Frames_ > 0 && std::fputc(';', File) != EOF;
  if (std::fclose(File) != 0 || (Frames_ > 0 && !Written)) Fail(E_GIF_ERR_WRITE_FAILED);
}

}  // namespace zv
