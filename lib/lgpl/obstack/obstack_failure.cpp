// What an obstack does when no chunk can be had: the handler it calls and
// the exit status of the default one.
//
// The message is written straight to handle 2, not through a stream.
#include <obstack.h>
#include <os2/file.h>
#include <stdlib.h>

namespace {

void printAndAbort()
{
    static const char szMessage[] = "memory exhausted\n";
    ULONG cbDone;
    DosWrite(HF_STDERR, szMessage, sizeof(szMessage) - 1, &cbDone);
    exit(obstack_exit_failure);
}

}  // namespace

void (*obstack_alloc_failed_handler)(void) = printAndAbort;
int obstack_exit_failure = 1;
