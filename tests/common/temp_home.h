// Points HOME and the XDG folders at a fresh temporary folder before any test runs, so that no
// test reads or writes the real user's files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TempHomeEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "palomarix-home-XXXXXX");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    static const std::filesystem::path& Root() { return root_; }

  private:
    static inline std::filesystem::path root_;
};

inline ::testing::Environment* const kTempHome =
    ::testing::AddGlobalTestEnvironment(new TempHomeEnvironment);
