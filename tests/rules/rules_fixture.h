// The game rules on a freshly started machine: a small board set up in the tables, keys
// delivered on virtual time, and what the rules showed and sounded.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "console/console.h"
#include "gfx/font.h"
#include "gfx/video.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "sound/sound.h"
#include "support/machine_fixture.h"
#include "ui/toolkit.h"
#include "view/status.h"

class RulesTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    StartGraphics();
    InitToolkit();
    SetGraphMode(276);
    BuildGeometryTables();
    for (SpecialEntity& e : Entities) e = SpecialEntity{};
    InitEntityDefaults();
    EntityCount = 98;
    std::memset(FloorLayer, 1, sizeof FloorLayer);
    std::memset(DoorLayer, 0, sizeof DoorLayer);
    std::memset(SpecialLayer, 0, sizeof SpecialLayer);
    std::memset(SeenLayer, 1, sizeof SeenLayer);
    for (int i = 1; i <= 7; ++i) {
      MessageLines[i] = "";
      MessageColours[i] = 0;
    }
    CurrentEntity = 1;
    QuestEndState = QuestRunning;
    QuestGoal = 0;
    MonsterAiLevel = 20;
    MenuSavesBackground = 0;
    BlasterOn = 0;
    SpeakerOn = 1;  // the effects leave their tones in the speaker log
  }

  // Restarts the machine's input with a script of keys (a gap of one second before each key
  // unless the script says otherwise), so the keys arrive after a hero's settle pause. A
  // wait for a key beyond the script ends the run with machine::MachineStop.
  void Keys(const std::string& text, uint32_t maxTime = 200000) {
    headless::Script script;
    std::string error;
    ASSERT_TRUE(headless::ParseScript(text, script, error)) << error;
    headless::Options options;
    options.stopAtScriptEnd = false;
    options.maxTime = maxTime;
    headless::Start(script, options);
    PendingKey = 0;
  }

  static uint8_t& Floor(int x, int y) { return CellOf(FloorLayer, x, y); }
  static uint8_t& Special(int x, int y) { return CellOf(SpecialLayer, x, y); }
  static uint8_t& Seen(int x, int y) { return CellOf(SeenLayer, x, y); }
  static uint8_t& Work(int x, int y) { return CellOf(WorkLayer, x, y); }
  static uint8_t& Door(int x, int y) { return DoorOf(x, y); }

  // Puts entity e of the kind into (x, y) with the given values.
  static SpecialEntity& Place(uint8_t e, int x, int y, int8_t kind, int8_t walk = 0, int8_t off = 0,
                              int8_t def = 0, int8_t life = 5, int8_t mind = 5) {
    SpecialEntity& entity = Entities[e];
    entity.Name = "E" + std::to_string(e);
    entity.Kind = kind;
    entity.Walk = walk;
    entity.Off = off;
    entity.Def = def;
    entity.Life = life;
    entity.Mind = mind;
    entity.Message1 = "-";
    entity.Message2 = "-";
    Special(x, y) = e;
    return entity;
  }

  // Floor number v over the rectangle (x1, y1)-(x2, y2).
  static void Area(int x1, int y1, int x2, int y2, uint8_t v) {
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) Floor(x, y) = v;
    }
  }

  // The message area, oldest line first, without the empty lines of a fresh start.
  static std::vector<std::string> Messages() {
    std::vector<std::string> lines;
    for (int i = 1; i <= 6; ++i) {
      if (!MessageLines[i].empty() || MessageColours[i] != 0)
        lines.push_back(MessageLines[i].str());
    }
    return lines;
  }
  static bool Shown(const std::string& line) {
    for (int i = 1; i <= 6; ++i) {
      if (MessageLines[i] == line) return true;
    }
    return false;
  }
  static int CountShown(const std::string& line) {
    int n = 0;
    for (int i = 1; i <= 6; ++i) n += MessageLines[i] == line ? 1 : 0;
    return n;
  }

  // The effects heard on the speaker so far, by name, told apart by their tones.
  static std::vector<std::string> Sounds() {
    struct Pattern {
      const char* name;
      std::vector<std::pair<int, int>> tones;  // value, hundredths
    };
    static const std::vector<Pattern> patterns = {
        {"hit", {{1200, 2}, {800, 2}, {1200, 2}, {800, 2}, {1200, 2}}},
        {"kill", {{200, 15}, {50, 20}}},
        {"use", {{500, 3}, {1300, 6}, {2700, 6}}},
        {"fail", {{200, 6}, {50, 12}}},
        {"door", {{100, 2}, {400, 2}, {200, 2}}},
        {"walk", {{220, 1}, {360, 1}}},
        {"key", {{420, 5}, {1000, 2}}},
        {"confirm", {{320, 3}, {600, 6}, {1000, 3}}},
        {"move", {{820, 3}, {400, 3}}},
    };
    // The pitch Sound gives a value: the timer divides its clock by 2000000 / value, held
    // between 300 and 30000.
    auto hertz = [](int value) {
      long divisor = std::lround(2000000.0 / value);
      divisor = divisor < 300 ? 300 : divisor > 30000 ? 30000 : divisor;
      return 1193180.0 / double(divisor);
    };
    // Each tone: its pitch and how long it lasted.
    std::vector<std::pair<double, double>> tones;
    const auto& log = machine::SpeakerLog();
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i].hertz <= 0) continue;
      const double value = log[i].hertz;
      const double end = i + 1 < log.size() ? double(log[i + 1].time) : double(log[i].time);
      const double hundredths = (end - double(log[i].time)) / 10000.0;
      if (!tones.empty() && std::fabs(tones.back().first - value) < 0.01 && hundredths == 0) {
        continue;
      }
      tones.push_back({value, hundredths});
    }
    // The pitches tell the effects apart; the kill and the fail share theirs and differ in
    // length (the clock moves in steps of about 5.5 hundredths).
    std::vector<std::string> names;
    size_t i = 0;
    while (i < tones.size()) {
      const Pattern* found = nullptr;
      double foundError = 0;
      for (const Pattern& p : patterns) {
        if (i + p.tones.size() > tones.size()) continue;
        bool match = true;
        double length = 0, expectedLength = 0;
        for (size_t k = 0; k < p.tones.size() && match; ++k) {
          const double expected = hertz(p.tones[k].first);
          match = std::fabs(tones[i + k].first - expected) < expected * 0.01;
          length += tones[i + k].second;
          expectedLength += p.tones[k].second;
        }
        const double error = std::fabs(length - expectedLength);
        if (match && (!found || error < foundError)) {
          found = &p;
          foundError = error;
        }
      }
      names.push_back(found ? found->name : "?");
      i += found ? found->tones.size() : 1;
    }
    return names;
  }
};
