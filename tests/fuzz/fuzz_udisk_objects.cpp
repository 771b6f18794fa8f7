// libFuzzer target for the USB-disk object writers' parsers of prepared font files, bitmaps and
// delimited tables: they never read past their input; a source they cannot use is refused with an
// exception, nothing else.
// sources: pages/download/UDiskFormats.cpp
#include "pages/download/UDiskFormats.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        UDiskObject o;
        switch (data[0] % 6) {
        case 0: o = SoftFontObject(input, "VA"); break;
        case 1: o = TrueTypeObject(input); break;
        case 2: o = AsianFontObject(input); break;
        case 3: o = BitmapObject(input, "B"); break;
        case 4: o = LabelObject(input, "L"); break;
        default: o.body = DelimitedTable(input, data[0] & 0x80 ? ";" : ","); break;
        }
        if (!o.header.empty() && o.header.size() != 512) std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
