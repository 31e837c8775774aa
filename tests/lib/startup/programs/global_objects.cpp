// A program with global objects: their constructors run before main and
// their destructors at exit, newest first, after the exit handlers.
#include <os2.h>
#include <stdlib.h>

#include "../../../platform/programs/out.h"

namespace {

int gConstructed;

struct Noisy {
    const char *name;
    explicit Noisy(const char *n) : name(n)
    {
        ++gConstructed;
        out("ctor ");
        out(name);
        out(";");
    }
    ~Noisy()
    {
        out("dtor ");
        out(name);
        out(";");
    }
};

Noisy first("a");
Noisy second("b");

}  // namespace

int main()
{
    out(gConstructed == 2 ? "main;" : "main without objects;");
    return 4;
}
