// quorna-analyse --review: a whole game, move by move. For every move the
// engine's opinion of it (its one-ply value and rank among the cells, and
// the engine's own choice) beside facts the board's rules decide exactly
// under the game's rule (fives made and missed, fours left open, forced wins
// by fours and by threats found, missed, made, kept and given away). Opening
// stones are placed, never judged; so are the stones of a position set up
// by hand, which are no moves at all. The engine's opinion is given on a 20
// by 20 board only, the facts on every size.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answer_json.h"
#include "facts.h"
#include "game_rule.h"
#include "line_input.h"
#include "sized_board.h"

// Where the mover stood before its move, by proof within the bounds: won (a
// forced win), lost (every move leaves the opponent a forced win), open
// (neither: no forced win, and some move leaves the opponent none), or
// unknown (a bound cut a search it rests on).
enum class Standing { Won, Lost, Open, Unknown };

constexpr const char* StandingName(Standing standing) {
  switch (standing) {
    case Standing::Won: return "won";
    case Standing::Lost: return "lost";
    case Standing::Open: return "open";
    case Standing::Unknown: break;
  }
  return "unknown";
}

struct PlyReview {
  BoardCell move{};
  bool opening = false;  // an opening stone: nothing below is filled in
  // Opinion: the engine's view of the position before the move (on a 20 by
  // 20 board only; else left as it is here).
  int value = 0;       // the move's cell as the one-ply search values it
  int rank = 0;        // 1 + the empty cells valued higher
  BoardCell choice{};  // the engine's own move there
  int choiceValue = 0;
  int score = 0;  // the engine's score after the move, for Cross
  // Who is ahead, for Cross, in a value that does not lean to the side to
  // move: the mean of this move's score and its reply's (the move's own
  // score on the last ply). A one-ply score favours the side that has just
  // moved, so score alone swings with every ply; the mean cancels that lean.
  int balance = 0;
  // Facts, by the board's rules.
  bool five = false;            // the move makes five (or more, under freestyle)
  bool missedFive = false;      // the mover had a five to make and made none
  bool unansweredFour = false;  // the opponent had a five to make; the move
                                // neither made five nor took a cell where it would
  SideWins win;                 // the mover's forced wins before the move
  // With a forced win before the move (by threats, which counts the wins by
  // fours; else none): whether the mover still has one after it, that is,
  // whatever the opponent replies, one at its next turn; none when a bound
  // left that unproved either way.
  std::optional<bool> keptWin;
  bool missedWin = false;  // a forced win before the move, proved not kept, no five made
  // No forced win before the move, none made by it (no five), and one at the
  // mover's next turn, whatever the opponent replied (unless with a five).
  bool madeWin = false;
  // The opponent has a forced win after this move (no five), and had none at
  // its last turn (before the move this one answers; none before the first
  // move), or had one and let it go, and another move was proved to keep
  // the game from it (saving).
  bool gaveWin = false;
  bool complete = false;  // every search behind these facts was certain
  Standing standing = Standing::Unknown;
  // The mover stood won though no forced win of its own was found within the
  // bounds: the move it played left the opponent lost (the next ply's
  // standing), which proves a win one move longer than the opponent's.
  bool wonByMove = false;
  // When the move let the opponent win from an open standing: the moves
  // proved to have kept the game (the first found first), and whether they
  // are all of them (no search that could have found another was cut).
  std::vector<BoardCell> saving;
  bool savingAll = false;
  // A fact that persists over the mover's moves is one episode: for each of
  // missed_five, missed_win and unanswered_four, when true, the ply where its
  // episode began (this ply's own index when it begins here), else -1.
  int missedFiveSince = -1;
  int missedWinSince = -1;
  int unansweredFourSince = -1;
};

struct GameReview {
  GameRule rule = GameRule::Freestyle;
  int size = BoardSize;
  bool opinion = true;  // the plies carry the engine's opinion (a 20 by 20 board)
  // The position the moves start from, when it was set up by hand: its
  // stones and the first mover.
  std::optional<LinePosition> setup;
  FactBounds bounds;
  int opening = 0;  // how many of the first moves are opening stones
  std::vector<PlyReview> plies;
};

// A ply's searches are bounded by the node caps (a win's replies and a
// standing's moves by a few of them), but a long game of crowded plies adds
// them up: one game's searches together visit this many positions at most
// (and one search more, the one under way when it is reached). Past it the
// searches left are not run, and every fact that rests on them is unknown.
inline constexpr long LineNodes = 20000000;

// Reviews the game whose moves, in order from start's side to move, are
// moves (on distinct empty cells of start's board), the first opening of
// them opening stones, its searches within lineNodes positions in all; setup
// says that start was set up by hand, to be told in the answer. The engine's
// game state is untouched.
GameReview ReviewGame(const LinePosition& start, bool setup, const std::vector<BoardCell>& moves,
                      int opening = 0, GameRule rule = GameRule::Freestyle,
                      const FactBounds& bounds = {}, long lineNodes = LineNodes);

// The same from the empty 20 by 20 board, Cross first.
GameReview ReviewGame(const std::vector<BoardCell>& moves, int opening = 0,
                      GameRule rule = GameRule::Freestyle, const FactBounds& bounds = {},
                      long lineNodes = LineNodes);

// The answer to one line read as a game (its line feed already taken off; a
// carriage return at its end is dropped): moves after the words
// ParseGameLine reads, the rule rule and the board size size unless the line
// names its own.
std::string ReviewLine(std::string_view line, GameRule rule = GameRule::Freestyle,
                       int size = BoardSize);
