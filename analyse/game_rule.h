// The rule a game is played under, for the facts the programs beside the
// engine state. The engine itself plays the same under every rule.
#pragma once

#include <initializer_list>
#include <string_view>

enum class GameRule {
  Freestyle,  // five or more in a row wins
  Standard,   // exactly five wins; six or more is no win and no threat
  Renju,      // Black (Cross) wins by exactly five and loses by a foul
              // (renju.h); White (Nought) wins by five or more
};

// The rule's name as the command line and the records write it.
constexpr std::string_view RuleName(GameRule rule) {
  switch (rule) {
    case GameRule::Standard: return "standard";
    case GameRule::Renju: return "renju";
    case GameRule::Freestyle: break;
  }
  return "freestyle";
}

// The names a rule may be given, for the messages that list them.
constexpr std::string_view RuleNames = "freestyle, standard or renju";

// Reads a rule's name; false for any other word.
constexpr bool ParseRule(std::string_view name, GameRule& rule) {
  for (GameRule r : {GameRule::Freestyle, GameRule::Standard, GameRule::Renju})
    if (name == RuleName(r)) {
      rule = r;
      return true;
    }
  return false;
}

// Whether colour's row of six or more is no five under rule.
constexpr bool OnlyExactFive(GameRule rule, bool isCross) {
  return rule == GameRule::Standard || (rule == GameRule::Renju && isCross);
}
