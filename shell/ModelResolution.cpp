#include "shell/ModelResolution.h"

#include <fstream>
#include <vector>

namespace {

// A model list this large is no model list; it is not read.
constexpr std::streamoff kMaxModelFileSize = 16 * 1024 * 1024;

// Splits at CR LF, CR or LF; a line end at the very end gives no further empty line.
std::vector<std::string> SplitLines(const std::string& text)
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
    return lines;
}

}  // namespace

std::string ModelResolutionFromText(const std::string& model, const std::string& fileText)
{
    static const std::string kTag = "<Resolution>";
    const std::string key = "\"" + model + "\"";
    const std::vector<std::string> lines = SplitLines(fileText);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(key) == std::string::npos) continue;
        // The first line holding the key decides, whatever its next line holds.
        if (i + 1 >= lines.size()) return kDefaultResolution;
        const std::string& next = lines[i + 1];
        const size_t tag = next.find(kTag);
        if (tag == std::string::npos) return kDefaultResolution;
        return next.substr(tag + kTag.size(), 3);
    }
    return kDefaultResolution;
}

std::string GetModelResolution(const std::string& model, const std::string& folder)
{
    const std::string path = folder.empty() ? std::string(kPrinterModelFile)
                                            : (folder.back() == '/' ? folder : folder + "/") + kPrinterModelFile;
    std::ifstream file(path, std::ios::binary);
    if (!file) return kDefaultResolution;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxModelFileSize) return kDefaultResolution;
    file.seekg(0, std::ios::beg);
    std::string text(static_cast<size_t>(size), '\0');
    if (size > 0 && !file.read(&text[0], size)) return kDefaultResolution;
    return ModelResolutionFromText(model, text);
}
