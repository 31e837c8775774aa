// uname: "OS/2", the host name of HOSTNAME (else "standalone"), and the
// system version the runtime read at start-up.
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <PellanLIBC/initterm.h>

int uname(struct utsname *pName)
{
    memset(pName, 0, sizeof(*pName));
    strcpy(pName->sysname, "OS/2");
    const char *pszHost = getenv("HOSTNAME");
    strncpy(pName->nodename, pszHost ? pszHost : "standalone", sizeof(pName->nodename) - 1);
    strcpy(pName->release, "1");
    const unsigned uMinor = _osminor % 100;
    pName->version[0] = char('0' + _osmajor / 10 % 10);
    pName->version[1] = '.';
    pName->version[2] = char('0' + uMinor / 10);
    pName->version[3] = char('0' + uMinor % 10);
    strcpy(pName->machine, "i386");
    return 0;
}
