/*
 * Measures milliseconds on std::chrono::steady_clock. The constructor stores ticks per second from
 * the clock's period and the starting tick count. Each ElapsedMs call stores the current count and
 * scales the difference to milliseconds.
 */
#include "services/Cqrytmdef.h"

#include <chrono>

namespace {

int64_t ReadCounter()
{
    return static_cast<int64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace

cQryTmDef::cQryTmDef()
{
    using Period = std::chrono::steady_clock::period;
    Counter = static_cast<int64_t>(Period::den / Period::num);
    Frequency = static_cast<double>(Counter);
    Counter = ReadCounter();
    StartCount = static_cast<double>(Counter);
}

long double cQryTmDef::ElapsedMs()
{
    Counter = ReadCounter();
    LastCount = static_cast<double>(Counter);
    return (static_cast<long double>(LastCount) - StartCount) / Frequency * 1000.0L;
}
