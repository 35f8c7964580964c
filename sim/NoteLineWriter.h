// Writes the sidecar's note lines ({"kind": "note", "turn", "hill", "ant", "x", "y", "dx",
// "dy", "mark", "colour", "text"}, sim/MetaFormat.h), field by field as the sidecar's other
// lines are written (sim/MetaJson.h), for TGameMeta's writer. A game may leave millions of
// notes: the keys are made once, each line is put together in a buffer of its own and
// appended at once, and the JSON of each pooled text lately written is kept to be used
// again.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/Assert.h"
#include "sim/MetaJson.h"
#include "sim/PlayerNote.h"

namespace zv {

class TNoteLineWriter {
 public:
  // The longest JSON of a note's text: each byte of the longest a note keeps escaped to
  // at most six, and the quotes.
  static constexpr size_t kMaxTextJson = 2 + 6 * sizeof(TNote::TextBytes);

  TNoteLineWriter();

  // Appends to Out the line of the note of these fields whose text, as a JSON string, is
  // TextJson (at most kMaxTextJson bytes, as PooledTextJson gives it).
  void Write(std::string& Out, int32_t Turn, int32_t Hill, int32_t Ant, int32_t X, int32_t Y,
             bool Mark, int32_t Dx, int32_t Dy, int32_t Colour, std::string_view TextJson);
  // Appends to Out the line of Note.
  void Write(std::string& Out, const TNote& Note);
  // The JSON string of the Size bytes at Offset in Pool, a note's text; valid until the
  // next call.
  const std::string& PooledTextJson(std::string_view Pool, uint32_t Offset, uint8_t Size);

 private:
  std::string Start_;  // up to the turn's value
  std::string HillKey_, AntKey_, XKey_, YKey_, DxKey_, DyKey_, MarkKey_, ColourKey_, TextKey_;
  std::vector<char> Line_;  // room for the longest line
  struct TTextJson {
    uint32_t Offset = UINT32_MAX;
    uint8_t Size = 0;
    std::string Json;
  };
  std::array<TTextJson, 256> TextJsons_;
  std::string WideJson_;
};

// Here, where TGameMeta's writer sees it: it runs once per note.
inline void TNoteLineWriter::Write(std::string& Out, int32_t Turn, int32_t Hill, int32_t Ant,
                                   int32_t X, int32_t Y, bool Mark, int32_t Dx, int32_t Dy,
                                   int32_t Colour, std::string_view TextJson) {
  // A note's text is at most the size of its field (TNote::SetText cuts it).
  ZV_ASSERT(TextJson.size() <= kMaxTextJson);
  char* p = Line_.data();
  const auto Put = [&p](std::string_view Piece) {
    std::memcpy(p, Piece.data(), Piece.size());
    p += Piece.size();
  };
  const auto PutInt = [&p](int32_t Value) { p = std::to_chars(p, p + 11, Value).ptr; };
  Put(Start_);
  PutInt(Turn);
  Put(HillKey_);
  PutInt(Hill);
  Put(AntKey_);
  PutInt(Ant);
  Put(XKey_);
  PutInt(X);
  Put(YKey_);
  PutInt(Y);
  Put(DxKey_);
  PutInt(Dx);
  Put(DyKey_);
  PutInt(Dy);
  Put(MarkKey_);
  Put(Mark ? "true" : "false");
  Put(ColourKey_);
  PutInt(Colour);
  Put(TextKey_);
  Put(TextJson);
  Put("}\n");
  Out.append(Line_.data(), p);
}

inline const std::string& TNoteLineWriter::PooledTextJson(std::string_view Pool, uint32_t Offset,
                                                          uint8_t Size) {
  TTextJson& Text = TextJsons_[(Offset * 0x9E3779B1u) >> 24];
  if (Text.Offset != Offset || Text.Size != Size) {
    Text.Offset = Offset;
    Text.Size = Size;
    Text.Json.clear();
    meta_json::AppendString(Text.Json, Pool.substr(Offset, Size));
  }
  return Text.Json;
}

}  // namespace zv
