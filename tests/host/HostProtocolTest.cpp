// The view's digest, by which the engine tells the view a host showed its player from the
// one it builds: every byte of the view counts, and so does where each word lies. And the
// packed view of a batch entry, which must come back byte for byte, or not at all.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "host/HostProtocol.h"

namespace zv {

namespace {

TAntView SampleView() {
  TAntView View;
  auto* Bytes = reinterpret_cast<unsigned char*>(&View);
  for (size_t i = 0; i < sizeof View; ++i) Bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  return View;
}

TEST(HostProtocolTest, EveryByteAndEveryWordsPlaceChangeTheDigest) {
  const TAntView View = SampleView();
  const uint64_t Digest = host::ViewDigest(View);
  EXPECT_EQ(host::ViewDigest(View), Digest);
  for (size_t i = 0; i < sizeof View; ++i) {
    for (const unsigned char Flip :
         {static_cast<unsigned char>(0x01), static_cast<unsigned char>(0x80)}) {
      SCOPED_TRACE(testing::Message() << "byte " << i << " flipped by " << int{Flip});
      TAntView Changed = View;
      reinterpret_cast<unsigned char*>(&Changed)[i] ^= Flip;
      EXPECT_NE(host::ViewDigest(Changed), Digest);
    }
  }
  // Two words swapped, next to each other (two lanes) and four apart (one lane).
  constexpr size_t kWords = sizeof View / 8;
  for (const size_t Apart : {size_t{1}, size_t{4}}) {
    for (size_t w = 0; w + Apart < kWords; ++w) {
      SCOPED_TRACE(testing::Message() << "words " << w << " and " << w + Apart << " swapped");
      uint64_t Words[kWords];
      std::memcpy(Words, &View, sizeof Words);
      std::swap(Words[w], Words[w + Apart]);
      TAntView Swapped;
      std::memcpy(&Swapped, Words, sizeof Words);
      EXPECT_NE(host::ViewDigest(Swapped), Digest);
    }
  }
}

// A cell as the engine makes it.
TCellView Cell(int32_t Value, int32_t Intensity, uint8_t Flags) {
  TCellView Made{};
  Made.SmellValue = Value;
  Made.SmellIntensity = Intensity;
  uint8_t* Bytes = &Made.OwnAnt;
  for (int k = 0; k < 6; ++k) Bytes[k] = (Flags >> k) & 1;
  return Made;
}

TEST(HostProtocolTest, APackedViewComesBackWholeOrIsRefused) {
  struct TCase {
    const char* Name;
    TCellView Odd;  // put into the middle of an ordinary view
    bool Packs;
  };
  TCellView Padded = Cell(1, 2, 3);
  Padded.Reserved[1] = 1;
  TCellView Two = Cell(0, 0, 0);
  Two.Food = 2;
  const TCase Cases[] = {
      {"ordinary", Cell(7, 55, 0x15), true},
      {"every flag", Cell(-1, 100, 0x3f), true},
      {"outside", Cell(0, 0, 0x20), true},
      {"extreme values", Cell(INT32_MIN, 255, 0x01), true},
      {"largest value", Cell(INT32_MAX, 0, 0x12), true},
      {"intensity over a byte", Cell(1, 256, 0), false},
      {"negative intensity", Cell(1, -1, 0), false},
      {"a flag of 2", Two, false},
      {"padding set", Padded, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TAntView View;
    for (int i = 0; i < 9; ++i)
      View.Cells[i] = Cell(i * 1000 - 3, i * 11, static_cast<uint8_t>(i * 7));
    View.Cells[4] = Case.Odd;
    host::TBatchAnt Entry{};
    ASSERT_EQ(host::PackView(View, Entry), Case.Packs);
    if (!Case.Packs) continue;
    TAntView Back;
    std::memset(&Back, 0xee, sizeof Back);
    host::UnpackView(Entry, Back);
    EXPECT_EQ(std::memcmp(&Back, &View, sizeof View), 0);
  }
}

}  // namespace

}  // namespace zv
