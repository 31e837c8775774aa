// The environment array as the environment functions share it: the
// current array, the start-up one, the entry that holds a name, growing
// the array by one slot, and the strings setenv made itself.
#pragma once

#include <stddef.h>
#include <stdlib.h>  // environ, the current array

extern "C" {
extern __LIBC_EXPORT char **_org_environ;   // the array start-up built over the process's block
extern __LIBC_EXPORT int _tzset_flag;       // cleared by every change, so that TZ is read again
}

namespace corvx0::env {

// Whether the entry names the variable: it starts with the cchName
// characters of pszName, followed by '=' or the end of the string.
bool names(const char *pszEntry, const char *pszName, size_t cchName);

// The slot of the first entry that names the variable, or NULL.
char **find(const char *pszName, size_t cchName);

// The number of entries of the current array (0 without one).
size_t count();

// Appends one NULL slot: the array then holds the old entries, a NULL
// where the new entry goes and the terminating NULL. The array this code
// allocated is grown with realloc; any other (the start-up array, or one
// a program installed) is first copied into a new heap array. Returns the
// new slot, or NULL with errno from the allocator and the array unchanged.
char **appendSlot();

// A new string "NAME=value" from the heap, or NULL with errno.
char *makeEntry(const char *pszName, size_t cchName, const char *pszValue);

// The strings setenv allocated and installed: only these may be written
// in place. A string handed to putenv belongs to its caller, and the
// process's environment block stays as the system gave it.
bool isOwnString(const char *psz);
void rememberOwnString(char *psz);
void forgetOwnString(const char *psz);

}  // namespace corvx0::env
