// psignal: the message, ": " and the signal's text on standard error.
#include <signal.h>
#include <string.h>
#include <os2.h>

namespace {

// Text goes straight to handle 2 with DosWrite, past any stdio buffer; a number outside
// sys_siglist is written into this buffer after its 18-character prefix.
char gszUnknown[32] = "Unknown signal no.";
constexpr unsigned kUnknownPrefix = 18;

void put(const char *psz)
{
    ULONG cbWritten = 0;
    DosWrite(2, psz, strlen(psz), &cbWritten);
}

}  // namespace

void psignal(unsigned uSignalNo, const char *pszMsg)
{
    if (pszMsg && *pszMsg) {
        put(pszMsg);
        put(": ");
    }
    if (uSignalNo < unsigned(NSIG)) {
        put(sys_siglist[uSignalNo]);
    } else {
        // Digits come out lowest first, 123 as 3, 2, 1, and are copied back reversed. Ten digits
        // at most make 18 + 10 + 1 = 29 of the 32 bytes.
        char achDigits[12];
        unsigned cch = 0;
        do
            achDigits[cch++] = char('0' + uSignalNo % 10);
        while (uSignalNo /= 10);
        char *pch = gszUnknown + kUnknownPrefix;
        while (cch)
            *pch++ = achDigits[--cch];
        *pch = '\0';
        put(gszUnknown);
    }
    put("\n");
}
