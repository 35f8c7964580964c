// Where the tests find this build's player libraries: in the folders TestEnvironment.cpp
// names, ZUVIRAN_TEST_PLAYERS for the test players and ZUVIRAN_BIN for the samples.
#pragma once

#include <cstdlib>
#include <string>

namespace zv::test {

// The library Name (e.g. "forager") in the folder the environment variable Variable
// names, with the platform's library suffix.
inline std::string PlayerIn(const char* Variable, const std::string& Name) {
  const char* Folder = std::getenv(Variable);
#ifdef _WIN32
  const char* const Suffix = ".dll";
#else
  const char* const Suffix = ".so";
#endif
  return std::string(Folder != nullptr ? Folder : ".") + "/" + Name + Suffix;
}

// The test player Name (e.g. "recorder").
inline std::string TestPlayerPath(const std::string& Name) {
  return PlayerIn("ZUVIRAN_TEST_PLAYERS", Name);
}

// The Python test player Name (e.g. "py_probe"), Name.py beside the test libraries.
inline std::string TestPythonPlayerPath(const std::string& Name) {
  const char* Folder = std::getenv("ZUVIRAN_TEST_PLAYERS");
  return std::string(Folder != nullptr ? Folder : ".") + "/" + Name + ".py";
}

// The Python sample Name (e.g. "forager"), in the python folder beside the samples.
inline std::string SamplePythonPlayerPath(const std::string& Name) {
  const char* Folder = std::getenv("ZUVIRAN_BIN");
  return std::string(Folder != nullptr ? Folder : ".") + "/python/" + Name + ".py";
}

// The sample player Name (e.g. "forager").
inline std::string SamplePlayerPath(const std::string& Name) {
  return PlayerIn("ZUVIRAN_BIN", Name);
}

}  // namespace zv::test
