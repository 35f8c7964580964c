/*
 * Turns a game log into the text of one HTML page. A single pass of the encoder yields the
 * compressed turns, and its end callback draws the last world so that margins, label boxes and
 * picture size can be measured. Those measurements, the colours, font and standings are gathered
 * in one JSON object. The object and the base64 form of the turns then replace two marks in the
 * page template. The renderer is filled only inside the callback, so its picture must be read
 * after the encoding.
 */
#include "web/ReplayPage.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "base/Format.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "draw/WorldRenderer.h"
#include "log/Log.h"
#include "web/PageText.h"
#include "web/ReplayData.h"
#include "web/WebTemplates.h"

namespace zv {

namespace {}  // namespace

// Standard base64 with '=' padding: three bytes form a 24-bit number that is cut into four 6-bit
// digits. "Man" is 0x4D616E, digits 19, 22, 5, 46, so "TWFu".
std::string Base64(const std::string& Bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Out;
  // Exact length of the result, four characters for each started group of three: 4 bytes give 6 /
  // 3 * 4 = 8.
  Out.reserve((Bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < Bytes.size(); i += 3) {
    // The casts come first because char may be signed: a byte above 127 would spread its sign into
    // the high bits and push the index past kDigits.
    const uint32_t v = static_cast<uint8_t>(Bytes[i]) << 16 |
                       static_cast<uint8_t>(Bytes[i + 1]) << 8 | static_cast<uint8_t>(Bytes[i + 2]);
    Out += kDigits[v >> 18];
    Out += kDigits[(v >> 12) & 63];
    Out += kDigits[(v >> 6) & 63];
    Out += kDigits[v & 63];
  }
  // One byte left: its 8 bits fill two digits, the last padded with four zero bits. "M" gives
  // "TQ==".
  if (i + 1 == Bytes.size()) {
    const uint32_t v = static_cast<uint8_t>(Bytes[i]) << 16;
    Out += kDigits[v >> 18];
    Out += kDigits[(v >> 12) & 63];
    Out += "==";
  } else if (i + 2 == Bytes.size()) {
    // Two bytes left: 16 bits fill three digits, the last padded with two zero bits. "Ma" gives
    // "TWE=".
    const uint32_t v = static_cast<uint8_t>(Bytes[i]) << 16 | static_cast<uint8_t>(Bytes[i + 1])
                                                                  << 8;
    Out += kDigits[v >> 18];
    Out += kDigits[(v >> 12) & 63];
    Out += kDigits[(v >> 6) & 63];
    Out += '=';
  }
  return Out;
}

namespace {

nlohmann::json Rgb(QRgb c) {
  return nlohmann::json::array({qRed(c), qGreen(c), qBlue(c)});
}

}  // namespace

std::string JsonForScript(const nlohmann::json& Value) {
  // Inside a script element the text ends at "</": no '<' may appear as itself. '>' and '&'
  // go too, so the text reads the same to an HTML parser in any context.
  const std::string Text = Value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string Out;
  Out.reserve(Text.size());
  // Going byte by byte is enough for UTF-8: the bytes of a multi-byte character are all 128 or
  // more and match none of the three.
  for (const char c : Text) {
    if (c == '<')
      Out += "\\u003c";
    else if (c == '>')
      Out += "\\u003e";
    else if (c == '&')
      Out += "\\u0026";
    else
      Out += c;
  }
  return Out;
}

// Replaces the first occurrence of Mark only, and Value goes in as it is, so the caller must have
// escaped it for its place. A missing mark is an error rather than a page silently left without
// its content.
std::string FillTemplate(std::string Page, const std::string& Mark, const std::string& Value) {
  const size_t At = Page.find(Mark);
  if (At == std::string::npos) throw Exception(Format("В шаблоне страницы нет метки %s.", Mark));
  Page.replace(At, Mark.size(), Value);
  return Page;
}

std::string MakeReplayPage(const TLog& Log, int32_t CellSize, const std::string& StoppedBy) {
  nlohmann::json Meta;
  TWorldRenderer Renderer;
  Renderer.SetCellSize(CellSize);
  // State is used only within the callback; whatever the page needs from it is copied into Meta
  // here.
  const TReplayData Data = EncodeReplay(Log, [&](const TGameState& State) {
    try {
      Renderer.Rebuild(State);
    } catch (const std::exception&) {
      // As in the view: a hill without a colour stops the labels; the layout stands.
    }
    Meta["left"] = Renderer.LeftMargin(State);
    Meta["top"] = Renderer.TopMargin(State);
    nlohmann::json Hills = nlohmann::json::array();
    // Every hill, for the cells its newborns stand on; the colonies table shows the first.
    for (int32_t i = 0; i < State.HillCount(); ++i) {
      const TAntsHill& Hill = State.GetHill(i);
      nlohmann::json Entry = {
          {"name", Hill.Name()}, {"x", Hill.Position().X}, {"y", Hill.Position().Y}};
      // Hills beyond the colour table get an entry without "label", so a reader of the entry must
      // expect the key to be absent.
      if (i < static_cast<int32_t>(TWorldRenderer::kHillColors.size())) {
        const TRect r = Renderer.LabelRect(State, Hill);
        Entry["label"] = {r.Left, r.Top, r.Right, r.Bottom};
      }
      Hills.push_back(Entry);
    }
    Meta["hills"] = Hills;
  });
  const QImage& Buffer = Renderer.Buffer();
  Meta["format"] = 1;
  Meta["size"] = Data.Size;
  Meta["cellSize"] = CellSize;
  Meta["turns"] = Data.Turns;
  Meta["finished"] = Data.Finished;
  // "stopped", like "note" below, is present only when there is text for it.
  if (!StoppedBy.empty()) Meta["stopped"] = StoppedBy;
  Meta["width"] = Buffer.width();
  Meta["height"] = Buffer.height();
  Meta["smellStrength"] = Data.SmellStrength;
  nlohmann::json HillColors = nlohmann::json::array();
  for (const QRgb c : TWorldRenderer::kHillColors) HillColors.push_back(Rgb(c));
  Meta["colors"] = {{"margin", Rgb(Renderer.MarginColor().rgb())},
                    {"line", Rgb(TWorldRenderer::kLineColor)},
                    {"map", Rgb(TWorldRenderer::kMapColor)},
                    {"carried", Rgb(TWorldRenderer::kCarriedFoodColor)},
                    {"text", Rgb(Renderer.TextColor().rgb())},
                    {"hills", HillColors}};
  const QFont& Font = Renderer.Canvas().Font();
  const QFontInfo Info(Font);
  const QFontMetrics Metrics(Font);
  // The font the toolkit found for "Tahoma", by its own name, for the labels' text.
  std::string Family = "\"";
  // The name is quoted for CSS, since font names may hold spaces; the fallbacks follow it.
  Family += Info.family().toStdString();
  Family += "\", Tahoma, sans-serif";
  Meta["font"] = {{"family", Family}, {"px", Info.pixelSize()}, {"ascent", Metrics.ascent()}};
  nlohmann::json Standings = nlohmann::json::array();
  for (const auto& s : Data.Standings)
    Standings.push_back({{"place", s.Place}, {"hill", s.Hill}, {"name", s.Name}, {"food", s.Food}});
  Meta["standings"] = Standings;
  // The colonies table shows those a game can have, and says once that the log holds more.
  Meta["colonies"] = static_cast<int32_t>(Data.Hills.size());
  if (const std::string Note = MoreHillsNote(Data.HillCount); !Note.empty()) Meta["note"] = Note;

  std::string Page = kReplayTemplate;
  Page = FillTemplate(std::move(Page), "@ZV_META@", JsonForScript(Meta));
  // Base64 text has no '<', '>' or '&', so unlike Meta it needs no escaping inside the page.
  return FillTemplate(std::move(Page), "@ZV_DATA@", Base64(Data.Compressed));
}

}  // namespace zv
