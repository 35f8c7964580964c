// zuviran-cli new-player: writes a starter player into a new or empty folder.
#include <map>
#include <ostream>

#include "base/Format.h"
#include "cli/Command.h"
#include "cli/NewFolder.h"
#include "cli/Parser.h"
#include "cli/StarterPlayer.h"
#include "package/InstallLayout.h"

namespace zv {

namespace {

namespace fs = std::filesystem;

// Everything that can be judged from the command line alone, the name and then the language, is
// checked in Run before MakeNewFolder is called, so a wrong one returns kExitBadInput with no
// folder made.
class TNewPlayerCommand : public TCommand {
 public:
  explicit TNewPlayerCommand(CLI::App& Parent) {
    CLI::App* Sub = Parent.add_subcommand(
        "new-player",
        "Создать заготовку игрока: исходный текст, файл сборки (CMakeLists.txt или Cargo.toml) "
        "и README");
    // CLI11 keeps references to these members and fills them while parsing, so the object has to
    // stay at one address from here until Run.
    Sub->add_option("DIR", Folder_, "Новая или пустая папка для игрока")->required();
    Sub->add_option("--name", Name_,
                    "Имя игрока и его библиотеки: латинская буква, затем до 31 латинской буквы, "
                    "цифры, дефиса или подчёркивания (по умолчанию имя папки)");
    Sub->add_option("--lang", Language_, "Язык исходного текста: c, c++, python или rust")
        ->capture_default_str();
    Sub->footer(ExitCodesHelp({
        {kExitDone, "заготовка записана"},
        {kExitFailed, "папку или файл не удалось записать"},
        {kExitBadInput, "неверная командная строка, имя, язык, или папка не пуста"},
    }));
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    const fs::path Folder(Folder_);
    std::string Name = Name_;
    // Made absolute first, so that a relative DIR such as "." still yields a real folder name.
    if (Name.empty()) Name = fs::absolute(Folder).lexically_normal().filename().string();
    // A path that ends in a separator has an empty filename: "." inside /home/ants becomes
    // "/home/ants/", whose parent path "/home/ants" gives "ants". For "/" the name stays empty and
    // goes on to the check below.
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
    const std::map<std::string, TStarterLanguage> kLanguages = {
        {"c", TStarterLanguage::C},
        {"c++", TStarterLanguage::Cxx},
        {"python", TStarterLanguage::Python},
        {"rust", TStarterLanguage::Rust}};
    // The match is exact and case-sensitive: "C++" or "py" is refused.
    const auto Chosen = kLanguages.find(Language_);
    if (Chosen == kLanguages.end()) {
      Err << Format("Неизвестный язык \"%s\": нужен c, c++, python или rust.", Language_) << "\n";
      return kExitBadInput;
    }
    const TStarterLanguage Language = Chosen->second;
    // Zero means go on; another code becomes the command's own exit code.
    if (const int Code = MakeNewFolder(Folder_, "игрок пишется", Err)) return Code;

    const fs::path Program = ExecutableFolder();
    // The hint must work when pasted into a shell: an installed program is called by its bare
    // name, another by its full path, quoted here once and so not again below.
    const std::string Cli = IsInstalledProgramFolder(Program)
                                ? std::string("zuviran-cli")
                                : ShellQuoted((Program / "zuviran-cli").string());
    if (const int Code = WriteFolderFiles(
            Folder_, MakeStarterPlayer(Name, Language, PlayerKitFolder(Program), Cli), Err))
      return Code;
    const TStarterUse Use = StarterUse(Name, Language);
    Out << Format(Use.Build.empty() ? "Игрок %s записан в папку %s. Сыграть с образцами:"
                                    : "Игрок %s записан в папку %s. Собрать его и сыграть с "
                                      "образцами:",
                  Name, Folder_)
        << "\n  cd " << ShellQuoted(Folder_) << "\n";
    // An empty Build means the language has no build step, so both the wording above and this line
    // leave it out.
    if (!Use.Build.empty()) Out << "  " << Use.Build << "\n";
    Out << "  " << Cli << " play " << Use.PlayerFile << " walker forager\n";
    return kExitDone;
  }

 private:
  std::string Folder_;
  std::string Name_;
  // Has to be a key of kLanguages; the constructor body runs after this initializer, so the help
  // shows it as the default.
  std::string Language_ = "c";
};

}  // namespace

std::unique_ptr<TCommand> MakeNewPlayerCommand(CLI::App& Parent) {
  return std::make_unique<TNewPlayerCommand>(Parent);
}

}  // namespace zv
