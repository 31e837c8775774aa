/*
 * Static constructors build three shapes in definition order; the pointer table needs only their
 * addresses.
 */
#include "shapes.h"

int gConstructed;

namespace {

struct Counted {
    Counted() { ++gConstructed; }
};

Counted gFirst;
Rectangle gWide(6, 2);
Square gSmall(3);
Shape gPoint("point");

}  // namespace

const Shape *const gShapes[] = {&gWide, &gSmall, &gPoint};
const int gShapeCount = countOf(gShapes);
