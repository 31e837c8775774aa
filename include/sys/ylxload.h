/* The preloader client: asks the preloader server "ylxload.exe" to keep a
   program loaded for some seconds, to unload it, to list what it holds or
   to stop. Each returns 0, or -1 on failure. */
#ifndef _SYS_YLXLOAD_H_
#define _SYS_YLXLOAD_H_

#include <sys/cdefs.h>

/* Request codes of _ylxload_request. */
#define _YLXLOAD_LOAD           1
#define _YLXLOAD_UNLOAD         2
#define _YLXLOAD_STOP           3
#define _YLXLOAD_CONNECT        4
#define _YLXLOAD_DISCONNECT     5
#define _YLXLOAD_UNLOAD_WAIT    6
#define _YLXLOAD_STOP_WAIT      7
#define _YLXLOAD_LIST           8

#define _YLXLOAD_INDEFINITE     (-1)    /* seconds: until unloaded */

__BEGIN_DECLS

__LIBC_EXPORT int _ylxload_prog(const char *pszName, int cSeconds);
__LIBC_EXPORT int _ylxload_this(int cSeconds);
__LIBC_EXPORT int _ylxload_env(const char *pszEnvName);
__LIBC_EXPORT int _ylxload_unload(const char *pszName, int fWait);
__LIBC_EXPORT int _ylxload_stop(int fWait);
__LIBC_EXPORT int _ylxload_connect(void);
__LIBC_EXPORT int _ylxload_disconnect(void);
/* A listing: _ylxload_list_start, then _ylxload_list_get until it gives 1
   (the end; 0 for each program, its path in pszBuf and its remaining
   seconds in *pcSeconds). */
__LIBC_EXPORT int _ylxload_list_start(void);
__LIBC_EXPORT int _ylxload_list_get(char *pszBuf, int cbBuf, int *pcSeconds);
__LIBC_EXPORT int _ylxload_request(int iReqCode, const char *pszName, int cSeconds);

__END_DECLS

#endif
