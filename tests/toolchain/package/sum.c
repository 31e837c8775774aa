/* Exits with twice the sum of its arguments. */
#include <stdlib.h>

long twice(long n);

int main(int argc, char **argv)
{
    long sum = 0;
    for (int i = 1; i < argc; ++i)
        sum += strtol(argv[i], NULL, 10);
    return (int)twice(sum);
}
