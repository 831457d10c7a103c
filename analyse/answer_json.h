// quorna-analyse's answers as JSON lines' text: one object without blanks and
// without a line end each, written by answer_json.cpp alone.
#pragma once

#include <string>
#include <string_view>

struct Analysis;
struct GameReview;

// The position's answer (analysis.h).
std::string AnalysisJson(const Analysis& analysis);

// A game's review (review.h).
std::string GameReviewJson(const GameReview& review);

// {"error":"message"}: the answer to a line that cannot be answered. Every
// byte outside printable ASCII is escaped, so the line stays valid JSON (and
// valid UTF-8) whatever the input held.
std::string ErrorJson(std::string_view message);
