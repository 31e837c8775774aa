// _scrsize: the width and height of the screen from the video mode of the
// default video handle.
#include <io.h>
#include <os2.h>
#include <PellanLIBC/os2calls.h>

extern "C" void _scrsize(int *paiDst)
{
    VIOMODEINFO mode = {};
    mode.cb = 34;
    VioGetMode(&mode, 0);
    paiDst[0] = mode.col;
    paiDst[1] = mode.row;
}
