#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#include <pthread.h>
#include <unistd.h>

// Counting at malloc level catches everything: operator new and the framework's own heap blocks,
// which call malloc directly. Sanitizer runtimes own malloc themselves; there the count falls back
// to operator new.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define MORVANE_COUNT_AT_MALLOC 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define MORVANE_COUNT_AT_MALLOC 0
 #endif
#endif

#ifndef MORVANE_COUNT_AT_MALLOC
 #define MORVANE_COUNT_AT_MALLOC 1
#endif

namespace
{
thread_local bool armed = false;
thread_local allocations::Counts counted;

inline void note() noexcept
{
    if (armed)
        ++counted.allocations;
}
} // namespace

namespace allocations
{
void arm() noexcept
{
    counted = {};
    armed = true;
}

long disarm() noexcept
{
    return disarmAll().allocations;
}

Counts disarmAll() noexcept
{
    armed = false;
    return counted;
}
} // namespace allocations

#if MORVANE_COUNT_AT_MALLOC

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size)
{
    note();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    note();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    note();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    note();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : 12; // ENOMEM
}

void free (void* p)
{
    __libc_free (p);
}

// The library's own entry points under other names, so the replacements below can pass on.
ssize_t __write (int, const void*, size_t);
int realMutexLock (pthread_mutex_t*);
__asm__(".symver realMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (armed)
        ++counted.locks;
    return realMutexLock (mutex);
}

ssize_t write (int fd, const void* data, size_t size)
{
    if (armed)
        ++counted.writes;
    return __write (fd, data, size);
}
}

#else

namespace
{
void* allocate (std::size_t size)
{
    note();

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

// Every form that is released through the plain deletes below must allocate with malloc too:
// the sanitizer's own nothrow new (which the standard library's temporary buffers use) would
// otherwise be freed here as if it came from malloc.
void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return std::malloc (size == 0 ? 1 : size);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}

#endif
