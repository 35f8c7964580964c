#include "export/TurnPictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/AtomicFile.h"
#include "base/Format.h"
#include "base/ZuviranException.h"
#include "draw/SmellLayer.h"
#include "export/GifWriter.h"
#include "log/GameEvents.h"
#include "log/Log.h"

namespace zv {

QImage RenderTurn(const TLog& Log, int32_t Turn, const TPictureOptions& Options) {
  const TTurnIndex Index(Log);
  const int32_t Events = Index.EventsUpTo(Turn);
  TWorldPicture Picture(Options);
  for (int32_t i = 0; i < Events; ++i) Log.GetEvent(i)->Apply(Picture);
  return Picture.Picture();
}

std::vector<int32_t> AnimationTurns(const TAnimationRange& Range, int32_t CompleteTurns) {
  const int32_t To = Range.To < 0 ? CompleteTurns : Range.To;
  if (Range.Every < 1) throw Exception("Шаг между кадрами должен быть не меньше 1.");
  if (Range.From < 0) throw Exception("Номер хода не может быть отрицательным.");
  if (To > CompleteTurns)
    throw Exception("В логе только " + CompleteTurnsText(CompleteTurns) + ".");
  if (Range.From > To)
    throw Exception(Format("Начальный ход %d позже конечного %d.", Range.From, To));
  std::vector<int32_t> Turns;
  for (int32_t t = Range.From; t <= To; t += Range.Every) {
    Turns.push_back(t);
    if (t > To - Range.Every) break;  // no overflow past To
  }
  if (Turns.back() != To) Turns.push_back(To);
  return Turns;
}

std::vector<QRgb> DrawingColours(const TWorldRenderer& Renderer, bool Debug) {
  std::vector<QRgb> Colours = {TWorldRenderer::kMapColor, TWorldRenderer::kLineColor,
                               Renderer.MarginColor().rgb(), Renderer.TextColor().rgb()};
  for (QRgb c : TWorldRenderer::kHillColors) Colours.push_back(c);
  // The food's fills and outlines: b = min(255, 255 n / 5), h = b / 2.
  for (int n = 1; n <= 5; ++n) {
    const int b = std::min(255, 255 * n / 5), h = b / 2;
    Colours.push_back(qRgb(255 - b, 255 - b, 255 - b));
    Colours.push_back(qRgb(255 - h, 255 - h, 255 - h));
  }
  if (Debug)
    for (int i = 0; i <= 100; i += 2) Colours.push_back(qRgb(255 - i / 2, 255, 255 - i / 2));
  return Colours;
}

std::vector<QRgb> HeatColours(int32_t Hill) {
  std::vector<QRgb> Colours;
  if (Hill < 0 || Hill >= static_cast<int32_t>(TWorldRenderer::kHillColors.size())) return Colours;
  // The heat over the white map, at each of its steps.
  QImage Probe(1, 1, QImage::Format_RGB32);
  const QRgb Colour = TWorldRenderer::kHillColors[static_cast<size_t>(Hill)];
  for (int Step = 1; Step <= 8; ++Step) {
    const int Intensity = Step * 12;
    Probe.fill(TWorldRenderer::kMapColor);
    QPainter Painter(&Probe);
    Painter.fillRect(0, 0, 1, 1,
                     QColor(qRed(Colour), qGreen(Colour), qBlue(Colour), HeatAlpha(Intensity)));
    Painter.end();
    Colours.push_back(Probe.pixel(0, 0));
  }
  return Colours;
}

namespace {

// The frames go to the GIF through threads of their own: one finds what changed and its
// palette indices, several compress a frame each, one writes them in order; so drawing
// the next turns and the steps of the frames before overlap. At most a few frames wait at each
// step; an error of either stops the drawing at its next frame and is raised there.
// Where those threads cannot be started (a process limit), each frame takes all three
// steps in Push, and one that cannot get a thread to compress it is compressed by the
// writing thread.
class TFramePipe {
 public:
  explicit TFramePipe(std::unique_ptr<TGifWriter> Writer) : Writer_(std::move(Writer)) {
    try {
      Preparing_ = std::thread([this] { RunPrepare(); });
      Writing_ = std::thread([this] { RunWrite(); });
    } catch (const std::system_error&) {
      if (Preparing_.joinable()) {
        {
          std::lock_guard Lock(Mutex_);
          Done_ = Abandon_ = true;
        }
        Changed_.notify_all();
        Preparing_.join();
        Done_ = Abandon_ = Prepared_ = false;
      }
      Direct_ = true;
    }
  }
  ~TFramePipe() { Finish(false); }

  void Push(QImage Picture, int32_t DelayMs) {
    if (Direct_) {
      TGifFramePtr Frame = Writer_->Prepare(Picture, DelayMs);
      Writer_->Encode(*Frame);
      Writer_->Write(std::move(Frame));
      return;
    }
    std::unique_lock Lock(Mutex_);
    Changed_.wait(Lock, [this] { return Pictures_.size() < kMaxWaiting || Error_; });
    if (Error_) std::rethrow_exception(Error_);
    Pictures_.push_back({std::move(Picture), DelayMs});
    Changed_.notify_all();
  }

  // Waits for the frames on their way; with Close the file is finished, else abandoned.
  // With Close, raises the error of either step.
  void Finish(bool Close) {
    {
      std::lock_guard Lock(Mutex_);
      if (Done_) return;
      Done_ = true;
      Abandon_ = !Close;
    }
    Changed_.notify_all();
    if (Preparing_.joinable()) Preparing_.join();
    if (Writing_.joinable()) Writing_.join();
    if (Close && !Error_)
      Writer_->Close();
    else
      Writer_->Abandon();
    if (Error_ && Close) std::rethrow_exception(std::exchange(Error_, nullptr));
  }

 private:
  static constexpr size_t kMaxWaiting = 6;
  struct TPicture {
    QImage Picture;
    int32_t DelayMs;
  };

  void Failed() {
    std::lock_guard Lock(Mutex_);
    if (!Error_) Error_ = std::current_exception();
    Changed_.notify_all();
  }

  void RunPrepare() {
    for (;;) {
      TPicture Next;
      {
        std::unique_lock Lock(Mutex_);
        Changed_.wait(Lock, [this] {
          return (!Pictures_.empty() && Frames_.size() < kMaxWaiting) || Done_ || Error_;
        });
        if (Abandon_ || Error_ || Pictures_.empty()) {
          Prepared_ = true;
          Changed_.notify_all();
          return;
        }
        Next = std::move(Pictures_.front());
        Pictures_.pop_front();
      }
      Changed_.notify_all();
      try {
        // Shared, so that a thread that does not start leaves the frame here.
        auto Frame = std::make_shared<TGifFramePtr>(Writer_->Prepare(Next.Picture, Next.DelayMs));
        const auto Encode = [this, Frame] {
          Writer_->Encode(**Frame);
          return std::move(*Frame);
        };
        // Compressed on a thread of its own, several frames at once; without one, by the
        // writing thread when it comes to the frame.
        std::future<TGifFramePtr> Encoded;
        try {
          Encoded = std::async(std::launch::async, Encode);
        } catch (const std::system_error&) {
          Encoded = std::async(std::launch::deferred, Encode);
        }
        std::lock_guard Lock(Mutex_);
        Frames_.push_back(std::move(Encoded));
        Changed_.notify_all();
      } catch (...) {
        Failed();
        std::lock_guard Lock(Mutex_);
        Prepared_ = true;
        return;
      }
    }
  }

  void RunWrite() {
    for (;;) {
      std::future<TGifFramePtr> Encoding;
      {
        std::unique_lock Lock(Mutex_);
        Changed_.wait(Lock, [this] { return !Frames_.empty() || Prepared_ || Error_; });
        if (Abandon_ || Error_ || Frames_.empty()) return;
        Encoding = std::move(Frames_.front());
        Frames_.pop_front();
      }
      Changed_.notify_all();
      try {
        Writer_->Write(Encoding.get());
      } catch (...) {
        Failed();
        return;
      }
    }
  }

  std::unique_ptr<TGifWriter> Writer_;
  std::mutex Mutex_;
  std::condition_variable Changed_;
  std::deque<TPicture> Pictures_;
  std::deque<std::future<TGifFramePtr>> Frames_;  // in order, being compressed
  std::exception_ptr Error_;
  bool Done_ = false;
  bool Abandon_ = false;
  bool Prepared_ = false;  // the preparing thread has ended
  bool Direct_ = false;    // no threads: Push takes every step
  // Last: they start once everything above exists.
  std::thread Preparing_;
  std::thread Writing_;
};

}  // namespace

bool ExportGif(const TLog& Log, const std::string& Path, const TPictureOptions& Options,
               const TAnimationRange& Range,
               const std::function<bool(int32_t Done, int32_t Total)>& Progress) {
  const TTurnIndex Index(Log);
  const std::vector<int32_t> Turns = AnimationTurns(Range, Index.CompleteTurns());
  TWorldPicture Replay(Options);
  // Debug mode redraws everything at each end of turn: only the shown turns need drawing.
  const bool Skip = Replay.DebugMode();
  const auto Total = static_cast<int32_t>(Turns.size());
  // The animation takes the place of the file Path only when it is complete; one given up
  // or failed leaves Path as it was.
  TAtomicFile File(Path, "файл анимации");
  std::optional<TFramePipe> Pipe;
  {
    std::vector<QRgb> Colours = DrawingColours(Replay.Renderer(), Replay.DebugMode());
    for (QRgb c : HeatColours(Options.SmellHill)) Colours.push_back(c);
    Pipe.emplace(std::make_unique<TGifWriter>(File.WritePath(), std::move(Colours), Path));
    int32_t Applied = 0;
    for (int32_t Frame = 0; Frame < Total; ++Frame) {
      const int32_t Turn = Turns[static_cast<size_t>(Frame)];
      const int32_t Events = Index.EventsUpTo(Turn);
      for (; Applied < Events; ++Applied) {
        if (Skip) Replay.SetDrawing(Applied == Events - 1 || Turn == 0);
        Log.GetEvent(Applied)->Apply(Replay);
      }
      QImage Picture = Replay.Picture();
      if (Picture.isNull()) throw Exception("В логе нет карты: рисовать нечего.");
      Pipe->Push(std::move(Picture), Range.DelayMs);
      if (Progress && !Progress(Frame + 1, Total)) return false;
    }
    Pipe->Finish(true);
  }
  Pipe.reset();
  File.Commit();
  return true;
}

}  // namespace zv

namespace zv {

void SavePicture(const QImage& Picture, const std::string& Path) {
  // Encoded in memory first: the image writer does not report a file's write errors (a
  // full disk), which the file helper does.
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  if (!Buffer.open(QIODevice::WriteOnly) || !Picture.save(&Buffer, "PNG"))
    throw EInOutError(Format("Не удалось записать рисунок \"%s\": его не удалось сжать.", Path));
  WriteFileAtomically(Path, std::string_view(Bytes.constData(), static_cast<size_t>(Bytes.size())),
                      "рисунок");
}

}  // namespace zv
