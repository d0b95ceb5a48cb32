#pragma once

#include <atomic>

// Counts what real-time code must not do on the calling thread while armed: heap allocations,
// mutex locks and write() calls (how a message is posted to the message thread on Linux). The
// test binary replaces malloc, pthread_mutex_lock and write to feed it, so audio-thread code can
// be proven free of them. Under the sanitizers, which own those functions, only allocations made
// through operator new are counted and locks and writes read 0.
namespace allocations
{
struct Counts
{
    long allocations = 0, locks = 0, writes = 0;
};

void arm() noexcept;
long disarm() noexcept; // returns the allocations seen since arm()
Counts disarmAll() noexcept;

struct Scope
{
    Scope() noexcept { arm(); }
    ~Scope()
    {
        if (! done)
            disarm();
    }
    long count() noexcept
    {
        done = true;
        return disarm();
    }
    Counts counts() noexcept
    {
        done = true;
        return disarmAll();
    }
    bool done = false;
};
} // namespace allocations
