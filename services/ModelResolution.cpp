#include "services/ModelResolution.h"

#include "platform/RegularFile.h"

#include <algorithm>

namespace {

// A model list this large is no model list; it is not read.
constexpr size_t kMaxModelFileSize = 16 * 1024 * 1024;

// The end of the line that starts at pos (its CR or LF, or the text's end).
size_t LineEnd(const std::string& text, size_t pos)
{
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
    return pos;
}

// The start of the next line after a line ending at end; text.size() when there is none. Lines
// end at CR LF, CR or LF; a line end at the very end gives no further empty line.
size_t NextLine(const std::string& text, size_t end)
{
    if (end >= text.size()) return text.size();
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
    return end + 1;
}

}  // namespace

std::string ModelResolutionFromText(const std::string& model, const std::string& fileText)
{
    static const std::string kTag = "<Resolution>";
    const std::string key = "\"" + model + "\"";
    if (key.find_first_of("\r\n") != std::string::npos) return kDefaultResolution;   // no line holds it
    // The text is searched in place: the first line holding the key decides, whatever its next
    // line holds.
    const size_t hit = fileText.find(key);
    if (hit != std::string::npos) {
        const size_t end = LineEnd(fileText, hit + key.size());
        const size_t next = NextLine(fileText, end);
        if (next >= fileText.size()) return kDefaultResolution;
        const size_t nextEnd = LineEnd(fileText, next);
        const size_t tag = fileText.find(kTag, next);
        if (tag == std::string::npos || tag + kTag.size() > nextEnd) return kDefaultResolution;
        const size_t value = tag + kTag.size();
        return fileText.substr(value, std::min<size_t>(3, nextEnd - value));
    }
    return kDefaultResolution;
}

std::string GetModelResolution(const std::string& model, const std::string& folder)
{
    const std::string path = folder.empty() ? std::string(kPrinterModelFile)
                                            : (folder.back() == '/' ? folder : folder + "/") + kPrinterModelFile;
    std::string text;
    if (platform::ReadRegularFile(path, kMaxModelFileSize, text) != platform::FileReadStatus::Ok) return kDefaultResolution;
    return ModelResolutionFromText(model, text);
}
