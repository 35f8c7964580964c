// The view's digest, by which the engine tells the view a host showed its player from the
// one it builds: every byte of the view counts, and so does where each word lies.
#include <gtest/gtest.h>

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

}  // namespace

}  // namespace zv
