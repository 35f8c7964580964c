// Test helper: the pictures an animated GIF shows, frame by frame, decoded with giflib and
// composed as a viewer does (each frame drawn over the one before, its transparent pixels
// leaving what was there).
#pragma once

#include <gif_lib.h>

#include <QImage>

#include <string>
#include <vector>

namespace zv::test {

struct TGifFrames {
  std::vector<QImage> Pictures;  // Format_RGB32, one per frame
  std::vector<int> DelaysCs;
  std::vector<QRect> Rects;  // the rectangle each frame stores
  bool Loops = false;
  std::string Error;  // not empty when the file did not decode
};

inline TGifFrames DecodeGif(const std::string& Path) {
  TGifFrames Result;
  int Error = 0;
  GifFileType* File = DGifOpenFileName(Path.c_str(), &Error);
  if (!File) {
    Result.Error = GifErrorString(Error);
    return Result;
  }
  if (DGifSlurp(File) == GIF_ERROR) {
    Result.Error = GifErrorString(File->Error);
    DGifCloseFile(File, &Error);
    return Result;
  }
  QImage Canvas(File->SWidth, File->SHeight, QImage::Format_RGB32);
  Canvas.fill(0xFF000000);
  for (int i = 0; i < File->ImageCount; ++i) {
    const SavedImage& Image = File->SavedImages[i];
    for (int e = 0; e < Image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& Block = Image.ExtensionBlocks[e];
      if (Block.Function == APPLICATION_EXT_FUNC_CODE && Block.ByteCount == 11 &&
          std::string(reinterpret_cast<const char*>(Block.Bytes), 11) == "NETSCAPE2.0")
        Result.Loops = true;
    }
    GraphicsControlBlock Control{};
    Control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(File, i, &Control);
    const GifImageDesc& d = Image.ImageDesc;
    const ColorMapObject* Map = d.ColorMap ? d.ColorMap : File->SColorMap;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int Index = Image.RasterBits[y * d.Width + x];
        if (Index == Control.TransparentColor) continue;
        const GifColorType c = Map->Colors[Index];
        Canvas.setPixel(d.Left + x, d.Top + y, qRgb(c.Red, c.Green, c.Blue));
      }
    }
    Result.Pictures.push_back(Canvas.copy());
    Result.DelaysCs.push_back(Control.DelayTime);
    Result.Rects.push_back(QRect(d.Left, d.Top, d.Width, d.Height));
  }
  DGifCloseFile(File, &Error);
  return Result;
}

}  // namespace zv::test
