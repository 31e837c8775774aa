/* The OS/2 API of this machine: every service area of the platform. */
#ifndef OS2_H
#define OS2_H

#include <os2/types.h>
#include <os2/errors.h>
#include <os2/process.h>
#include <os2/infoseg.h>
#include <os2/sysinfo.h>
#include <os2/sysstate.h>
#include <os2/file.h>
#include <os2/filesys.h>
#include <os2/nls.h>
#include <os2/entry16.h>
#include <os2/kbd_vio.h>
#include <os2/ordinals.h>
#include <os2/tcpip.h>
#include <os2/timer.h>
#if __has_include(<os2/memory.h>)
#include <os2/memory.h>
#endif
#if __has_include(<os2/semaphore.h>)
#include <os2/semaphore.h>
#endif
#if __has_include(<os2/thread.h>)
#include <os2/thread.h>
#endif
#if __has_include(<os2/exception.h>)
#include <os2/exception.h>
#endif
#if __has_include(<os2/module.h>)
#include <os2/module.h>
#endif

#endif
