// The rule a game is played under, for the facts the programs beside the
// engine state. The engine itself plays the same under every rule.
#pragma once

#include <string_view>

enum class GameRule {
  Freestyle,  // five or more in a row wins
  Standard,   // exactly five wins; six or more is no win and no threat
};

// The rule's name as the command line and the records write it.
constexpr std::string_view RuleName(GameRule rule) {
  return rule == GameRule::Standard ? "standard" : "freestyle";
}

// Reads a rule's name; false for any other word.
constexpr bool ParseRule(std::string_view name, GameRule& rule) {
  if (name == "freestyle") {
    rule = GameRule::Freestyle;
    return true;
  }
  if (name == "standard") {
    rule = GameRule::Standard;
    return true;
  }
  return false;
}
