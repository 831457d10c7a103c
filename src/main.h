// The game state and the command loop that the manager drives.
#pragma once

#include <iosfwd>

#include "board.h"
#include "quorna_version.h"

// The one board of the process, all Empty at start.
extern Pieces wholeBoard[BoardSize][BoardSize];
// The colour of the next stone placed by anybody; never reset between games.
extern Pieces SideToMove;

// The ABOUT reply; the version is the CMake project's.
inline constexpr const char* IdentityLine =
    "name=\"Quorna\", version=\"" QUORNA_VERSION "\", author=\"Pellivan\", country=\"China\"";

// Reads commands word by word from in and answers on std::cout until END or
// the first failed read. Returns the exit status, always 0.
int CommandLoop(std::istream& in);

// What d prints after its stone.
using Picture = void (*)(const Pieces board[][BoardSize]);

// The same loop with d printing picture instead of print_board: the benchmark
// runs a whole process with the literal picture through it.
int CommandLoop(std::istream& in, Picture picture);
