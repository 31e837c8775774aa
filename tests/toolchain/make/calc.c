/* calc "expression": exits with the value of the expression (modulo 256),
   or 255 when it is malformed. */
#include "calc.h"

static long apply(long op, long a, long b)
{
    switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    /* Division lands here, and a zero divisor gives 0. */
    default: return b ? a / b : 0;
    }
}

int main(int argc, char **argv)
{
    if (argc != 2)
        return 255;
    const char *text = argv[1];
    for (;;) {
        struct token t = next_token(&text);
        long a, b;
        switch (t.kind) {
        case TOKEN_END:
            /* Exactly one value must be left on the stack; the mask makes -3 exit as 253. */
            return depth() == 1 && pop(&a) ? (int)(a & 0xff) : 255;
        case TOKEN_NUMBER:
            if (!push(t.value))
                return 255;
            break;
        case TOKEN_OPERATOR:
            /* The right operand was pushed last, so it comes off first: "7 2 -" pops b = 2, then a
               = 7, and pushes 5. */
            if (!pop(&b) || !pop(&a) || !push(apply(t.value, a, b)))
                return 255;
            break;
        default:
            return 255;
        }
    }
}
