/* The native peer of the program-start benchmarks: the host's hello world,
   a plain program of the host's C library. */
#include <stdio.h>

int main(int argc, char **argv)
{
    printf("Hello from the host.\nprogram:   %s\narguments:\n", argv[0]);
    (void)argc;
    return 0;
}
