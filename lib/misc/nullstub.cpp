// The target of entry points kept only so that old programs still load:
// calling one ends the process.
#include <os2/file.h>
#include <stdlib.h>
#include <sys/cdefs.h>

extern "C" {

__LIBC_EXPORT void __nullstub_function(void) __attribute__((__noreturn__));

void __nullstub_function(void)
{
    static const char szMessage[] = "\r\n__stub_function\r\n";
    ULONG cbDone;
    DosWrite(HF_STDERR, szMessage, sizeof(szMessage) - 1, &cbDone);
    abort();
}

// The heap core's old bucket lookup, under both of its exported names.
__LIBC_EXPORT void _um_find_bucket_obsolete(void) __attribute__((__noreturn__, __alias__("__nullstub_function")));
__LIBC_EXPORT void __um_find_bucket_obsolete(void) __attribute__((__noreturn__, __alias__("__nullstub_function")));

}  // extern "C"
