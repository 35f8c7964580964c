// The system's errors in the user's words: errno values, the standard library's error
// objects and the dynamic loader's texts, each said in Russian. Every message that
// passes a system error on to the user takes its reason from here, so one cause reads
// the same in every command and window.
#pragma once

#include <exception>
#include <string>
#include <system_error>

namespace zv {

// The Russian reason for errno Code, a phrase without a final point ("файл или папка не
// найдены", "нет доступа", "на диске нет места"). A code without its own phrase reads
// "системная ошибка N (the system's own text)". Thread-safe.
std::string SystemErrorText(int Code);

// The same for an error code of the standard library: the generic and the system
// categories as SystemErrorText(Code.value()), any other as its category words it.
std::string SystemErrorText(const std::error_code& Code);

// The reason an error object gives, for a message that quotes it: the system's own
// errors (std::system_error, std::filesystem::filesystem_error with the paths it names,
// stream failures, lack of memory, a JSON library's errors) in Russian, the system's
// Exception classes by their message unchanged, anything else by its what().
std::string ErrorText(const std::exception& Error);

// The Russian reason the dynamic loader's text LoaderText (dlerror()) gives for a failed
// load of Library: the common causes in Russian, the loader's own words in parentheses
// after them without the file name it starts with; a library the loaded one needs and
// that is missing is named as such. A text that is not ASCII (already in the user's
// words) comes back unchanged. Never empty.
std::string LoaderErrorText(const std::string& LoaderText, const std::string& Library);

}  // namespace zv
