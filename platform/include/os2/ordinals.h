/* The ordinal tables of the system's pseudo-modules: DOSCALLS, KBDCALLS,
   VIOCALLS, NLS, LIBUNI, UCONV, TCPIP32 and SO32DLL.

   Each table is a list X(module, ordinal, name, bits): the entry point
   `name` of `module` has that ordinal; bits is 32 for a 32-bit entry and 16
   for a 16-bit one. A 32-bit entry is the platform's exported function of
   that name; a 16-bit entry is reached only through the 32-to-16-bit call
   gate (<os2/entry16.h>), at the far address DosQueryProcAddr gives.

   The same lists give the constants ORD_<module>_<name>, for instance
   ORD_DOSCALLS_DosOpenL (981). An entry listed here whose function the
   platform does not provide yet is reported as ERROR_PROC_NOT_FOUND. */
#ifndef OS2_ORDINALS_H
#define OS2_ORDINALS_H

/* DosWaitNPipe answers ERROR_PIPE_BUSY (231) when its time-out passes
   before an instance of the pipe listens. */
#define OS2_DOSCALLS_ORDINALS(X) \
    X(DOSCALLS, 14, DosSetSigHandler, 16) \
    X(DOSCALLS, 15, DosFlagProcess, 16) \
    X(DOSCALLS, 110, DosForceDelete, 32) \
    X(DOSCALLS, 209, DosSetMaxFH, 32) \
    X(DOSCALLS, 212, DosError, 32) \
    X(DOSCALLS, 218, DosSetFileInfo, 32) \
    X(DOSCALLS, 219, DosSetPathInfo, 32) \
    X(DOSCALLS, 220, DosSetDefaultDisk, 32) \
    X(DOSCALLS, 221, DosSetFHState, 32) \
    X(DOSCALLS, 223, DosQueryPathInfo, 32) \
    X(DOSCALLS, 224, DosQueryHType, 32) \
    X(DOSCALLS, 226, DosDeleteDir, 32) \
    X(DOSCALLS, 227, DosScanEnv, 32) \
    X(DOSCALLS, 229, DosSleep, 32) \
    X(DOSCALLS, 230, DosGetDateTime, 32) \
    X(DOSCALLS, 234, DosExit, 32) \
    X(DOSCALLS, 235, DosKillProcess, 32) \
    X(DOSCALLS, 239, DosCreatePipe, 32) \
    X(DOSCALLS, 241, DosConnectNPipe, 32) \
    X(DOSCALLS, 242, DosDisConnectNPipe, 32) \
    X(DOSCALLS, 243, DosCreateNPipe, 32) \
    X(DOSCALLS, 245, DosQueryNPHState, 32) \
    X(DOSCALLS, 250, DosSetNPHState, 32) \
    X(DOSCALLS, 253, DosWaitNPipe, 32) \
    X(DOSCALLS, 254, DosResetBuffer, 32) \
    X(DOSCALLS, 255, DosSetCurrentDir, 32) \
    X(DOSCALLS, 256, DosSetFilePtr, 32) \
    X(DOSCALLS, 257, DosClose, 32) \
    X(DOSCALLS, 259, DosDelete, 32) \
    X(DOSCALLS, 260, DosDupHandle, 32) \
    X(DOSCALLS, 263, DosFindClose, 32) \
    X(DOSCALLS, 264, DosFindFirst, 32) \
    X(DOSCALLS, 265, DosFindNext, 32) \
    X(DOSCALLS, 270, DosCreateDir, 32) \
    X(DOSCALLS, 271, DosMove, 32) \
    X(DOSCALLS, 272, DosSetFileSize, 32) \
    X(DOSCALLS, 273, DosOpen, 32) \
    X(DOSCALLS, 274, DosQueryCurrentDir, 32) \
    X(DOSCALLS, 275, DosQueryCurrentDisk, 32) \
    X(DOSCALLS, 276, DosQueryFHState, 32) \
    X(DOSCALLS, 277, DosQueryFSAttach, 32) \
    X(DOSCALLS, 278, DosQueryFSInfo, 32) \
    X(DOSCALLS, 279, DosQueryFileInfo, 32) \
    X(DOSCALLS, 280, DosWaitChild, 32) \
    X(DOSCALLS, 281, DosRead, 32) \
    X(DOSCALLS, 282, DosWrite, 32) \
    X(DOSCALLS, 283, DosExecPgm, 32) \
    X(DOSCALLS, 291, DosQueryCp, 32) \
    X(DOSCALLS, 296, DosExitList, 32) \
    X(DOSCALLS, 299, DosAllocMem, 32) \
    X(DOSCALLS, 300, DosAllocSharedMem, 32) \
    X(DOSCALLS, 301, DosGetNamedSharedMem, 32) \
    X(DOSCALLS, 302, DosGetSharedMem, 32) \
    X(DOSCALLS, 303, DosGiveSharedMem, 32) \
    X(DOSCALLS, 304, DosFreeMem, 32) \
    X(DOSCALLS, 305, DosSetMem, 32) \
    X(DOSCALLS, 306, DosQueryMem, 32) \
    X(DOSCALLS, 312, DosGetInfoBlocks, 32) \
    X(DOSCALLS, 318, DosLoadModule, 32) \
    X(DOSCALLS, 319, DosQueryModuleHandle, 32) \
    X(DOSCALLS, 320, DosQueryModuleName, 32) \
    X(DOSCALLS, 321, DosQueryProcAddr, 32) \
    X(DOSCALLS, 322, DosFreeModule, 32) \
    X(DOSCALLS, 348, DosQuerySysInfo, 32) \
    X(DOSCALLS, 350, DosAsyncTimer, 32) \
    X(DOSCALLS, 351, DosStartTimer, 32) \
    X(DOSCALLS, 352, DosStopTimer, 32) \
    X(DOSCALLS, 360, DosQueryModFromEIP, 32) \
    X(DOSCALLS, 362, DosTmrQueryFreq, 32) \
    X(DOSCALLS, 363, DosTmrQueryTime, 32) \
    X(DOSCALLS, 368, DosQuerySysState, 32) \
    X(DOSCALLS, 372, DosEnumAttribute, 32) \
    X(DOSCALLS, 382, DosSetRelMaxFH, 32) \
    X(DOSCALLS, 415, DosShutdown, 32) \
    X(DOSCALLS, 425, DosFlatToSel, 32) \
    X(DOSCALLS, 426, DosSelToFlat, 32) \
    X(DOSCALLS, 428, DosSetFileLocks, 32) \
    X(DOSCALLS, 454, DosAllocThreadLocalMemory, 32) \
    X(DOSCALLS, 455, DosFreeThreadLocalMemory, 32) \
    X(DOSCALLS, 586, DosQueryProcType, 32) \
    X(DOSCALLS, 981, DosOpenL, 32) \
    X(DOSCALLS, 986, DosSetFileLocksL, 32) \
    X(DOSCALLS, 988, DosSetFilePtrL, 32) \
    X(DOSCALLS, 989, DosSetFileSizeL, 32)

#define OS2_KBDCALLS_ORDINALS(X) \
    X(KBDCALLS, 4, KbdCharIn, 16) \
    X(KBDCALLS, 10, KbdGetStatus, 16) \
    X(KBDCALLS, 11, KbdSetStatus, 16)

#define OS2_VIOCALLS_ORDINALS(X) \
    X(VIOCALLS, 21, VioGetMode, 16)

#define OS2_NLS_ORDINALS(X) \
    X(NLS, 5, DosQueryCtryInfo, 32) \
    X(NLS, 6, DosQueryDBCSEnv, 32) \
    X(NLS, 7, DosMapCase, 32) \
    X(NLS, 8, DosQueryCollate, 32)

/* The Unicode API (<os2/unicode.h>): locale objects, characters and
   strings in LIBUNI, conversion objects in UCONV. */
#define OS2_LIBUNI_ORDINALS(X) \
    X(LIBUNI, 1, UniCreateLocaleObject, 32) \
    X(LIBUNI, 2, UniFreeLocaleObject, 32) \
    X(LIBUNI, 3, UniQueryLocaleInfo, 32) \
    X(LIBUNI, 4, UniFreeLocaleInfo, 32) \
    X(LIBUNI, 5, UniQueryLocaleItem, 32) \
    X(LIBUNI, 6, UniFreeMem, 32) \
    X(LIBUNI, 7, UniMapCtryToLocale, 32) \
    X(LIBUNI, 8, UniQueryCharType, 32) \
    X(LIBUNI, 9, UniQueryNumericValue, 32) \
    X(LIBUNI, 10, UniToupper, 32) \
    X(LIBUNI, 11, UniTolower, 32) \
    X(LIBUNI, 12, UniTransUpper, 32) \
    X(LIBUNI, 13, UniTransLower, 32) \
    X(LIBUNI, 14, UniStrlen, 32) \
    X(LIBUNI, 15, UniStrncmp, 32) \
    X(LIBUNI, 16, UniStrcoll, 32) \
    X(LIBUNI, 17, UniStrxfrm, 32)

#define OS2_UCONV_ORDINALS(X) \
    X(UCONV, 1, UniCreateUconvObject, 32) \
    X(UCONV, 2, UniFreeUconvObject, 32) \
    X(UCONV, 3, UniQueryUconvObject, 32) \
    X(UCONV, 4, UniSetUconvObject, 32) \
    X(UCONV, 5, UniUconvToUcs, 32) \
    X(UCONV, 6, UniUconvFromUcs, 32) \
    X(UCONV, 7, UniMapCpToUcsCp, 32)

/* The TCP/IP stacks: 4.4 (TCPIP32) and 4.3 (SO32DLL), <os2/tcpip.h>.
   Their entry points are the platform's functions os2Tcpip44_<operation>
   and os2Tcpip43_<operation>. The socket calls that make, name and connect
   sockets (accept 1, bind 2, connect 3, getpeername 5, getsockname 6,
   listen 9, socket 16, shutdown 25, socketpair 204) serve the socket
   library outside the system and tests; the system itself calls the rest. */
#define OS2_TCPIP_ORDINALS(X, module, v) \
    X(module, 1, os2Tcpip##v##_accept, 32) \
    X(module, 2, os2Tcpip##v##_bind, 32) \
    X(module, 3, os2Tcpip##v##_connect, 32) \
    X(module, 5, os2Tcpip##v##_getpeername, 32) \
    X(module, 6, os2Tcpip##v##_getsockname, 32) \
    X(module, 8, os2Tcpip##v##_ioctl, 32) \
    X(module, 9, os2Tcpip##v##_listen, 32) \
    X(module, 10, os2Tcpip##v##_recv, 32) \
    X(module, 13, os2Tcpip##v##_send, 32) \
    X(module, 16, os2Tcpip##v##_socket, 32) \
    X(module, 17, os2Tcpip##v##_soclose, 32) \
    X(module, 20, os2Tcpip##v##_sock_errno, 32) \
    X(module, 25, os2Tcpip##v##_shutdown, 32) \
    X(module, 27, os2Tcpip##v##_addsockettolist, 32) \
    X(module, 28, os2Tcpip##v##_removesocketfromlist, 32) \
    X(module, 32, os2Tcpip##v##_select, 32) \
    X(module, 35, os2Tcpip##v##_set_errno, 32) \
    X(module, 204, os2Tcpip##v##_socketpair, 32)

#define OS2_TCPIP32_ORDINALS(X) \
    OS2_TCPIP_ORDINALS(X, TCPIP32, 44) \
    X(TCPIP32, 200, os2Tcpip44_ioctl_len, 32)

#define OS2_SO32DLL_ORDINALS(X) OS2_TCPIP_ORDINALS(X, SO32DLL, 43)

/* The pseudo-modules, in the order of their module handles. */
#define OS2_PSEUDO_MODULES(X) \
    X(DOSCALLS) X(KBDCALLS) X(VIOCALLS) X(NLS) X(LIBUNI) X(UCONV) X(TCPIP32) X(SO32DLL)

#ifndef __ASSEMBLER__
#define OS2_ORDINAL_CONSTANT(module, ordinal, name, bits) ORD_##module##_##name = ordinal,
enum {
    OS2_DOSCALLS_ORDINALS(OS2_ORDINAL_CONSTANT)
    OS2_KBDCALLS_ORDINALS(OS2_ORDINAL_CONSTANT)
    OS2_VIOCALLS_ORDINALS(OS2_ORDINAL_CONSTANT)
    OS2_NLS_ORDINALS(OS2_ORDINAL_CONSTANT)
    OS2_LIBUNI_ORDINALS(OS2_ORDINAL_CONSTANT)
    OS2_UCONV_ORDINALS(OS2_ORDINAL_CONSTANT)
    OS2_TCPIP32_ORDINALS(OS2_ORDINAL_CONSTANT)
    OS2_SO32DLL_ORDINALS(OS2_ORDINAL_CONSTANT)
    OS2_ORDINALS_END_ = 0
};
#undef OS2_ORDINAL_CONSTANT
#endif

#endif
