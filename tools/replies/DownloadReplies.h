// The simulated printer's file directory: what "~MDIR" lists and what the download and delete
// commands of the download page change.
#pragma once

#include "tools/Simulator.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct StoredObject {
    std::string kind;  // "LBL", "IMG", "FNT", "16x16", "24x24", "TTF", "TTF_TABLE", "DBF", "TXT"
    std::string name;
    long long bytes = 0;
};

// Thread-safe: the printer's endpoint threads change it while a test reads it.
class DownloadDirectory {
public:
    // Adds an object, replacing one of the same kind and name.
    void Add(const std::string& kind, const std::string& name, long long bytes);
    // Removes the objects of the kind with that name; with idOnly, those whose name starts with it.
    void Remove(const std::string& kind, const std::string& name, bool idOnly = false);
    void Clear();
    std::vector<StoredObject> Objects() const;
    void SetFreeKb(long long kb);
    // Pause before the listing goes out (default 100 ms), so that the commands of a connection
    // closed just before are handled first, as a printer handles them in order.
    void SetListingDelayMs(int ms);
    int ListingDelayMs() const;
    // The "~MDIR" reply: a title line, one line per object ("NAME  LBL  12 KB"), the free-memory
    // line.
    std::string Listing() const;

private:
    mutable std::mutex mu_;
    std::vector<StoredObject> objects_;
    long long freeKb_ = 2048;
    int listingDelayMs_ = 100;
};

// Installs the directory on the printer (a new one when none is given) and gives it.
// "~MDIR" lists it; "^F", "~EB,", "~L,DBASE,", "~L,DBASECSV,", "~MSETT,", "~J", "~H,TTF,",
// "~H,TTF_TABLE," and the Asian font line ("~C,", "~c,", "~f,", "~F,") add an object; "~MDELx,"
// and "~MDEL*" delete.
std::shared_ptr<DownloadDirectory> AddDownloadReplies(Printer& printer,
                                                      std::shared_ptr<DownloadDirectory> directory = nullptr);

}  // namespace sim
