// TTestFolder: a fixture that gives every test a folder of its own in the temporary
// folder, named after the process and the test, made empty before the test and removed
// after it, with helpers to write and read its files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace zv {

class TTestFolder : public ::testing::Test {
 protected:
  // Prefix begins the folder's name: "zuviran-log-" gives "zuviran-log-<pid>-<test>".
  explicit TTestFolder(std::string Prefix) : Prefix_(std::move(Prefix)) {}

  void SetUp() override {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir_ = std::filesystem::temp_directory_path() /
           (Prefix_ + std::to_string(::getpid()) + "-" + Info->name());
    std::filesystem::remove_all(Dir_);
    std::filesystem::create_directories(Dir_);
  }
  void TearDown() override {
    std::error_code Ignored;
    std::filesystem::remove_all(Dir_, Ignored);
  }

  std::string PathOf(const std::string& Name) const { return (Dir_ / Name).string(); }

  // Writes Bytes to the file Name of the folder; its path.
  std::string Write(const std::string& Name, const std::string& Bytes) const {
    std::ofstream(PathOf(Name), std::ios::binary) << Bytes;
    return PathOf(Name);
  }

  static std::string Read(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
  }

  std::filesystem::path Dir_;

 private:
  std::string Prefix_;
};

}  // namespace zv
