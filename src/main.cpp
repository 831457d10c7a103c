// The command loop and the game's globals.
#include "main.h"

#include <iostream>
#include <sstream>
#include <string>

#include "act.h"
#include "utils.h"

Pieces wholeBoard[BoardSize][BoardSize];
Pieces SideToMove = Cross;

namespace {

// A stone from the manager lands only when both coordinates were read and lie
// on the board; otherwise it is dropped and the command goes on.
void PlaceIncomingStone(bool coordinatesRead, int x, int y) {
  if (coordinatesRead && IsOnBoard(x, y)) PlaceStone(wholeBoard, x, y);
}

void RunTurn(std::istream& in) {
  int x = 0;
  int y = 0;
  char separator = 0;
  in >> x >> separator >> y;
  PlaceIncomingStone(!in.fail(), x, y);
  Move(wholeBoard);
}

// Entries accumulate in one stream that is never emptied during the block, so
// whatever an entry leaves unread is read first by the next one.
void RunBoard(std::istream& in) {
  std::stringstream entries(std::ios_base::in | std::ios_base::out);
  std::string entry;
  // A failed read ends the block as DONE would: the engine still moves.
  while (in >> entry && entry != "DONE") {
    entries.clear();
    entries << entry;
    int x = 0;
    int y = 0;
    int third = 0;
    char separator = 0;
    entries >> x >> separator >> y;
    const bool coordinatesRead = !entries.fail();
    entries >> separator >> third;
    PlaceIncomingStone(coordinatesRead, x, y);
  }
  Move(wholeBoard);
}

void RunDiagnostic(std::istream& in, Picture picture) {
  int x = 0;
  int y = 0;
  in >> x >> y;
  PlaceIncomingStone(!in.fail(), x, y);
  picture(wholeBoard);
}

}  // namespace

int CommandLoop(std::istream& in) { return CommandLoop(in, print_board); }

int CommandLoop(std::istream& in, Picture picture) {
  // The word's buffer is given up after each turn (a command word fits in the
  // string itself), so that a junk word of megabytes is freed as soon as it is
  // skipped instead of staying on as the capacity of a reused buffer.
  for (std::string command; in >> command; std::string().swap(command)) {
    if (command == "START") {
      int size = 0;
      in >> size;
      StartInit(wholeBoard, size);
    } else if (command == "BEGIN") {
      PlaceAndAnnounce(wholeBoard, OpeningX, OpeningY);
    } else if (command == "TURN") {
      RunTurn(in);
    } else if (command == "BOARD") {
      RunBoard(in);
    } else if (command == "RESTART") {
      ClearBoard(wholeBoard);
      std::cout << "OK" << std::endl;
    } else if (command == "ABOUT") {
      std::cout << IdentityLine << std::endl;
    } else if (command == "TEST") {
      std::string word;
      in >> word;
      std::cout << "get:" << word << std::endl;
    } else if (command == "d") {
      RunDiagnostic(in, picture);
    } else if (command == "END") {
      break;
    }
    // Any other word is skipped without a reply.
  }
  return 0;
}
