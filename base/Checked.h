// Checked int32 arithmetic and checked element access. Every game value (food, turns,
// positions) goes through these: a result outside int32 raises EIntOverflow, an index
// outside a fixed array raises ERangeError, a list read outside the list EListError.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/ZuviranException.h"

namespace zv {

[[noreturn]] void RaiseOverflow();
[[noreturn]] void RaiseRange();
[[noreturn]] void RaiseListIndex(long long Index, long long Count);

inline int32_t CheckedAdd(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_add_overflow(a, b, &r)) RaiseOverflow();
  return r;
}

inline int32_t CheckedSub(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) RaiseOverflow();
  return r;
}

inline int32_t CheckedMul(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) RaiseOverflow();
  return r;
}

// Narrows a wider value to int32, raising the overflow error when it does not fit.
inline int32_t CheckedInt32(long long v) {
  if (v < INT32_MIN || v > INT32_MAX) RaiseOverflow();
  return static_cast<int32_t>(v);
}

// Element Index of a fixed array; outside 0 .. N - 1 raises the range error.
template <typename T, size_t N>
T& RangeAt(std::array<T, N>& Array, long long Index) {
  if (Index < 0 || Index >= static_cast<long long>(N)) RaiseRange();
  return Array[static_cast<size_t>(Index)];
}

template <typename T, size_t N>
const T& RangeAt(const std::array<T, N>& Array, long long Index) {
  if (Index < 0 || Index >= static_cast<long long>(N)) RaiseRange();
  return Array[static_cast<size_t>(Index)];
}

// Element Index of a list; outside 0 .. size - 1 raises the list index error.
template <typename T>
const T& ListAt(const std::vector<T>& List, long long Index) {
  if (Index < 0 || Index >= static_cast<long long>(List.size()))
    RaiseListIndex(Index, static_cast<long long>(List.size()));
  return List[static_cast<size_t>(Index)];
}

template <typename T>
T& ListAt(std::vector<T>& List, long long Index) {
  if (Index < 0 || Index >= static_cast<long long>(List.size()))
    RaiseListIndex(Index, static_cast<long long>(List.size()));
  return List[static_cast<size_t>(Index)];
}

}  // namespace zv
