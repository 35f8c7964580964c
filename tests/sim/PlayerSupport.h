// The test player libraries' paths (support/TestPlayers.h) and a look at whether a
// library is loaded.
#pragma once

#include <string>

#include "support/TestPlayers.h"

namespace zv::test {

// Whether the library at Path is loaded in this process right now.
bool IsLibraryLoaded(const std::string& Path);

// Whether the tests run under AddressSanitizer.
constexpr bool kUnderAsan =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace zv::test
