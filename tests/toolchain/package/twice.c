/* A library module of the runtime. */
long twice(long n)
{
    return 2 * n;
}
