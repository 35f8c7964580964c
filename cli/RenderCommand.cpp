// zuviran-cli render: the map control's picture of a saved log after a given turn, as a PNG
// file, drawn without a screen (Qt's offscreen platform unless another one is named).
#include <ostream>
#include <vector>

#include "cli/Command.h"
#include "cli/OutputPaths.h"
#include "cli/Parser.h"

#ifdef ZUVIRAN_HAVE_DRAW

#include <QImage>
#include <QPainter>
#include <QString>

#include "base/Format.h"
#include "base/SystemError.h"
#include "cli/HeadlessToolkit.h"
#include "draw/NoteOverlay.h"
#include "draw/WorldPicture.h"
#include "export/TurnPictures.h"
#include "log/Log.h"
#include "log/TurnIndex.h"
#include "meta/GameMetaReader.h"
#include "meta/MetaHeader.h"
#include "meta/NoteBook.h"

namespace zv {

namespace {

// Parsing fills the fields through the bindings made in the constructor, and Run then works from
// them. One run writes either a single PNG, by applying the log's events to a world picture, or a
// GIF through RunGif. Both take their drawing settings from PictureOptions.
class TRenderCommand : public TCommand {
 public:
  // The options are bound to this object's fields by reference, so the object must stay alive and
  // in place until the command line is parsed.
  explicit TRenderCommand(CLI::App& Parent) {
    CLI::App* Sub =
        Parent.add_subcommand("render", "Нарисовать карту партии по её логу в файл PNG");
    Sub->add_option("LOG", LogPath_, "Файл лога")->required();
    // The option itself is kept because the value can't tell an absent --turn from an explicit
    // "--turn -1": both leave -1 in Turn_.
    TurnOption_ = Sub->add_option(
        "--turn", Turn_,
        "Нарисовать карту после стольких полных ходов: от 0 до числа полных ходов в логе, "
        "иначе ошибка с кодом 2 (по умолчанию — конец игры)");
    Sub->add_option("--cell-size", CellSize_, "Размер клетки в точках: от 2 до 32")
        ->capture_default_str();
    Sub->add_flag("--debug", Debug_, "Режим отладки: показывать запахи");
    SmellOption_ =
        Sub->add_option("--smell", SmellHill_,
                        "Запах одной колонии (муравейник по номеру в логе, с 0) тепловым слоем");
    Sub->add_option("--background", BackgroundPath_, "Фоновый рисунок под картой")
        ->check(ExistingFileRu("фоновый рисунок"))
        ->type_name("ФАЙЛ");
    Sub->add_flag("--notes", Notes_,
                  "Нарисовать отметки заметок игроков этого хода (из файла <лог>.meta)");
    CLI::Option* Output = Sub->add_option("-o,--output", OutputPath_, "Куда записать рисунок PNG");
    CLI::Option* Gif =
        Sub->add_option("--gif", GifPath_, "Записать анимацию GIF ходов партии вместо рисунка");
    // The parser refuses -o or --turn together with --gif, so Run needn't handle such mixtures.
    // The animation options below need --gif in turn.
    Output->excludes(Gif);
    TurnOption_->excludes(Gif);
    Sub->add_option("--from", Range_.From, "Анимация: первый ход (по умолчанию 0)")->needs(Gif);
    Sub->add_option("--to", Range_.To, "Анимация: последний ход (по умолчанию конец игры)")
        ->needs(Gif);
    Sub->add_option("--every", Range_.Every, "Анимация: кадр через столько ходов")
        ->capture_default_str()
        ->needs(Gif);
    Sub->add_option("--delay", Range_.DelayMs, "Анимация: показ кадра в миллисекундах")
        ->capture_default_str()
        ->needs(Gif);
    // The two rows of the bad-input code are one sentence split over two lines of the help.
    Sub->footer(ExitCodesHelp({
        {kExitDone, "рисунок или анимация записаны"},
        {kExitFailed, "лог не читается, в нём нет карты или файл не записан (прежний цел)"},
        {kExitBadInput, "неверные параметры, ход вне лога, вывод не годится (папка, нет папки,"},
        {kExitBadInput, "или это тот же файл, что лог или его сведения <лог>.meta.gz)"},
    }));
  }

  // Checks go from cheap to dear: option values, then file names, then the log and the pictures.
  // Bad input returns kExitBadInput; a log, notes or output that fails returns kExitFailed.
  int Run(std::ostream&, std::ostream& Err) override {
    if (CellSize_ < 2 || CellSize_ > 32) {
      Err << "Размер клетки должен быть от 2 до 32.\n";
      return kExitBadInput;
    }
    // Without this check "--turn -3" would pass for the default further down and quietly draw the
    // end of the game.
    if (TurnOption_->count() > 0 && Turn_ < 0) {
      Err << "Номер хода не может быть отрицательным.\n";
      return kExitBadInput;
    }
    // The same holds here: a negative number given by hand would otherwise mean "no smell layer".
    if (SmellOption_->count() > 0 && SmellHill_ < 0) {
      Err << "Номер муравейника не может быть отрицательным.\n";
      return kExitBadInput;
    }
    // The parser rules out both outputs at once but not the lack of both, which is caught here.
    if (OutputPath_.empty() && GifPath_.empty()) {
      Err << "Укажите файл рисунка (-o) или анимации (--gif).\n";
      return kExitBadInput;
    }
    // These are the bounds that need no log. Whether the range fits the game's turns is checked in
    // RunGif, once the log is loaded.
    if (!GifPath_.empty() && (Range_.Every < 1 || Range_.DelayMs < 0 || Range_.From < 0)) {
      Err << "Шаг кадров должен быть не меньше 1, ходы и показ кадра — не меньше 0.\n";
      return kExitBadInput;
    }
    // The background joins the log's files as an input, so that an output naming any of them is
    // refused before anything is written.
    std::vector<TNamedFile> Inputs = LogFiles(LogPath_);
    if (!BackgroundPath_.empty()) Inputs.push_back({BackgroundPath_, "фоновый рисунок"});
    const TNamedFile Output = GifPath_.empty() ? TNamedFile{OutputPath_, "рисунок"}
                                               : TNamedFile{GifPath_, "файл анимации"};
    if (const std::string Problem = OutputFilesProblem(Inputs, {Output}); !Problem.empty()) {
      Err << Problem << "\n";
      return kExitBadInput;
    }
    TLog Log;
    if (!LoadLog(Log, LogPath_, Err)) return kExitFailed;
    QImage Background;
    // The parser has checked that the file exists; this catches a file that Qt can't read as an
    // image.
    if (!BackgroundPath_.empty() && !Background.load(QString::fromStdString(BackgroundPath_))) {
      Err << Format("Не удалось загрузить фоновый рисунок \"%s\".", BackgroundPath_) << "\n";
      return kExitBadInput;
    }

    // Whole turns only, as the replay shows them: the world after N turns (without
    // --turn, after the last complete one).
    const TTurnIndex Index(Log);
    const int32_t Available = Index.CompleteTurns();
    // An absent --turn is -1 and never trips this.
    if (Turn_ > Available) {
      Err << "В логе только " + CompleteTurnsText(Available) + "."
          << "\n";
      return kExitBadInput;
    }
    // For a log of 120 complete turns, no --turn gives 120, "--turn 0" gives the world before the
    // first turn, and "--turn 121" was refused above.
    const int32_t Shown = Turn_ >= 0 ? Turn_ : Available;

    TNoteBook NoteBook;
    // Notes cut short give a warning and the part that was read is still used; notes that can't be
    // read at all end the command.
    if (Notes_) {
      try {
        NoteBook = ReadNotes(MetaPathFor(LogPath_));
        if (NoteBook.CutShort()) Err << MetaCutShortMessage(MetaPathFor(LogPath_)) << "\n";
      } catch (const std::exception& Error) {
        Err << "Не удалось прочитать заметки: " << ErrorText(Error) << "\n";
        return kExitFailed;
      }
    }

    // The application comes last: a bad log or picture needs no toolkit to be reported.
    const THeadlessToolkit Toolkit;
    if (SmellHill_ >= 0) {
      // Colonies are numbered from 0 in the order of their AddHill events, so a log with two of
      // them accepts 0 and 1 and refuses 2.
      int32_t Hills = 0;
      for (int32_t i = 0; i < Log.EventCount(); ++i)
        if (Log.GetEvent(i)->Kind() == TEventKind::AddHill) ++Hills;
      if (SmellHill_ >= Hills) {
        Err << Format("В логе нет муравейника %d.", SmellHill_) << "\n";
        return kExitBadInput;
      }
    }
    if (!GifPath_.empty()) return RunGif(Log, Index, Background, Err);
    // The picture the map control shows, with the chosen colony's heat layer over it.
    TWorldPicture World(PictureOptions(Background));
    const int32_t Events = Index.EventsUpTo(Shown);
    // The world is built by applying the log's events from the start; there is no jump to a later
    // turn.
    for (int32_t i = 0; i < Events; ++i) Log.GetEvent(i)->Apply(World);
    QImage Picture = World.Picture();
    // A null image here means that the events applied gave nothing to draw.
    if (Picture.isNull()) {
      Err << "В логе нет карты: рисовать нечего.\n";
      return kExitFailed;
    }
    if (Notes_ && World.State() != nullptr) {
      // The notes of the turn that led to the world drawn, over a copy of the drawing.
      QPainter Painter(&Picture);
      DrawNotes(Painter, World.Renderer(), *World.State(), NoteBook.NotesOf(Shown));
    }
    return Saved(Picture, Err);
  }

 private:
  // A write that fails is reported by an exception, which becomes a message and the exit code
  // here.
  int Saved(const QImage& Picture, std::ostream& Err) const {
    try {
      SavePicture(Picture, OutputPath_);
    } catch (const std::exception& e) {
      Err << ErrorText(e) << "\n";
      return kExitFailed;
    }
    return kExitDone;
  }

  TPictureOptions PictureOptions(const QImage& Background) const {
    TPictureOptions Options;
    Options.CellSize = CellSize_;
    Options.Debug = Debug_;
    // This is a pointer to the caller's image, not a copy, so the image must outlive the options
    // and whatever draws with them. Null stands for no background.
    Options.Background = Background.isNull() ? nullptr : &Background;
    Options.SmellHill = SmellHill_;
    return Options;
  }

  // Two separate try blocks keep the exit codes apart: a bad range is the user's input, a failed
  // export is not.
  int RunGif(const TLog& Log, const TTurnIndex& Index, const QImage& Background,
             std::ostream& Err) const {
    const TPictureOptions Options = PictureOptions(Background);
    try {
      // Called for its exception alone: the turns it returns are dropped, and ExportGif gets the
      // range itself.
      AnimationTurns(Range_, Index.CompleteTurns());
    } catch (const std::exception& e) {
      Err << ErrorText(e) << "\n";
      return kExitBadInput;
    }
    try {
      ExportGif(Log, GifPath_, Options, Range_);
    } catch (const std::exception& e) {
      Err << ErrorText(e) << "\n";
      return kExitFailed;
    }
    return kExitDone;
  }

  std::string LogPath_;
  // -1 means that no turn was asked for, since 0 is a valid turn.
  int32_t Turn_ = -1;
  CLI::Option* TurnOption_ = nullptr;
  int32_t CellSize_ = 8;
  bool Debug_ = false;
  bool Notes_ = false;
  std::string BackgroundPath_;
  std::string OutputPath_;
  std::string GifPath_;
  TAnimationRange Range_;
  int32_t SmellHill_ = -1;  // -1: no colony's smell
  CLI::Option* SmellOption_ = nullptr;
};

}  // namespace

// The command adds its subcommand to Parent while it is being built, so this must be called before
// the command line is parsed.
std::unique_ptr<TCommand> MakeRenderCommand(CLI::App& Parent) {
  return std::make_unique<TRenderCommand>(Parent);
}

}  // namespace zv

#else

namespace zv {

// Built without the Qt parts: there is no render command.
std::unique_ptr<TCommand> MakeRenderCommand(CLI::App&) {
  return nullptr;
}

}  // namespace zv

#endif
