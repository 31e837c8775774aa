/* Standard input and output: streams over descriptors. */
#ifndef _STDIO_H_
#define _STDIO_H_

#include <sys/cdefs.h>
#include <sys/fmutex.h>
#include <sys/types.h>

#define __need_size_t
#define __need_NULL
#include <stddef.h>

/* A stream position: the 64-bit file offset, low word first. */
typedef long long fpos_t;

/* The stream. The layout is fixed: programs built for the runtime reach
   the fields inline. */
typedef struct __sFILE {
    unsigned       __uVersion;      /* _STREAM_VERSION in a live stream */
    unsigned char *_ptr;            /* next byte to read or write */
    unsigned char *_buffer;         /* start of the buffer */
    int            _rcount;         /* bytes left to read; negated while pushed-back bytes wait */
    int            _wcount;         /* room left for writing */
    int            _handle;         /* the descriptor */
    int            _flags;          /* _IO* bits; the top byte counts the lock's recursion */
    int            _buf_size;       /* size of the buffer */
    int            _tmpidx;         /* number of the temporary file of a tmpfile stream */
    int            _pid;            /* child process of a popen stream */
    unsigned char  _char_buf;       /* the one-byte buffer of an unbuffered stream */
    unsigned char  _ungetc_count;   /* pushed-back bytes waiting */
    short          _mbstate;        /* multibyte shift state; always 0 */
    int          (*_flush)(struct __sFILE *, int); /* transfer routine */
    union {
        _fmutex __fsem;
        char    __rsem_ersatz[16];
    } __u;                          /* the stream's recursive lock */
    void          *__pSV;           /* the table chunk that holds the stream */
} FILE;

/* The version word of a live stream. */
#define _STREAM_VERSION 0x06000044U

/* Bits of _flags. */
#define _IOREAD      0x00000001  /* open for reading */
#define _IOWRT       0x00000002  /* open for writing */
#define _IORW        0x00000004  /* update mode: reads and writes */
#define _IOEOF       0x00000008  /* end of file seen */
#define _IOERR       0x00000010  /* error seen */
#define _IOLBF       0x00000020  /* line buffered */
#define _IONBF       0x00000040  /* unbuffered */
#define _IOFBF       0x00000000  /* fully buffered: neither of the two above */
#define _IOOPEN      0x00000080  /* open */
#define _IOBUFMASK   0x00000700  /* the kind of buffer: */
#define _IOBUFNONE   0x00000000  /*   none yet */
#define _IOBUFUSER   0x00000100  /*   supplied by the caller */
#define _IOBUFCHAR   0x00000200  /*   the one-byte _char_buf */
#define _IOBUFLIB    0x00000300  /*   allocated by the library, freed on close */
#define _IOBUFTMP    0x00000400  /*   lent by one formatted-output call */
#define _IOTMP       0x00000800  /* temporary file of tmpfile: removed when closed */
#define _IOSPECIAL   0x00001000  /* string stream: no descriptor, not in the table */
#define _IOUNGETC    0x00002000  /* pushed-back bytes waiting */
#define _IONEW       0x00004000  /* slot taken, not open yet */
#define _IOSTDSTREAM 0x00020000  /* one of the three standard streams */
#define _IOLOCKMASK  0xFF000000  /* recursion count of the stream's lock */

#define BUFSIZ          8192
#define EOF             (-1)
#define FOPEN_MAX       40
#define FILENAME_MAX    260
#define _NFILES         40
/* The room a temporary name needs, and how many numbered names there are. */
#define L_tmpnam        260
#define TMP_MAX         90000000

#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif

__BEGIN_DECLS

/* The standard streams. */
extern __LIBC_EXPORT FILE *__stdinp;
extern __LIBC_EXPORT FILE *__stdoutp;
extern __LIBC_EXPORT FILE *__stderrp;
#define stdin   __stdinp
#define stdout  __stdoutp
#define stderr  __stderrp

/* Opening and closing. */
__LIBC_STD(FILE *, fopen, (const char *__restrict, const char *__restrict));
__LIBC_EXPORT FILE *_fsopen(const char *, const char *, int) __asm__("_std_fsopen");
__LIBC_STD(FILE *, fdopen, (int, const char *));
__LIBC_STD(FILE *, freopen, (const char *__restrict, const char *__restrict, FILE *__restrict));
__LIBC_STD(int, fclose, (FILE *));
__LIBC_EXPORT int _fcloseall(void) __asm__("_std_fcloseall");
/* Switches the descriptor of a stream to binary ("b") or text ("t"). */
__LIBC_EXPORT int _fsetmode(FILE *, const char *) __asm__("_std_fsetmode");

/* Names: rename replaces an existing file or empty folder; remove is
   unlink. 0, or -1 with errno. */
__LIBC_STD(int, rename, (const char *, const char *));
__LIBC_STD(int, remove, (const char *));

/* The stream's recursive lock. */
__LIBC_STD(void, flockfile, (FILE *));
__LIBC_STD(void, funlockfile, (FILE *));
__LIBC_STD(int, ftrylockfile, (FILE *));

/* State. */
__LIBC_STD(int, fwide, (FILE *, int));
__LIBC_STD(int, feof, (FILE *));
__LIBC_STD(int, ferror, (FILE *));
__LIBC_STD(void, clearerr, (FILE *));
__LIBC_STD(int, fileno, (FILE *));
__LIBC_STD(int, feof_unlocked, (FILE *));
__LIBC_STD(int, ferror_unlocked, (FILE *));
__LIBC_STD(void, clearerr_unlocked, (FILE *));
__LIBC_STD(int, fileno_unlocked, (FILE *));
__LIBC_EXPORT size_t __fbufsize(FILE *) __asm__("_std___fbufsize");
__LIBC_EXPORT size_t __fpending(FILE *) __asm__("_std___fpending");

/* Buffering. */
__LIBC_STD(int, fflush, (FILE *));
__LIBC_STD(int, fflush_unlocked, (FILE *));
__LIBC_STD(int, flushall, (void));
__LIBC_STD(int, setvbuf, (FILE *__restrict, char *__restrict, int, size_t));
__LIBC_STD(void, setbuf, (FILE *__restrict, char *__restrict));
__LIBC_STD(void, setbuffer, (FILE *, char *, int));
__LIBC_STD(void, setlinebuf, (FILE *));

/* Positioning. */
__LIBC_STD(int, fseek, (FILE *, long, int));
__LIBC_STD(int, fseeko, (FILE *, off_t, int));
__LIBC_STD(long, ftell, (FILE *));
__LIBC_STD(off_t, ftello, (FILE *));
__LIBC_STD(int, fgetpos, (FILE *__restrict, fpos_t *__restrict));
__LIBC_STD(int, fsetpos, (FILE *, const fpos_t *));
__LIBC_STD(void, rewind, (FILE *));
/* Position a stream or a descriptor at the program image of a bound
   executable (past its DOS stub); 0, or -1 with the position kept. */
__LIBC_EXPORT int _fseek_hdr(FILE *) __asm__("_std_fseek_hdr");
__LIBC_EXPORT int _seek_hdr(int) __asm__("_std_seek_hdr");

/* Temporary names: numbered names of files that do not exist yet. */
__LIBC_STD(char *, tmpnam, (char *));
__LIBC_STD(char *, tempnam, (const char *, const char *));
/* A stream over a new file that goes when the stream is closed or the
   process ends; _rmtmp closes every such stream, giving their number. */
__LIBC_STD(FILE *, tmpfile, (void));
__LIBC_EXPORT int _rmtmp(void) __asm__("_std_rmtmp");

/* A command run by the default shell with its standard output ("r") or
   input ("w") on the stream; pclose gives its status as waitpid does. */
__LIBC_STD(FILE *, popen, (const char *, const char *));
__LIBC_STD(int, pclose, (FILE *));

/* Characters. The writing _unlocked forms take the lock as well. */
__LIBC_STD(int, getc, (FILE *));
__LIBC_STD(int, fgetc, (FILE *));
__LIBC_STD(int, getchar, (void));
__LIBC_EXPORT int _fgetchar(void) __asm__("_std_fgetchar");
__LIBC_STD(int, getc_unlocked, (FILE *));
__LIBC_STD(int, fgetc_unlocked, (FILE *));
__LIBC_STD(int, getchar_unlocked, (void));
__LIBC_STD(int, putc, (int, FILE *));
__LIBC_STD(int, fputc, (int, FILE *));
__LIBC_STD(int, putchar, (int));
__LIBC_EXPORT int _fputchar(int) __asm__("_std_fputchar");
__LIBC_STD(int, putc_unlocked, (int, FILE *));
__LIBC_STD(int, fputc_unlocked, (int, FILE *));
__LIBC_STD(int, putchar_unlocked, (int));
__LIBC_STD(int, ungetc, (int, FILE *));
__LIBC_EXPORT int _ungetc_nolock(int, FILE *) __asm__("_std_ungetc_nolock");

/* Lines. */
__LIBC_STD(char *, fgets, (char *__restrict, int, FILE *__restrict));
__LIBC_STD(char *, fgets_unlocked, (char *__restrict, int, FILE *__restrict));
__LIBC_STD(char *, gets, (char *));
__LIBC_STD(char *, gets_unlocked, (char *));
__LIBC_STD(int, fputs, (const char *__restrict, FILE *__restrict));
__LIBC_STD(int, fputs_unlocked, (const char *__restrict, FILE *__restrict));
__LIBC_STD(int, puts, (const char *));
__LIBC_STD(int, puts_unlocked, (const char *));
__LIBC_STD(ssize_t, getdelim, (char **__restrict, size_t *__restrict, int, FILE *__restrict));
__LIBC_STD(ssize_t, getline, (char **__restrict, size_t *__restrict, FILE *__restrict));

/* Blocks and words. */
__LIBC_STD(size_t, fread, (void *__restrict, size_t, size_t, FILE *__restrict));
__LIBC_STD(size_t, fread_unlocked, (void *__restrict, size_t, size_t, FILE *__restrict));
__LIBC_STD(size_t, fwrite, (const void *__restrict, size_t, size_t, FILE *__restrict));
__LIBC_STD(size_t, fwrite_unlocked, (const void *__restrict, size_t, size_t, FILE *__restrict));
__LIBC_STD(int, getw, (FILE *));
__LIBC_STD(int, putw, (int, FILE *));

/* The text of errno after str and ": " (str NULL or empty: the text
   alone) and a newline, on the standard error. */
__LIBC_STD(void, perror, (const char *));

/* Formatted output: the printf format language. */
__LIBC_STD(int, printf, (const char *__restrict, ...)) __attribute__((__format__(__printf__, 1, 2)));
__LIBC_STD(int, vprintf, (const char *__restrict, __builtin_va_list)) __attribute__((__format__(__printf__, 1, 0)));
__LIBC_STD(int, fprintf, (FILE *__restrict, const char *__restrict, ...))
    __attribute__((__format__(__printf__, 2, 3)));
__LIBC_STD(int, vfprintf, (FILE *__restrict, const char *__restrict, __builtin_va_list))
    __attribute__((__format__(__printf__, 2, 0)));
__LIBC_STD(int, sprintf, (char *__restrict, const char *__restrict, ...))
    __attribute__((__format__(__printf__, 2, 3)));
__LIBC_STD(int, vsprintf, (char *__restrict, const char *__restrict, __builtin_va_list))
    __attribute__((__format__(__printf__, 2, 0)));
__LIBC_STD(int, snprintf, (char *__restrict, size_t, const char *__restrict, ...))
    __attribute__((__format__(__printf__, 3, 4)));
__LIBC_STD(int, vsnprintf, (char *__restrict, size_t, const char *__restrict, __builtin_va_list))
    __attribute__((__format__(__printf__, 3, 0)));
__LIBC_STD(int, asprintf, (char **__restrict, const char *__restrict, ...))
    __attribute__((__format__(__printf__, 2, 3)));
__LIBC_STD(int, vasprintf, (char **__restrict, const char *__restrict, __builtin_va_list))
    __attribute__((__format__(__printf__, 2, 0)));

/* Formatted input: the scanf format language. */
__LIBC_STD(int, scanf, (const char *__restrict, ...)) __attribute__((__format__(__scanf__, 1, 2)));
__LIBC_STD(int, vscanf, (const char *__restrict, __builtin_va_list)) __attribute__((__format__(__scanf__, 1, 0)));
__LIBC_STD(int, fscanf, (FILE *__restrict, const char *__restrict, ...)) __attribute__((__format__(__scanf__, 2, 3)));
__LIBC_STD(int, vfscanf, (FILE *__restrict, const char *__restrict, __builtin_va_list))
    __attribute__((__format__(__scanf__, 2, 0)));
__LIBC_STD(int, sscanf, (const char *__restrict, const char *__restrict, ...))
    __attribute__((__format__(__scanf__, 2, 3)));
__LIBC_STD(int, vsscanf, (const char *__restrict, const char *__restrict, __builtin_va_list))
    __attribute__((__format__(__scanf__, 2, 0)));

/* Memory streams: output collects in a buffer, fixed (inc 0, a caller's
   buffer) or growing by inc bytes (-2: doubling; a null buffer); mode
   "wb". _mfclose hands the buffer (not terminated) to the caller. */
__LIBC_EXPORT FILE *_mfopen(char *, const char *, size_t, int);
__LIBC_EXPORT char *_mfclose(FILE *);

/* The login name into the buffer of 9 bytes (a static one for null), or
   null. */
__LIBC_STD(char *, cuserid, (char *));

__END_DECLS

#endif
