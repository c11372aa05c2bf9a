// A scratch game folder with a QUESTS folder, and what the message area shows.
#pragma once

#include <string>
#include <vector>

#include "board/quest_text.h"
#include "host/headless/headless.h"
#include "support/machine_fixture.h"
#include "view/status.h"

class QuestTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    for (int i = 1; i <= 7; ++i) {
      MessageLines[i] = "";
      MessageColours[i] = 0;
    }
  }

  void PutQuest(const std::string& name, const Lines& lines) {
    Put("QUESTS/" + name + ".QST", Join(lines));
  }

  // Scripted keys for the dialogs, from now on.
  void Keys(const std::string& text) {
    headless::Script script;
    std::string error;
    ASSERT_TRUE(headless::ParseScript(text, script, error)) << error;
    headless::Options options;
    options.stopAtScriptEnd = false;
    options.maxTime = 60000;
    headless::Start(script, options);
  }

  // The visible message lines, oldest first, with their colours ("text@colour").
  std::vector<std::string> Messages() {
    std::vector<std::string> lines;
    for (int i = 1; i <= 6; ++i) {
      lines.push_back(MessageLines[i].str() + "@" + std::to_string(MessageColours[i]));
    }
    return lines;
  }
  std::string LastMessage() { return MessageLines[6].str(); }
};
