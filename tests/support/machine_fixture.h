// Tests that drive the machine directly: a freshly powered-on machine on virtual time, with
// every module's tables as the program finds them when it is loaded.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "console/console.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "shell/shell.h"

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(12 * 360000); }

  void Boot(uint32_t clock) {
    machine::PowerOn();
    headless::Options options;
    options.startClock = clock;
    options.stopAtScriptEnd = false;
    headless::Start(headless::Script{}, options);
    ResetGameState();
  }
};

// A scratch folder that is removed at the end of the test; the machine works in it.
class FolderTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              (std::string("kw_") + info->test_suite_name() + "_" + info->name() + "_" +
               std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    machine::SetWorkingFolder(folder_.string());
    machine::SetDataFolder("");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void Put(const std::string& relative, const std::string& content) {
    std::filesystem::path path = folder_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string Get(const std::string& relative) {
    std::ifstream in(folder_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path folder_;
};
