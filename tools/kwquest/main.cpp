// kwquest check FILE...: reads each quest file through the game's reader and prints one line
// per finding; the exit status is 1 when any quest has a finding, 2 on a wrong command line.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kwquest/questcheck.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"

namespace fs = std::filesystem;

namespace {

// A DOS name of up to 8 characters with the extension .QST; the name, upper case, or empty.
std::string DosQuestName(const fs::path& path) {
  std::string stem = path.stem().string(), extension = path.extension().string();
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (extension != ".QST" || stem.empty() || stem.size() > 8) return "";
  for (char& c : stem) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return "";
    c = char(std::toupper(static_cast<unsigned char>(c)));
  }
  return stem;
}

// Files beside this one whose names differ from its name only in case: in the game's folder
// DOS sees only the first of them in byte order, so one of the two quests cannot be reached.
void WarnAboutCaseTwins(const fs::path& file) {
  auto upper = [](std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  std::error_code error;
  fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const std::string name = file.filename().string();
  std::vector<std::string> twins;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string other = entry.path().filename().string();
    if (other != name && upper(other) == upper(name)) twins.push_back(other);
  }
  for (const std::string& twin : twins) {
    const std::string& seen = std::min(twin, name);
    std::fprintf(stderr, "kwquest: %s: %s beside it differs only in case; the game sees only %s\n",
                 file.string().c_str(), twin.c_str(), seen.c_str());
  }
}

// Checks one file in a scratch game folder of its own; false when it has findings.
bool CheckFile(const std::string& file, const fs::path& scratch) {
  std::vector<std::string> findings;
  const std::string name = DosQuestName(file);
  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    findings.push_back("cannot read the file");
  } else {
    if (name.empty()) findings.push_back("the name is not a DOS name of up to 8 characters + .QST");
    const std::string copyName = name.empty() ? "QUEST" : name;
    fs::remove_all(scratch, error);
    fs::create_directories(scratch / "QUESTS", error);
    if (!fs::copy_file(file, scratch / "QUESTS" / (copyName + ".QST"), error)) {
      findings.push_back("cannot copy the file to " + scratch.string());
    } else {
      machine::SetWorkingFolder(scratch.string());
      for (std::string& finding : CheckQuest(copyName)) findings.push_back(finding);
    }
  }
  WarnAboutCaseTwins(file);
  for (const std::string& finding : findings)
    std::printf("%s: %s\n", file.c_str(), finding.c_str());
  if (findings.empty()) std::printf("%s: ok\n", file.c_str());
  return findings.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::string(argv[1]) != "check") {
    std::fprintf(stderr, "usage: kwquest check FILE...\n");
    return 2;
  }
  machine::PowerOn();
  headless::Options options;
  options.stopAtScriptEnd = false;
  headless::Start(headless::Script{}, options);
  std::error_code error;
  const fs::path scratch =
      fs::temp_directory_path(error) / ("kwquest_" + std::to_string(::getpid()));
  bool clean = true;
  for (int i = 2; i < argc; ++i) clean = CheckFile(argv[i], scratch) && clean;
  fs::remove_all(scratch, error);
  std::fflush(stdout);
  return clean ? 0 : 1;
}
