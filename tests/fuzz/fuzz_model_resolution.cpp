// libFuzzer target for the lookup in "PrinterModel.xml": the input up to its first zero byte is the
// model, the rest the file. The in-place search gives what a line-by-line search gives.
// sources: services/ModelResolution.cpp platform/RegularFile.cpp
#include "services/ModelResolution.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The lookup written plainly: split into lines (CR LF, CR or LF), then search them.
std::string LineByLine(const std::string& model, const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    const std::string key = "\"" + model + "\"";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(key) == std::string::npos) continue;
        if (i + 1 >= lines.size()) return kDefaultResolution;
        const size_t tag = lines[i + 1].find("<Resolution>");
        if (tag == std::string::npos) return kDefaultResolution;
        return lines[i + 1].substr(tag + 12, 3);
    }
    return kDefaultResolution;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string model = cut == std::string::npos ? input : input.substr(0, cut);
    const std::string text = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    if (ModelResolutionFromText(model, text) != LineByLine(model, text)) std::abort();
    return 0;
}
