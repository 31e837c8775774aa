/* The keyboard and video records of the 16-bit KBDCALLS and VIOCALLS
   entries (reached through os2CallFar16, see <os2/entry16.h>). The
   keyboard is the process's terminal: standard input when it is one, else
   the controlling terminal; the screen is standard output's terminal, or
   standard input's, or the controlling terminal, else 80 x 25. */
#ifndef OS2_KBD_VIO_H
#define OS2_KBD_VIO_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

#pragma pack(push, 1)
typedef struct _KBDINFO {
    USHORT cb;                  /* 10 */
    USHORT fsMask;
    USHORT chTurnAround;
    USHORT fsInterim;
    USHORT fsState;
} KBDINFO, *PKBDINFO;

typedef struct _KBDKEYINFO {
    UCHAR  chChar;
    UCHAR  chScan;
    UCHAR  fbStatus;
    UCHAR  bNlsShift;
    USHORT fsState;
    ULONG  time;
} KBDKEYINFO, *PKBDKEYINFO;

typedef struct _VIOMODEINFO {
    USHORT cb;                  /* 34 at most */
    UCHAR  fbType;
    UCHAR  color;
    USHORT col;
    USHORT row;
    USHORT hres;
    USHORT vres;
    UCHAR  fmt_ID;
    UCHAR  attrib;
    ULONG  buf_addr;
    ULONG  buf_length;
    ULONG  full_length;
    ULONG  partial_length;
    PCHAR  ext_data_addr;
} VIOMODEINFO, *PVIOMODEINFO;
#pragma pack(pop)

/* KBDINFO.fsMask */
#define KEYBOARD_ECHO_ON           0x0001
#define KEYBOARD_ECHO_OFF          0x0002
#define KEYBOARD_BINARY_MODE       0x0004
#define KEYBOARD_ASCII_MODE        0x0008
#define KEYBOARD_MODIFY_STATE      0x0010
#define KEYBOARD_MODIFY_INTERIM    0x0020
#define KEYBOARD_MODIFY_TURNAROUND 0x0040
#define KEYBOARD_2B_TURNAROUND     0x0080
#define KEYBOARD_SHIFT_REPORT      0x0100

/* KbdCharIn wait flag */
#define IO_WAIT                    0
#define IO_NOWAIT                  1

/* KBDKEYINFO.fbStatus */
#define KBDTRF_SHIFT_KEY_IN        0x01
#define KBDTRF_EXTENDED_CODE       0x02
#define KBDTRF_FINAL_CHAR_IN       0x40

/* VIOMODEINFO.fbType */
#define VGMT_OTHER                 0x01
#define VGMT_GRAPHICS              0x02
#define VGMT_DISABLEBURST          0x04

OS2_EXTERN_C_END

#endif
