// libFuzzer target for the factory-PC list reader: it never reads past its input and never holds
// more list text than its bound.
// sources: services/FactoryPcReader.cpp
// libs: -lz
#include "services/FactoryPc.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> list;
    ParseFactoryPcList(data, size, list);
    size_t total = 0;
    for (const auto& line : list) total += line.size() + 2;
    if (total > kFactoryPcTextMax + 2) std::abort();
    return 0;
}
