// __read_kbd: one key from the OS/2 keyboard for the console input
// routines; an extended key comes as 0 and then its scan code.
#include <os2.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/os2calls.h>

namespace {

int more = -1;          // the scan code of an extended key, for the next call
KBDINFO info;
KBDKEYINFO key;

constexpr USHORT kModeBits = 0x7F;

}  // namespace

extern "C" int __read_kbd(int fEcho, int fWait, int fSig)
{
    if (more != -1) {
        int iScan = more;
        more = -1;
        return iScan;
    }
    info.cb = sizeof(info);
    USHORT fsOldMask = 0;
    bool fModeSet = false;
    if (KbdGetStatus(&info, 0) == 0) {
        fsOldMask = info.fsMask;
        info.fsMask = USHORT((fsOldMask & ~kModeBits) | (fSig ? KEYBOARD_ASCII_MODE : KEYBOARD_BINARY_MODE));
        fModeSet = KbdSetStatus(&info, 0) == 0;
    }
    int iResult = -1;
    key.fbStatus = 0;
    if (fWait) {
        do {
            if (KbdCharIn(&key, IO_WAIT, 0) != 0)
                break;
        } while (!(key.fbStatus & KBDTRF_FINAL_CHAR_IN));
    } else if (KbdCharIn(&key, IO_NOWAIT, 0) != 0) {
        key.fbStatus = 0;
    }
    if (key.fbStatus & KBDTRF_FINAL_CHAR_IN) {
        if ((key.chChar == 0 || key.chChar == 0xE0) && (key.fbStatus & KBDTRF_EXTENDED_CODE)) {
            more = key.chScan;
            iResult = 0;
        } else {
            iResult = key.chChar;
            if (fEcho) {
                ULONG cbWritten;
                DosWrite(HF_STDOUT, &key.chChar, 1, &cbWritten);
            }
        }
    }
    if (fModeSet) {
        info.fsMask = fsOldMask;
        KbdSetStatus(&info, 0);
    }
    return iResult;
}
