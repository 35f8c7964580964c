#include "base/SystemError.h"

#include <cerrno>
#include <filesystem>
#include <ios>
#include <new>
#include <string_view>

#include "base/Format.h"
#include "base/ZuviranException.h"

namespace zv {

namespace {

struct TErrnoWords {
  int Code;
  const char* Words;
};

// The causes a user meets with files, folders, processes and memory; the rest keep the
// system's text, inside a Russian frame.
const TErrnoWords kErrnoWords[] = {
    {ENOENT, "файл или папка не найдены"},
    {EACCES, "нет доступа"},
    {EPERM, "нет доступа"},
    {EISDIR, "это папка, а не файл"},
    {ENOTDIR, "часть пути не является папкой"},
    {ENOSPC, "на диске нет места"},
    {EDQUOT, "исчерпана квота на диске"},
    {EROFS, "диск доступен только для чтения"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {EMFILE, "открыто слишком много файлов"},
    {ENFILE, "открыто слишком много файлов"},
    {EIO, "ошибка ввода-вывода"},
    {EEXIST, "файл уже существует"},
    {ENOTEMPTY, "папка не пуста"},
    {ELOOP, "слишком много символических ссылок"},
    {EXDEV, "файлы на разных дисках"},
    {ETXTBSY, "файл занят выполняемой программой"},
    {EBUSY, "устройство или файл заняты"},
    {EFBIG, "файл слишком велик"},
    {ENOMEM, "не хватает памяти"},
    {EAGAIN, "ресурс временно недоступен"},
    {ENOEXEC, "файл не является программой"},
    {EINVAL, "недопустимый аргумент"},
    {EPIPE, "канал закрыт читающей стороной"},
    {EBADF, "неверный дескриптор файла"},
    {EINTR, "вызов прерван сигналом"},
    {ENOSYS, "функция не поддерживается системой"},
    {EOPNOTSUPP, "операция не поддерживается"},
    {ENXIO, "нет такого устройства"},
    {ENODEV, "нет такого устройства"},
};

const char* ErrnoWords(int Code) {
  for (const TErrnoWords& w : kErrnoWords)
    if (w.Code == Code) return w.Words;
  return nullptr;
}

// The errno whose system text is Text, or 0: the loader quotes strerror in its texts.
int ErrnoOfText(std::string_view Text) {
  for (int Code = 1; Code < 256; ++Code)
    if (std::generic_category().message(Code) == Text) return Code;
  return 0;
}

std::string_view BaseName(std::string_view Path) {
  const size_t Slash = Path.find_last_of('/');
  return Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
}

// The loader's phrases (glibc's) that mean something a player's author can act on.
struct TLoaderWords {
  const char* Phrase;
  const char* Words;
};

const TLoaderWords kLoaderWords[] = {
    {"invalid ELF header", "файл не является библиотекой ELF"},
    {"file too short", "файл слишком короткий для библиотеки"},
    {"wrong ELF class", "библиотека другой разрядности, чем программа"},
    {"ELF file data encoding not little-endian", "библиотека с другим порядком байтов"},
    {"ELF file data encoding not big-endian", "библиотека с другим порядком байтов"},
    {"ELF file OS ABI invalid", "библиотека для другой операционной системы"},
    {"ELF file ABI version invalid", "библиотека для другой операционной системы"},
    {"ELF file version", "библиотека повреждена или собрана не для этой системы"},
    {"ELF file's phentsize", "библиотека повреждена"},
    {"ELF load command", "библиотека повреждена"},
    {"only ET_DYN and ET_EXEC can be loaded", "файл ELF не является разделяемой библиотекой"},
    {"cannot dynamically load position-independent executable",
     "это программа, а не разделяемая библиотека"},
    {"cannot dynamically load executable", "это программа, а не разделяемая библиотека"},
    {"failed to map segment from shared object", "библиотеку не удалось разместить в памяти"},
    {"cannot map zero-fill pages", "библиотеку не удалось разместить в памяти"},
    {"cannot allocate memory in static TLS block",
     "библиотеке не хватило места для данных потоков (static TLS)"},
    {"cannot enable executable stack", "библиотеке нужен исполняемый стек, а система его не даёт"},
    {"cannot read file data", "файл библиотеки не читается"},
    {"version `", "нет нужной версии библиотеки, от которой зависит модуль"},
};

}  // namespace

std::string SystemErrorText(int Code) {
  if (const char* Words = ErrnoWords(Code)) return Words;
  return Format("системная ошибка %d (%s)", Code, std::generic_category().message(Code));
}

std::string SystemErrorText(const std::error_code& Code) {
  if (Code.category() == std::generic_category() || Code.category() == std::system_category())
    return SystemErrorText(Code.value());
  if (Code.category() == std::iostream_category()) return "ошибка ввода-вывода";
  return Format("ошибка %s %d (%s)", Code.category().name(), Code.value(), Code.message());
}

std::string ErrorText(const std::exception& Error) {
  if (const auto* Own = dynamic_cast<const Exception*>(&Error)) return Own->Message();
  if (const auto* File = dynamic_cast<const std::filesystem::filesystem_error*>(&Error)) {
    std::string Text = SystemErrorText(File->code());
    if (!File->path1().empty()) Text += Format(": \"%s\"", File->path1().string());
    if (!File->path2().empty()) Text += Format(", \"%s\"", File->path2().string());
    return Text;
  }
  if (const auto* Stream = dynamic_cast<const std::ios_base::failure*>(&Error)) {
    // A stream's failure says nothing but that it failed; errno may still hold why.
    (void)Stream;
    return "ошибка ввода-вывода";
  }
  if (const auto* System = dynamic_cast<const std::system_error*>(&Error))
    return SystemErrorText(System->code());
  if (dynamic_cast<const std::bad_alloc*>(&Error)) return "не хватает памяти";
  const std::string_view What = Error.what();
  // nlohmann::json's errors begin with their kind in brackets; the JSON library is not
  // a dependency of this room, so they are told by that alone.
  if (What.starts_with("[json.exception.")) {
    const char* Words =
        What.starts_with("[json.exception.parse_error") ? "ошибка разбора JSON"
        : What.starts_with("[json.exception.type_error") ? "значение JSON не того типа"
        : What.starts_with("[json.exception.out_of_range") ? "в JSON нет нужного значения"
                                                           : "ошибка JSON";
    const size_t End = What.find("] ");
    return Format("%s (%s)", Words, End == std::string_view::npos ? What : What.substr(End + 2));
  }
  return std::string(What);
}

std::string LoaderErrorText(const std::string& LoaderText, const std::string& Library) {
  if (LoaderText.empty()) return "загрузчик библиотек не назвал причину";
  // A text that is not plain ASCII is not the loader's English: a fault in the library's
  // constructor told in our words, or a loader speaking the user's language.
  for (const char c : LoaderText)
    if (static_cast<unsigned char>(c) >= 0x80) return LoaderText;
  // glibc's texts are "<file>: <what>", the file being the library that failed, which
  // need not be Library itself but one it depends on.
  std::string_view File, What = LoaderText;
  if (const size_t Colon = LoaderText.find(": "); Colon != std::string::npos) {
    File = std::string_view(LoaderText).substr(0, Colon);
    What = std::string_view(LoaderText).substr(Colon + 2);
  }
  // The loader names the file it opened, which for a symbolic link is the link's target.
  std::error_code Ignored;
  const std::string Target = std::filesystem::canonical(Library, Ignored).string();
  const bool Dependency = !File.empty() && BaseName(File) != BaseName(Library) &&
                          (Target.empty() || BaseName(File) != BaseName(Target));
  std::string Words;
  static constexpr std::string_view kCannotOpen = "cannot open shared object file";
  static constexpr std::string_view kUndefined = "undefined symbol: ";
  if (What.starts_with(kCannotOpen)) {
    std::string_view Cause = What.substr(kCannotOpen.size());
    if (Cause.starts_with(": ")) Cause.remove_prefix(2);
    const int Code = ErrnoOfText(Cause);
    if (Dependency && Code == ENOENT)
      Words = Format("не найдена библиотека %s, от которой зависит модуль", File);
    else if (Dependency)
      Words = Format("не открывается библиотека %s, от которой зависит модуль: %s", File,
                     Code != 0 ? SystemErrorText(Code) : std::string(Cause));
    else
      Words = "файл библиотеки не открывается: " +
              (Code != 0 ? SystemErrorText(Code) : std::string(Cause));
  } else if (What.starts_with(kUndefined)) {
    Words = Format("не найден символ %s, который нужен библиотеке", What.substr(kUndefined.size()));
  } else {
    for (const TLoaderWords& w : kLoaderWords)
      if (What.find(w.Phrase) != std::string_view::npos) {
        Words = w.Words;
        break;
      }
    if (Words.empty()) Words = "загрузчик библиотек отказал";
    if (Dependency) Words += Format(" (библиотека %s, от которой зависит модуль)", File);
  }
  return Format("%s (%s)", Words, What);
}

}  // namespace zv
