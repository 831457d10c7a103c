// Every answer of quorna-analyse as JSON, written here and nowhere else: no
// blanks, integers in decimal, keys in a fixed order.
#include "answer_json.h"

#include <charconv>
#include <cstddef>

#include "analysis.h"
#include "review.h"
#include "shape_score.h"

namespace {

void AppendInt(std::string& out, long value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void AppendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

// Appends [item,item,...]: the n items, each written by appendItem(i).
template <typename AppendItem>
void AppendList(std::string& out, std::size_t n, AppendItem appendItem) {
  out += '[';
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) out += ',';
    appendItem(i);
  }
  out += ']';
}

// Appends "[x,y" : a cell's entry up to what the entry says of it, if anything.
void AppendCellStart(std::string& out, int x, int y) {
  out += '[';
  AppendInt(out, x);
  out += ',';
  AppendInt(out, y);
}

}  // namespace

std::string ErrorJson(std::string_view message) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out = "{\"error\":\"";
  for (char c : message) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      // Every byte outside printable ASCII, so that the line stays valid
      // JSON (and valid UTF-8) whatever the input held.
      out += "\\u00";
      out += Hex[byte >> 4];
      out += Hex[byte & 0xf];
    } else {
      out += c;
    }
  }
  out += "\"}";
  return out;
}

namespace {

void AppendCounts(std::string& out, const ShapeCounts& counts) {
  AppendList(out, ShapeCount, [&](std::size_t shape) { AppendInt(out, counts.of[shape]); });
}

void AppendCell(std::string& out, BoardCell cell) {
  AppendCellStart(out, cell.x, cell.y);
  out += ']';
}

void AppendCells(std::string& out, const std::vector<BoardCell>& cells) {
  AppendList(out, cells.size(), [&](std::size_t i) { AppendCell(out, cells[i]); });
}

void AppendLine(std::string& out, const ForcedWin& win) {
  if (win.line.empty())
    out += "null";
  else
    AppendCells(out, win.line);
}

void AppendWinMembers(std::string& out, const SideWins& wins) {
  out += "\"vcf\":";
  AppendLine(out, wins.fours);
  out += ",\"vcf_complete\":";
  AppendBool(out, wins.fours.complete);
  out += ",\"vct\":";
  AppendLine(out, wins.threats);
  out += ",\"vct_complete\":";
  AppendBool(out, wins.threats.complete);
}

void AppendBounds(std::string& out, const FactBounds& bounds) {
  out += "{\"fours\":";
  AppendInt(out, bounds.fours.fours);
  out += ",\"nodes\":";
  AppendInt(out, bounds.fours.nodes);
  out += ",\"threat_moves\":";
  AppendInt(out, bounds.threats.moves);
  out += ",\"threat_nodes\":";
  AppendInt(out, bounds.threats.nodes);
  out += '}';
}

void AppendFacts(std::string& out, const PositionFacts& facts) {
  out += "{\"rule\":\"";
  out += RuleName(facts.rule);
  out += "\",\"bounds\":";
  AppendBounds(out, facts.bounds);
  out += ",\"fives\":{\"X\":";
  AppendCells(out, facts.crossFives);
  out += ",\"O\":";
  AppendCells(out, facts.noughtFives);
  out += "},\"to_move\":{";
  AppendWinMembers(out, facts.toMove);
  out += "},\"other\":{";
  AppendWinMembers(out, facts.other);
  out += "},\"forced\":";
  if (facts.forced.empty()) {
    out += "null";
  } else {
    out += "{\"kind\":\"";
    out += facts.forcedFive ? "five" : "block";
    out += "\",\"cells\":";
    AppendCells(out, facts.forced);
    out += '}';
  }
  if (facts.rule == GameRule::Renju) {
    out += ",\"fouls\":";
    AppendList(out, facts.fouls.size(), [&](std::size_t i) {
      out += '[';
      AppendInt(out, facts.fouls[i].first.x);
      out += ',';
      AppendInt(out, facts.fouls[i].first.y);
      out += ",\"";
      out += renju::FoulName(facts.fouls[i].second);
      out += "\"]";
    });
  }
  out += '}';
}

void AppendSince(std::string& out, const PlyReview& ply) {
  out += '{';
  bool first = true;
  for (const auto& [name, since] : {std::pair<const char*, int>{"missed_five", ply.missedFiveSince},
                                    {"missed_win", ply.missedWinSince},
                                    {"unanswered_four", ply.unansweredFourSince}}) {
    if (since < 0) continue;
    if (!first) out += ',';
    first = false;
    out += '"';
    out += name;
    out += "\":";
    AppendInt(out, since);
  }
  out += '}';
}

// ,"size":N,"opinion":false on a board of another size than the engine's
// (on which it gives no opinion); nothing on 20 by 20.
void AppendSize(std::string& out, int size, bool opinion) {
  if (size == BoardSize) return;
  out += ",\"size\":";
  AppendInt(out, size);
  out += ",\"opinion\":";
  AppendBool(out, opinion);
}

// ,"setup":{"black":[...],"white":[...],"to_move":"black"}: a position set
// up by hand, its stones x outer and y inner.
void AppendSetup(std::string& out, const LinePosition& setup) {
  for (const Pieces colour : {Cross, Nought}) {
    out += colour == Cross ? ",\"setup\":{\"black\":[" : "],\"white\":[";
    bool first = true;
    for (int x = 0; x < setup.board.size; ++x)
      for (int y = 0; y < setup.board.size; ++y) {
        if (setup.board[x][y] != colour) continue;
        if (!first) out += ',';
        first = false;
        AppendCell(out, {x, y});
      }
  }
  out += "],\"to_move\":\"";
  out += setup.toMove == Cross ? "black" : "white";
  out += "\"}";
}

}  // namespace

std::string GameReviewJson(const GameReview& review) {
  std::string out = "{\"rule\":\"";
  out += RuleName(review.rule);
  out += '"';
  AppendSize(out, review.size, review.opinion);
  if (review.setup) AppendSetup(out, *review.setup);
  out += ",\"opening\":";
  AppendInt(out, review.opening);
  out += ",\"bounds\":";
  AppendBounds(out, review.bounds);
  if (review.foulPly >= 0) {
    // The game's end: Black's foul, White the winner.
    out += ",\"foul\":{\"ply\":";
    AppendInt(out, review.foulPly);
    out += ",\"kind\":\"";
    out += renju::FoulName(review.plies[review.foulPly].foul);
    out += "\",\"winner\":2}";
  }
  out += ",\"plies\":";
  AppendList(out, review.plies.size(), [&](std::size_t i) {
    const PlyReview& ply = review.plies[i];
    out += "{\"move\":";
    AppendCell(out, ply.move);
    if (ply.opening) {
      out += ",\"opening\":true}";
      return;
    }
    if (ply.afterEnd) {
      out += ",\"after_end\":true}";
      return;
    }
    if (review.opinion) {
      out += ",\"value\":";
      AppendInt(out, ply.value);
      out += ",\"rank\":";
      AppendInt(out, ply.rank);
      out += ",\"choice\":";
      AppendCell(out, ply.choice);
      out += ",\"choice_value\":";
      AppendInt(out, ply.choiceValue);
      out += ",\"score\":";
      AppendInt(out, ply.score);
      out += ",\"balance\":";
      AppendInt(out, ply.balance);
    }
    out += ",\"five\":";
    AppendBool(out, ply.five);
    out += ",\"missed_five\":";
    AppendBool(out, ply.missedFive);
    out += ",\"unanswered_four\":";
    AppendBool(out, ply.unansweredFour);
    out += ',';
    AppendWinMembers(out, ply.win);
    out += ",\"kept_win\":";
    if (ply.keptWin)
      AppendBool(out, *ply.keptWin);
    else
      out += "null";
    out += ",\"missed_win\":";
    AppendBool(out, ply.missedWin);
    out += ",\"made_win\":";
    AppendBool(out, ply.madeWin);
    out += ",\"gave_win\":";
    AppendBool(out, ply.gaveWin);
    out += ",\"complete\":";
    AppendBool(out, ply.complete);
    out += ",\"standing\":\"";
    out += StandingName(ply.standing);
    out += "\",\"saving\":";
    if (ply.saving)
      AppendCell(out, *ply.saving);
    else
      out += "null";
    out += ",\"since\":";
    AppendSince(out, ply);
    if (renju::IsFoul(ply.foul)) {
      out += ",\"foul\":\"";
      out += renju::FoulName(ply.foul);
      out += '"';
    }
    out += '}';
  });
  out += '}';
  return out;
}

std::string AnalysisJson(const Analysis& analysis) {
  std::string out;
  out.reserve(160 + analysis.cells.size() * (analysis.explained ? 64 : 16));
  out += "{\"to_move\":";
  AppendInt(out, analysis.toMove);
  AppendSize(out, analysis.size, analysis.opinion);
  if (!analysis.opinion) {
    if (analysis.explained) {
      out += ",\"facts\":";
      AppendFacts(out, analysis.facts);
    }
    out += '}';
    return out;
  }
  out += ",\"counts\":{\"X\":";
  AppendCounts(out, analysis.cross);
  out += ",\"O\":";
  AppendCounts(out, analysis.nought);
  out += "},\"score\":";
  AppendInt(out, analysis.score);
  out += ",\"cells\":";
  AppendList(out, analysis.cells.size(), [&](std::size_t i) {
    const CellValue& cell = analysis.cells[i];
    AppendCellStart(out, cell.x, cell.y);
    out += ',';
    AppendInt(out, cell.value);
    out += ']';
  });
  out += ",\"best\":[";
  AppendInt(out, analysis.bestX);
  out += ',';
  AppendInt(out, analysis.bestY);
  out += ']';
  if (analysis.explained) {
    out += ",\"weights\":";
    AppendList(out, ShapeCount, [&](std::size_t shape) { AppendInt(out, ShapeWeight[shape]); });
    out += ",\"explain\":";
    AppendList(out, analysis.explain.size(), [&](std::size_t i) {
      const CellCounts& cell = analysis.explain[i];
      AppendCellStart(out, cell.x, cell.y);
      out += ',';
      AppendCounts(out, cell.cross);
      out += ',';
      AppendCounts(out, cell.nought);
      out += ']';
    });
    out += ",\"facts\":";
    AppendFacts(out, analysis.facts);
  }
  out += '}';
  return out;
}
