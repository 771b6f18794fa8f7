// A stopwatch in milliseconds on the steady clock. It starts when it is made and is never
// restarted: a new measurement takes a new object.
#pragma once

#include <cstdint>

class cQryTmDef {
public:
    cQryTmDef();
    // Milliseconds since construction.
    long double ElapsedMs();

    int64_t Counter = 0;      // the last clock or frequency reading
    double Frequency = 0;     // clock ticks per second
    double StartCount = 0;    // clock reading at construction
    double LastCount = 0;     // clock reading of the last ElapsedMs
};
