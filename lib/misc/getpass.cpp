// getpass, _getpass1 and _getpass2: a password read without echo from the
// keyboard (or, without the keyboard flag, from standard input) into one
// static buffer of 128 characters. Backspace and DEL take back a
// character, ESC and Ctrl-U the whole line; Enter, or the end of the
// input or a failed read, ends it.
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <PellanLIBC/filehandles.h>

namespace {

constexpr int kLongest = 128;

char pbuf[kLongest + 1];

int nextChar(bool fKeyboard)
{
    return fKeyboard ? _read_kbd(0, 1, 0) : fgetc(stdin);
}

}  // namespace

char *_getpass2(const char *pszPrompt, int fKeyboard)
{
    fputs(pszPrompt, stderr);
    fflush(stderr);
    int cch = 0;
    for (;;) {
        int ch = nextChar(fKeyboard != 0);
        if (ch == EOF || ch == '\r' || ch == '\n')
            break;
        if (ch == 8 || ch == 127) {
            if (cch)
                --cch;
        } else if (ch == 27 || ch == 21) {
            cch = 0;
        } else if (cch < kLongest) {
            pbuf[cch++] = char(ch);
        }
    }
    pbuf[cch] = '\0';
    fputs("\n", stderr);           // the text stream writes CR and LF
    fflush(stderr);
    return pbuf;
}

char *_getpass1(const char *pszPrompt)
{
    int iType = 0;
    bool fConsole = ioctl(0, FGETHTYPE, &iType) == 0 && iType == HT_DEV_CON;
    return _getpass2(pszPrompt, fConsole);
}

char *getpass(const char *pszPrompt)
{
    return _getpass2(pszPrompt, 1);
}

int _read_kbd(int fEcho, int fWait, int fSig)
{
    return __read_kbd(fEcho, fWait, fSig);
}
