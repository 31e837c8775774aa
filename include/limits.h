/* Limits of the integer types (i386: int, long and pointers of 32 bits,
   long long of 64) and the fixed limits of the system. */
#ifndef _LIMITS_H_
#define _LIMITS_H_

#define CHAR_BIT    8
#define SCHAR_MIN   (-128)
#define SCHAR_MAX   127
#define UCHAR_MAX   255
#ifdef __CHAR_UNSIGNED__
#define CHAR_MIN    0
#define CHAR_MAX    UCHAR_MAX
#else
#define CHAR_MIN    SCHAR_MIN
#define CHAR_MAX    SCHAR_MAX
#endif
/* The longest character of the code pages the Unicode API converts
   (the four-byte plane forms of EUC). */
#define MB_LEN_MAX  4

#define SHRT_MIN    (-32767 - 1)
#define SHRT_MAX    32767
#define USHRT_MAX   65535
#define INT_MIN     (-2147483647 - 1)
#define INT_MAX     2147483647
#define UINT_MAX    4294967295U
#define LONG_MIN    (-2147483647L - 1L)
#define LONG_MAX    2147483647L
#define ULONG_MAX   4294967295UL
#define LLONG_MIN   (-9223372036854775807LL - 1LL)
#define LLONG_MAX   9223372036854775807LL
#define ULLONG_MAX  18446744073709551615ULL

/* POSIX: the widths of long and int, and the largest ssize_t. */
#define LONG_BIT    32
#define WORD_BIT    32
#define SSIZE_MAX   2147483647

/* What sysconf reports. */
#define ARG_MAX         32736
#define CHILD_MAX       25
#define NGROUPS_MAX     8
#define OPEN_MAX        65520
#define PAGESIZE        4096
#define PAGE_SIZE       PAGESIZE
#define SIGQUEUE_MAX    32

/* What pathconf reports for the file systems of the system: names of up
   to 256 bytes (fewer on FAT and network drives), paths of up to 260 with
   the NUL, one link per file. */
#define NAME_MAX        256
#define PATH_MAX        260
#define LINK_MAX        1
#define PIPE_BUF        512
#define MAX_CANON       255
#define MAX_INPUT       255

/* The utilities' limits. */
#define BC_BASE_MAX     99
#define BC_DIM_MAX      2048
#define BC_SCALE_MAX    99
#define BC_STRING_MAX   1000
#define EXPR_NEST_MAX   32
#define LINE_MAX        2048
#define RE_DUP_MAX      0x7fff

#endif
