#pragma once

// Standard output as Unix tools treat it: a failed write or close is an error, reported in one line, that ends the
// program with status 1; a reader that has gone away (a closed pipe: `tonvex --help | head -1`) ends it quietly.

// Ignores SIGPIPE, so that a write to a closed pipe fails with EPIPE, which a program can take quietly, instead of
// ending the program there and then (with its files unfinished and the terminal still raw).
void ignoreClosedPipes();

// Writes out what stdio holds for standard output and closes it. `earlierError` is the errno of a write that the
// program made around stdio (0: none). A failure other than a closed pipe is the line "PROGRAM: standard output:
// reason" on standard error and gives false.
bool closeStandardOutput(const char* program, int earlierError = 0);
