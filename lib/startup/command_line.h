// The command-line parser of program start-up: turns the OS/2 command line
// of the process into the argument pool and argv.
#pragma once

#include <stddef.h>

// Flag byte in front of every argument in the pool.
#define __QUARN_ARG_NONZERO 0x80    // always set: a flag byte is never zero
#define __QUARN_ARG_QUOTED  0x01    // the argument held quotes on the command line

namespace corvx0 {

struct ParsedCommandLine {
    size_t   cbPool;        // bytes of the pool: flag bytes, texts, terminators
    int      argc;
    unsigned cBadFlags;     // marked arguments whose flag byte lacked bit 7
    unsigned firstBadFlag;
};

// Parses "program\0tail\0" or the marked block that a library-aware parent
// wrote ("program\0" 0x7F "Quarn" 0x7F 0x00, then flag, text, 0 for each
// argument, then a zero flag byte). Without pool and argv it only counts;
// with them it stores each argument as its flag byte, its text and a zero
// byte, and points argv[i] at the text (argv needs argc entries; the caller
// adds the terminating NULL).
ParsedCommandLine parseCommandLine(const char *cmd, char *pool, char **argv);

}  // namespace corvx0
