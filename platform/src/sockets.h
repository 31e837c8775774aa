// The sockets of the TCP/IP stacks: system-wide numbers in the instance,
// each mapped to a host socket descriptor in every process that holds it.
//
// The instance keeps for each number 1..32767 a generation (odd while the
// number is a live socket), the socket's blocking mode (the host sockets
// themselves never block: the stacks wait for them, so that events for the
// thread end the wait) and the host socket's inode; and a table of holders:
// (process, number, generation, the holder's host descriptor). A process
// that uses a number it has no descriptor for takes a duplicate from a live
// holder with pidfd_getfd. Every change of the shared state is one store
// of a word, so a process killed at any point leaves a sound table: a number
// whose holders are all dead is free.
//
// Host descriptors of sockets sit in the platform's private range, never in
// the program's, and are close-on-exec: DosExecPgm passes no socket.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct pollfd;
struct sockaddr_un;

namespace os2 {

class PlatformCall;

constexpr int kMaxSocket = 32767;

// Errors are the system's errno numbers (socket_errors.h).

// Takes a new host socket (in any descriptor) into the table: its number,
// or -1 with *err. The descriptor is moved into the private range.
int socketAdopt(int hostFd, int *err);

// Moves a host descriptor into the private range of socket descriptors,
// close-on-exec: the moved descriptor, or -1 (the old one is closed).
int privateSocketDescriptor(int fd);

// The host descriptor of socket s in this process, taken from a holder
// when this process has none: -1 with *err (ENOTSOCK) for a number that is
// no live socket.
int socketDescriptor(int s, int *err);

// soclose: shuts socket s down, which ends it for every holder, and frees
// its number. 0, or -1 with *err.
int socketClose(int s, int *err);

// addsockettolist / removesocketfromlist: 1, or 0 with *err.
int socketHold(int s, int *err);
int socketLetGo(int s, int *err);

// The socket's blocking mode, kept for every holder.
bool socketNonBlocking(int s);
void socketSetNonBlocking(int s, bool on);

// A host process by pid and start time, which tells a reused pid apart.
struct HostProcess {
    int32_t  pid;
    uint64_t start;
};
HostProcess thisHostProcess();
bool hostProcessLive(int32_t pid, uint64_t start);

// Whether the instance hides a stack module (index 0 TCPIP32, 1 SO32DLL):
// set by OS2_NO_TCPIP ("TCPIP32", "SO32DLL", both with a comma, or "1"
// for both) in the environment of the first process that used them.
bool tcpipModuleHidden(int stack);

// ---- shared with the named pipes (socket_support.cpp) ----

// The calling thread's socket error of each stack (0 TCPIP32, 1 SO32DLL).
extern __thread int tSocketError[2];

// Leaves SOCEBASE + err as the stack's socket error: -1.
inline int socketFail(int stack, int err)
{
    tSocketError[stack] = 10000 + err;
    return -1;
}

// Waits until one of the descriptors is ready (host poll) or timeoutMs
// passes (-1: for ever): the poll's count, 0 at the time-out, or -1 when
// an event for the thread ended the wait (the call is marked interrupted).
int socketWait(struct pollfd *fds, unsigned count, int timeoutMs, PlatformCall &call);

// The host name (abstract) of a local-family socket or a named pipe of
// this instance: kind 'S' for sockets, 'P' for pipes; the name is taken
// without regard to case and either slash. False when it does not fit.
bool localHostName(char kind, const char *name, size_t length, struct sockaddr_un *out, unsigned *outLength);
// The other way: the name's length in *length and its start, or null when
// the host name is none of this instance's of that kind.
const char *localNameOf(char kind, const struct sockaddr_un *addr, unsigned addrLength, size_t *length);

}  // namespace os2
