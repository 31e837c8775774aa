// The command line a spawned child gets, in the form its kind reads:
// the marked form for a program built with this library (its start-up
// takes each argument back whole), else one OS/2 command line quoted for
// the child's parser, that of a C program or that of the command
// interpreter.
#pragma once

namespace corvx0 {

enum class ChildKind {
    LibraryAware,
    Plain,
    Interpreter,
};

// A heap buffer that grows in steps of 512 bytes; the caller frees pch.
struct CommandLine {
    char *pch;
    unsigned cb;
    unsigned cbAlloc;
};

// Builds the command line of cArgs arguments from the request's argument
// block (per argument a flag byte, its text and a zero byte). With
// fQuoteWild, arguments the child would expand ("@file", wildcards) are
// quoted. 0, -ENOMEM, or -EINVAL for an argument that cannot reach a
// command interpreter literally (a double quote beside a character the
// interpreter acts on).
int spawnBuildCommandLine(const char *pachArgs, unsigned cArgs, ChildKind enmKind, bool fQuoteWild,
                          CommandLine *pLine);

// Whether the first cb bytes of a program file carry the signature of a
// program built with this library: "MZ", the 40 signature bytes at 64 and
// a digit at 104, in at least 128 bytes.
bool spawnIsLibraryAware(const char *pachHead, unsigned cb);

}  // namespace corvx0
