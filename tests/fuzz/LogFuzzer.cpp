// Fuzz target for the game log's reading side: any bytes, taken as one log line and as
// a whole log text, must either be read or raise one of the system's errors. Whatever
// loads must also save and load again to the same text, and the loader must give the
// same result whatever pieces the text arrives in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/ZuviranException.h"
#include "log/GameEvents.h"
#include "log/Log.h"

namespace {

void Check(bool Condition, const char* What) {
  if (!Condition) {
    std::fprintf(stderr, "finding: %s\n", What);
    std::abort();
  }
}

// The text the log saves, or the message of the load's error, prefixed to tell them apart.
std::string Outcome(zv::TLog& Log, const std::function<void()>& Load) {
  try {
    Load();
  } catch (const zv::Exception& Error) {
    return "error: " + Error.Message();
  }
  try {
    return "text: " + Log.SaveToText();
  } catch (const zv::Exception& Error) {
    // A name holding a lone CR loads but cannot be written again.
    return "unsaved: " + Error.Message();
  }
}

void OneLine(std::string_view Line) {
  std::unique_ptr<zv::TGameEvent> Event;
  try {
    Event = zv::TGameEvent::FromText(Line);
  } catch (const zv::Exception&) {
    return;
  }
  Check(Event != nullptr, "FromText returned no event");
  std::string Text;
  try {
    Text = Event->ToText();
  } catch (const zv::Exception&) {
    return;
  }
  const std::unique_ptr<zv::TGameEvent> Again = zv::TGameEvent::FromText(Text);
  Check(Again->Kind() == Event->Kind(), "a written line reads back as another kind");
  Check(Again->ToText() == Text, "a written line reads back as another event");
}

void WholeText(std::string_view Text) {
  zv::TLog Log;
  const std::string Whole = Outcome(Log, [&] { Log.LoadFromText(Text); });
  Check(Log.EventCount() >= 0 && Log.TurnCount() <= Log.EventCount(), "counts out of step");
  for (int32_t i = 0; i < Log.EventCount(); ++i) Check(Log.GetEvent(i) != nullptr, "null event");

  // Pieces of a few bytes and a tiny buffer: every line crosses piece boundaries.
  const size_t Piece = Text.empty() ? 1 : 1 + static_cast<unsigned char>(Text[0]) % 7;
  zv::TLog Pieces;
  std::string_view Rest = Text;
  const std::string Piecewise = Outcome(Pieces, [&] {
    Pieces.LoadFromStream(
        [&](char* Buffer, size_t Size) {
          const size_t n = std::min({Size, Piece, Rest.size()});
          std::memcpy(Buffer, Rest.data(), n);
          Rest.remove_prefix(n);
          return n;
        },
        3);
  });
  Check(Piecewise == Whole, "the result depends on how the text is cut into pieces");

  if (Whole.rfind("text: ", 0) == 0) {
    const std::string Saved = Whole.substr(6);
    zv::TLog Reloaded;
    const std::string Again = Outcome(Reloaded, [&] { Reloaded.LoadFromText(Saved); });
    Check(Again == Whole, "a saved log does not load back to the same text");
    Check(Reloaded.TurnCount() == Log.TurnCount(), "turn count changed by saving and loading");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  OneLine(Text);
  WholeText(Text);
  return 0;
}
