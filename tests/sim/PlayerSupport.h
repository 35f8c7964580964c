// Paths of the test player libraries and a look at whether a library is loaded.
#pragma once

#include <string>

namespace zv::test {

// The test player Name (e.g. "recorder") in ZUVIRAN_TEST_PLAYERS, with the platform's
// library suffix.
std::string TestPlayerPath(const std::string& Name);

// The sample player Name (e.g. "forager") in ZUVIRAN_BIN, with the library suffix.
std::string SamplePlayerPath(const std::string& Name);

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
