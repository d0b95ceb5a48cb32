#pragma once

#include <atomic>

// Counts heap allocations made on the calling thread while armed. The test binary replaces the
// global operator new to feed it, so audio-thread code can be proven allocation-free.
namespace allocations
{
void arm() noexcept;
long disarm() noexcept; // returns the allocations seen since arm()

struct Scope
{
    Scope() noexcept { arm(); }
    ~Scope() { if (! done) disarm(); }
    long count() noexcept { done = true; return disarm(); }
    bool done = false;
};
} // namespace allocations
