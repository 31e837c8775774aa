// strmode: the "ls -l" form of a file mode: the type letter, the owner,
// group and others triplets and a space, then a NUL (12 bytes in all).
#include <string.h>

namespace {

char typeLetter(int mode)
{
    switch (mode & 0xf000) {
    case 0x1000: return 'p';
    case 0x2000: return 'c';
    case 0x4000: return 'd';
    case 0x6000: return 'b';
    case 0x8000: return '-';
    case 0xa000: return 'l';
    case 0xc000: return 's';
    case 0xe000: return 'w';
    default:     return '?';
    }
}

// One triplet: read, write and execute bits, and the special bit that
// shows in the execute place (lower case when executable too).
char *triplet(char *p, int mode, int r, int w, int x, int special, char letter)
{
    *p++ = mode & r ? 'r' : '-';
    *p++ = mode & w ? 'w' : '-';
    if (mode & special)
        *p++ = mode & x ? letter : static_cast<char>(letter - 'a' + 'A');
    else
        *p++ = mode & x ? 'x' : '-';
    return p;
}

}  // namespace

void strmode(int mode, char *buffer)
{
    char *p = buffer;
    *p++ = typeLetter(mode);
    p = triplet(p, mode, 0x100, 0x80, 0x40, 0x800, 's');
    p = triplet(p, mode, 0x20, 0x10, 0x8, 0x400, 's');
    p = triplet(p, mode, 0x4, 0x2, 0x1, 0x200, 't');
    *p++ = ' ';
    *p = '\0';
}
