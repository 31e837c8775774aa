/* The limits of <limits.h> against the compiler's own view of the machine,
   in value and type, in C and C++ and with plain char signed or not. */
#include <limits.h>

#ifdef __cplusplus
#define CHECK(cond) static_assert(cond, #cond)
#define HAS_TYPE(value, type) __is_same(__typeof__(value), type)
#else
#define CHECK(cond) _Static_assert(cond, #cond)
#define HAS_TYPE(value, type) __builtin_types_compatible_p(__typeof__(value), type)
#endif

/* Usable by the preprocessor. */
#if CHAR_BIT != 8 || INT_MAX != 0x7fffffff || LONG_MAX != INT_MAX || LLONG_MAX <= LONG_MAX || \
    UINT_MAX != 0xffffffff || ULLONG_MAX != 0xffffffffffffffff || SCHAR_MIN != -128
#error the limits of i386
#endif

CHECK(CHAR_BIT == __CHAR_BIT__);
CHECK(SCHAR_MAX == __SCHAR_MAX__ && SCHAR_MIN == -SCHAR_MAX - 1 && UCHAR_MAX == 2 * SCHAR_MAX + 1);
CHECK((char)-1 < 0 ? CHAR_MIN == SCHAR_MIN && CHAR_MAX == SCHAR_MAX
                   : CHAR_MIN == 0 && CHAR_MAX == UCHAR_MAX);
CHECK(SHRT_MAX == __SHRT_MAX__ && SHRT_MIN == -SHRT_MAX - 1 && USHRT_MAX == 2 * SHRT_MAX + 1);
CHECK(INT_MAX == __INT_MAX__ && INT_MIN == -INT_MAX - 1 && UINT_MAX == 2U * INT_MAX + 1);
CHECK(LONG_MAX == __LONG_MAX__ && LONG_MIN == -LONG_MAX - 1 && ULONG_MAX == 2UL * LONG_MAX + 1);
CHECK(LLONG_MAX == __LONG_LONG_MAX__ && LLONG_MIN == -LLONG_MAX - 1 && ULLONG_MAX == 2ULL * LLONG_MAX + 1);
CHECK(LONG_BIT == __SIZEOF_LONG__ * CHAR_BIT && WORD_BIT == __SIZEOF_INT__ * CHAR_BIT);
CHECK(SSIZE_MAX == __PTRDIFF_MAX__);

CHECK(HAS_TYPE(SCHAR_MIN, int) && HAS_TYPE(UCHAR_MAX, int) && HAS_TYPE(CHAR_MAX, int));
CHECK(HAS_TYPE(SHRT_MIN, int) && HAS_TYPE(USHRT_MAX, int));
CHECK(HAS_TYPE(INT_MIN, int) && HAS_TYPE(INT_MAX, int) && HAS_TYPE(UINT_MAX, unsigned int));
CHECK(HAS_TYPE(LONG_MIN, long) && HAS_TYPE(LONG_MAX, long) && HAS_TYPE(ULONG_MAX, unsigned long));
CHECK(HAS_TYPE(LLONG_MIN, long long) && HAS_TYPE(LLONG_MAX, long long) &&
      HAS_TYPE(ULLONG_MAX, unsigned long long));

/* The system's: a path holds a name, and a pipe's atomic write the POSIX least. */
CHECK(PATH_MAX > NAME_MAX && PIPE_BUF >= 512 && PAGESIZE == 4096 && PAGE_SIZE == PAGESIZE);
CHECK(MB_LEN_MAX >= 1 && RE_DUP_MAX == 32767 && LINE_MAX == 2048 && OPEN_MAX == 65520);
