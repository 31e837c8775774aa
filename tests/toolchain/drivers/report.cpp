// Writes the area of each shape to the file its argument names and exits
// with the sum of the areas.
#include <stdlib.h>
#include <string.h>
#define INCL_DOS
#include <os2.h>

#include "shapes.h"

namespace {

class Report {
public:
    explicit Report(HFILE file) : file_(file) {}
    Report &operator<<(const char *s)
    {
        ULONG done;
        DosWrite(file_, s, strlen(s), &done);
        return *this;
    }
    Report &operator<<(long n)
    {
        char digits[12];
        return *this << _ltoa(n, digits, 10);
    }

private:
    HFILE file_;
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || gConstructed != 1)
        return 100;
    HFILE file;
    ULONG action;
    if (DosOpen(argv[1], &file, &action, 0, FILE_NORMAL,
                OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE, nullptr) != NO_ERROR)
        return 101;
    Report report(file);
    long sum = 0;
    for (int i = 0; i < gShapeCount; ++i) {
        report << gShapes[i]->name() << " " << gShapes[i]->area() << "\n";
        sum += gShapes[i]->area();
    }
    DosClose(file);
    return int(sum);
}
