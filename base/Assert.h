// Internal assertions: invariants that callers must keep. A failed one raises
// EAssertionFailed whose message is the given text (or "Assertion failure") followed
// by the source module and line, e.g. "Assertion failure (Game, line 57)".
#pragma once

#include "base/ZuviranException.h"

namespace zv {

[[noreturn]] void AssertionFailed(const char* Message, const char* File, int Line);

}  // namespace zv

#define ZV_ASSERT(Condition) \
  ((Condition) ? (void)0 : ::zv::AssertionFailed(nullptr, __FILE__, __LINE__))
#define ZV_ASSERT_MSG(Condition, Message) \
  ((Condition) ? (void)0 : ::zv::AssertionFailed(Message, __FILE__, __LINE__))
