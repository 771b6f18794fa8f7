// libFuzzer target for the reader of network search answers.
//   clang++ -g -O1 -fsanitize=fuzzer,address,undefined -I. tests/fuzz/fuzz_search_answer.cpp \
//       link/SearchAnswer.cpp -o fuzz_search_answer && ./fuzz_search_answer -max_total_time=60
#include "link/SearchAnswer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string port;
    bool ok = ParseSearchAnswer(reinterpret_cast<const char*>(data), size, &port);
    if (ok) {
        // An accepted answer always carries a port from 1 to 65535.
        if (port.empty() || port.size() > 9) std::abort();
        long value = std::strtol(port.c_str(), nullptr, 10);
        if (value < 1 || value > 65535) std::abort();
    } else if (!port.empty()) {
        std::abort();
    }
    return 0;
}
