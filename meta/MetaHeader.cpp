/*
 * Reads just the game's settings from the first line of a log's sidecar, forgiving what it can.
 * ReadMetaHeader finds the file and loads it, ParseMetaHeader picks out the fields, and failures
 * to read or parse end up as a warning text instead of an exception. Only a missing or unusable
 * "format" makes the header fail; other bad fields stay unset.
 */
#include "meta/MetaHeader.h"

#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/Format.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "log/GzipFile.h"
#include "sim/MetaFormat.h"

namespace zv {

namespace {

std::optional<int32_t> IntField(const nlohmann::json& Object, const char* Key) {
  const auto It = Object.find(Key);
  if (It == Object.end() || !It->is_number_integer()) return std::nullopt;
  const auto Value = It->get<int64_t>();
  if (Value < std::numeric_limits<int32_t>::min() || Value > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(Value);
}

// A missing field, one of another type and an empty text all give the same empty result.
std::string StringField(const nlohmann::json& Object, const char* Key) {
  const auto It = Object.find(Key);
  return It != Object.end() && It->is_string() ? It->get<std::string>() : std::string();
}

}  // namespace

std::string MetaPathFor(const std::string& LogPath) {
  const std::string Found = TGameMeta::FoundFor(LogPath);
  return Found.empty() ? TGameMeta::PathFor(LogPath) : Found;
}

TMetaHeader ParseMetaHeader(const std::string& Text) {
  // With no line end find gives npos, and substr then takes the whole text.
  const std::string Line = Text.substr(0, Text.find('\n'));
  // With exceptions turned off, broken JSON gives a discarded value that is not an object, so it
  // meets the same error below as a line holding, say, an array.
  const nlohmann::json Object = nlohmann::json::parse(Line, nullptr, false);
  const std::optional<int32_t> Format =
      Object.is_object() ? IntField(Object, meta_keys::kFormat) : std::nullopt;
  if (!Format) throw Exception("первая строка не заголовок с полем \"format\"");
  TMetaHeader Header;
  Header.Format = *Format;
  Header.Size = IntField(Object, meta_keys::kSize);
  Header.Ants = IntField(Object, meta_keys::kAnts);
  Header.Turns = IntField(Object, meta_keys::kTurns);
  Header.Map = StringField(Object, meta_keys::kMap);
  const auto Players = Object.find(meta_keys::kPlayers);
  if (Players != Object.end() && Players->is_array()) {
    for (const nlohmann::json& Player : *Players) {
      // Entries that are not objects leave no gap: an object, a number and an object give two
      // players.
      if (!Player.is_object()) continue;
      Header.Players.push_back(
          {StringField(Player, meta_keys::kFile), StringField(Player, meta_keys::kName)});
    }
  }
  return Header;
}

std::optional<TMetaHeader> ReadMetaHeader(const std::string& LogPath, std::string& Warning) {
  // Cleared first, so that a caller reusing the string never sees the warning of an earlier log.
  Warning.clear();
  const std::string Path = MetaPathFor(LogPath);
  std::error_code Ignored;
  // The error_code form does not throw; a check that fails counts as no sidecar and leaves Warning
  // empty.
  if (!std::filesystem::exists(Path, Ignored)) return std::nullopt;
  std::string Line;
  try {
    Line = ReadTextFile(Path, true);
  } catch (const EInOutError& e) {
    Warning = Format("%s Сведения об игре из него не учтены.", e.what());
    return std::nullopt;
  }
  try {
    return ParseMetaHeader(Line);
  } catch (const std::exception& e) {
    Warning = Format("Файл \"%s\" не учтён: %s.", Path, ErrorText(e));
    return std::nullopt;
  }
}

}  // namespace zv
