// Named pipes, for the handle calls of the file services: the ends of
// named pipes are program handles whose reads, writes and close go here.
#pragma once

#include <os2/types.h>

namespace os2 {

// "\PIPE\name" with either slash, in any case.
bool namedPipeName(const char *name);
// DosOpen of a named pipe's name: the client end.
APIRET namedPipeOpen(const char *name, PHFILE phf, PULONG pulAction, ULONG openMode);

// Whether a program handle is an end of a named pipe (cheap after the
// first look at a handle: the answer is kept until the handle changes).
bool namedPipeHandle(HFILE h);
APIRET namedPipeRead(HFILE h, void *buf, ULONG cb, PULONG pcbActual);
APIRET namedPipeWrite(HFILE h, const void *buf, ULONG cb, PULONG pcbActual);

// The handle's number is about to stand for something else (closed, made
// anew, the target of a duplicate): what was known of it goes, and a server
// end's instance of its pipe ends.
void namedPipeForget(HFILE h);

}  // namespace os2
