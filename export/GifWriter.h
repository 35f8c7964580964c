// TGifWriter: an animated GIF written frame by frame. Every frame after the first holds
// only the rectangle that changed since the frame before, its unchanged pixels
// transparent, so a replay's frames, where a few cells change per turn, stay small. The
// colours come from one palette made from the first frame and the colours the caller
// names beforehand; a frame with colours beyond it carries a palette of its own, so the
// pictures are kept exactly while they have at most 255 colours per changed rectangle
// (more are given the nearest colour of that rectangle's first 255).
#pragma once

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zv {

// A frame made ready by TGifWriter::Prepare for its Write.
struct TGifFrame;
struct TGifFrameDeleter {
  void operator()(TGifFrame* Frame) const;
};
using TGifFramePtr = std::unique_ptr<TGifFrame, TGifFrameDeleter>;

class TGifWriter {
 public:
  // Creates (or replaces) the file Path. Colours are put into the palette first, in
  // their order. Raises Exception "Не удалось записать файл \"%s\". %s" naming Shown
  // (Path when empty: a temporary file is named by the file it becomes) when the file
  // cannot be created.
  TGifWriter(const std::string& Path, std::vector<QRgb> Colours, std::string Shown = {});
  // Closes the file if Close was not called (errors are then dropped).
  ~TGifWriter();
  TGifWriter(const TGifWriter&) = delete;
  TGifWriter& operator=(const TGifWriter&) = delete;

  // Adds Picture, shown for DelayMs milliseconds (rounded to the GIF's hundredths of a
  // second, at least 1). Every picture must have the first one's size. The animation
  // loops for ever. Raises Exception as the constructor when writing fails.
  void AddFrame(const QImage& Picture, int32_t DelayMs);
  // AddFrame in two steps, which may run on two threads, one after the other for each
  // frame: Prepare (the changed rectangle, the palette indices) for every frame in order,
  // and Write of the prepared frames in the same order. Prepare raises for a picture of
  // another size, Write when writing fails.
  TGifFramePtr Prepare(const QImage& Picture, int32_t DelayMs);
  // Compresses a prepared frame; safe to run for several frames at once on other threads
  // (between their Prepare and their Write). Write compresses a frame not yet compressed.
  void Encode(TGifFrame& Frame) const;
  void Write(TGifFramePtr Frame);
  // The frames written so far.
  int32_t FrameCount() const { return Frames_; }
  // Finishes the file. Raises Exception as the constructor when that fails.
  void Close();
  // Closes the file without reporting errors (the caller removes a file it gives up).
  void Abandon() noexcept;

 private:
  struct TPalette;
  void Fail(int Error) const;
  // Fills Frame with the rectangle (Left, Top, Width, Height) of Picture.
  void MapFrame(TGifFrame& Frame, const QImage& Picture, int32_t Left, int32_t Top, int32_t Width,
                int32_t Height, bool Transparent);

  std::string Path_;  // as messages name it
  std::vector<QRgb> Colours_;
  std::FILE* File_ = nullptr;
  QImage Previous_;
  std::unique_ptr<TPalette> Global_;  // the global palette, without its transparent entry
  int32_t Prepared_ = 0;
  int32_t Frames_ = 0;
};

}  // namespace zv
