// The handle table of the file services, for the services that make or
// check handles outside files.cpp (pipes, attributes).
#pragma once

#include <os2/types.h>

namespace os2 {

// Whether h lies in the program's part of the descriptor space.
bool programHandle(HFILE h);
// Whether h is an open handle of the program.
bool handleOpen(HFILE h);
// Takes a new host descriptor into the handle table with the open mode's
// share and state flags, or closes it and answers ERROR_TOO_MANY_OPEN_FILES
// when it lies beyond the process's handle limit.
APIRET adoptHandle(int fd, ULONG mode);
// The drive (1 = A:) a handle of a file was opened on by DosOpen, 0 when
// the handle came another way.
int handleDrive(HFILE h);
// Lets a handle's byte-range locks go (it is being closed or replaced).
void dropHandleLocks(HFILE h);

}  // namespace os2
