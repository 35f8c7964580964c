// zuviran-cli new-player: writes a starter player into a new or empty folder.
#include <fstream>
#include <ostream>
#include <system_error>

#include "cli/Command.h"
#include "cli/Parser.h"
#include "cli/StarterPlayer.h"
#include "log/Format.h"
#include "package/InstallLayout.h"

namespace zv {

namespace {

namespace fs = std::filesystem;

class TNewPlayerCommand : public TCommand {
 public:
  explicit TNewPlayerCommand(CLI::App& Parent) {
    CLI::App* Sub = Parent.add_subcommand(
        "new-player", "Создать заготовку игрока: исходный текст, CMakeLists.txt и README");
    Sub->add_option("DIR", Folder_, "Новая или пустая папка для игрока")->required();
    Sub->add_option("--name", Name_,
                    "Имя игрока и его библиотеки: латинская буква, затем до 31 латинской буквы, "
                    "цифры, дефиса или подчёркивания (по умолчанию имя папки)");
    Sub->add_option("--lang", Language_, "Язык исходного текста: c или c++")->capture_default_str();
    Sub->footer(ExitCodesHelp({
        {kExitDone, "заготовка записана"},
        {kExitFailed, "папку или файл не удалось записать"},
        {kExitBadInput, "неверная командная строка, имя, язык, или папка не пуста"},
    }));
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    const fs::path Folder(Folder_);
    std::string Name = Name_;
    if (Name.empty()) Name = fs::absolute(Folder).lexically_normal().filename().string();
    if (Name.empty())
      Name = fs::absolute(Folder).lexically_normal().parent_path().filename().string();
    if (!IsValidPlayerName(Name)) {
      Err << Format(
                 "Недопустимое имя игрока \"%s\": нужна латинская буква, затем до 31 "
                 "латинской буквы, цифры, дефиса или подчёркивания (--name ИМЯ).",
                 Name)
          << "\n";
      return kExitBadInput;
    }
    if (Language_ != "c" && Language_ != "c++") {
      Err << Format("Неизвестный язык \"%s\": нужен c или c++.", Language_) << "\n";
      return kExitBadInput;
    }
    std::error_code Error;
    if (fs::exists(Folder, Error) && !fs::is_directory(Folder, Error)) {
      Err << Format("%s уже есть, и это не папка.", Folder_) << "\n";
      return kExitBadInput;
    }
    if (fs::is_directory(Folder, Error) && !fs::is_empty(Folder, Error)) {
      Err << Format("Папка %s не пуста: игрок пишется только в новую или пустую папку.", Folder_)
          << "\n";
      return kExitBadInput;
    }
    fs::create_directories(Folder, Error);
    if (Error) {
      Err << Format("Не удалось создать папку %s: %s", Folder_, Error.message()) << "\n";
      return kExitFailed;
    }

    const fs::path Program = ExecutableFolder();
    const std::string Cli = IsInstalledProgramFolder(Program)
                                ? std::string("zuviran-cli")
                                : ShellQuoted((Program / "zuviran-cli").string());
    const auto Language = Language_ == "c" ? TStarterLanguage::C : TStarterLanguage::Cxx;
    for (const TStarterFile& File :
         MakeStarterPlayer(Name, Language, PlayerKitFolder(Program), Cli)) {
      const fs::path Path = Folder / File.Name;
      std::ofstream Stream(Path, std::ios::binary | std::ios::trunc);
      Stream << File.Text;
      Stream.close();
      if (!Stream) {
        Err << Format("Не удалось записать файл %s.", Path.string()) << "\n";
        return kExitFailed;
      }
    }
    Out << Format("Игрок %s записан в папку %s. Собрать его и сыграть с образцами:", Name, Folder_)
        << "\n  cd " << ShellQuoted(Folder_) << "\n  cmake -S . -B build && cmake --build build\n  "
        << Cli << " play build/" << Name << ".so walker forager\n";
    return kExitDone;
  }

 private:
  std::string Folder_;
  std::string Name_;
  std::string Language_ = "c";
};

}  // namespace

std::unique_ptr<TCommand> MakeNewPlayerCommand(CLI::App& Parent) {
  return std::make_unique<TNewPlayerCommand>(Parent);
}

}  // namespace zv
