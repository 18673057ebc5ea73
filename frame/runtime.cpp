// GCC may call these for struct copies and clears even in freestanding code.
#include <stddef.h>

extern "C" void* memcpy(void* dst, const void* src, size_t n)
{
    char* d = (char*)dst;
    const char* s = (const char*)src;
    while (n--)
        *d++ = *s++;
    return dst;
}

extern "C" void* memset(void* dst, int c, size_t n)
{
    char* d = (char*)dst;
    while (n--)
        *d++ = (char)c;
    return dst;
}

extern "C" int memcmp(const void* a, const void* b, size_t n)
{
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    for (; n; --n, ++p, ++q)
        if (*p != *q)
            return *p - *q;
    return 0;
}
