// libFuzzer target for the download page's "~MDIR" listing: the parse files every line under one
// of the nine roots, each tree text stays within its line (plus the parentheses and " KB)" it
// adds), and whether the listing is complete is decided without reading past the reply, the same
// way whether the reply comes whole or in pieces.
// sources: pages/download/FerrunText.cpp pages/download/DownloadList.cpp platform/AnsiText.cpp
#include "pages/download/FerrunText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    size_t memory = 0;
    for (const DirectoryNode& node : ParsePrinterDirectory(reply)) {
        if (node.root < 0 || node.root > 8) std::abort();
        if (node.text.size() > reply.size() + 8) std::abort();
        if (node.root == 8 && ++memory > 1) std::abort();  // one free-memory line at most
        // A node's delete command, when there is one, names the object without a line end.
        static const char* const kRoots[9] = {"Label", "Graphic", "Soft Font", "Asian Font", "True Type Font",
                                              "TTF Table", "DBF", "Text", "Memory"};
        const std::string command = DeleteCommandFor(kRoots[node.root], node.text);
        if (command.find_first_of("\r\n") != std::string::npos) std::abort();
        if (!command.empty() && !DeleteRefusal(kRoots[node.root], node.text).empty()) std::abort();
    }
    const bool complete = DirectoryListingComplete(reply);
    if (complete && reply.find("KB free") == std::string::npos) std::abort();
    // Fed in pieces, the listing's watch agrees with the whole reply, whatever the cuts.
    if (size > 0) {
        const size_t step = 1 + data[0] % 13;
        DirectoryListingWatch watch;
        bool found = false;
        for (size_t at = 0; at < reply.size(); at += step) found = watch.Add(reply.substr(at, step));
        if (found != complete) std::abort();
    }
    // Any line with any marker: the tree text is built from the line alone.
    if (size > 0) {
        const std::string marker = std::string(" ") + reply.substr(0, data[0] % 8) + " ";
        const std::string text = FormatDirectoryEntry(reply, marker);
        if (text.size() > reply.size() + 8) std::abort();
    }
    return 0;
}
