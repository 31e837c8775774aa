// The library's conversion entry points and errno, as a host driver
// reaches them.
#pragma once

extern "C" {
long _std_strtol(const char *, char **, int);
unsigned long _std_strtoul(const char *, char **, int);
long long _std_strtoll(const char *, char **, int);
unsigned long long _std_strtoull(const char *, char **, int);
char *_std_ltoa(long, char *, int);
char *_std_ultoa(unsigned long, char *, int);
char *_std_lltoa(long long, char *, int);
char *_std_ulltoa(unsigned long long, char *, int);
int *_errno(void);
extern const char *__digits;
}

// The library's errno values (its own numbering).
constexpr int kEDOM = 33;
constexpr int kERANGE = 34;

inline int &libErrno() { return *_errno(); }
