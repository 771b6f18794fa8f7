/*
 * Keeps a simulated printer's stored objects in a DownloadDirectory and installs one handler that
 * reads each received line. Download lines add or resize an object, "~MDEL" lines remove objects,
 * and "~MDIR" returns the listing after a configurable pause. The objects, free memory and delay
 * sit behind one mutex, so handler calls and a test's Objects() reads do not interleave. The
 * handler holds its own shared_ptr, so the directory outlives the caller's copy.
 */
#include "tools/replies/DownloadReplies.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace sim {

namespace {

// When text is shorter than head, compare looks at the whole text, which cannot equal head, so the
// result is false.
bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

std::vector<std::string> Split(const std::string& text, char delimiter)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == delimiter) {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    // The last part is pushed after the loop. So "a,b" gives two parts, "" gives one empty part,
    // and "a," ends with an empty part.
    parts.push_back(part);
    return parts;
}

// Reads an unsigned decimal number. Any non-digit, including a sign or blank, gives 0, and so does
// an empty text.
long long Number(const std::string& text)
{
    long long v = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        v = v * 10 + (c - '0');
        // Checking the cap after each digit keeps v far below the long long limit before the next
        // multiply. A value past 2^40 gives 0.
        if (v > (1LL << 40)) return 0;
    }
    return v;
}

}  // namespace

void DownloadDirectory::Add(const std::string& kind, const std::string& name, long long bytes)
{
    std::lock_guard<std::mutex> lock(mu_);
    // A linear search keeps insertion order for Listing. A match on both kind and name only
    // updates the size.
    for (StoredObject& o : objects_) {
        if (o.kind == kind && o.name == name) {
            o.bytes = bytes;
            return;
        }
    }
    objects_.push_back({kind, name, bytes});
}

void DownloadDirectory::Remove(const std::string& kind, const std::string& name, bool idOnly)
{
    std::lock_guard<std::mutex> lock(mu_);
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [&](const StoredObject& o) {
                                      if (o.kind != kind) return false;
                                      // With idOnly an empty name matches nothing, so "~MDELC,"
                                      // with no id removes no font. Without idOnly the names must
                                      // match exactly.
                                      return idOnly ? StartsWith(o.name, name) && !name.empty() : o.name == name;
                                  }),
                   objects_.end());
}

void DownloadDirectory::Clear()
{
    std::lock_guard<std::mutex> lock(mu_);
    objects_.clear();
}

std::vector<StoredObject> DownloadDirectory::Objects() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return objects_;
}

void DownloadDirectory::SetListingDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(mu_);
    listingDelayMs_ = ms;
}

int DownloadDirectory::ListingDelayMs() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return listingDelayMs_;
}

void DownloadDirectory::SetFreeKb(long long kb)
{
    std::lock_guard<std::mutex> lock(mu_);
    freeKb_ = kb;
}

std::string DownloadDirectory::Listing() const
{
    std::lock_guard<std::mutex> lock(mu_);
    std::string out = "\r\nFILE LIST\r\n";
    for (const StoredObject& o : objects_) {
        // Sizes round up to whole KB with a minimum of 1. For example, 0 bytes lists as 1 KB and
        // 1025 bytes as 2 KB.
        const long long kb = std::max(1LL, (o.bytes + 1023) / 1024);
        out += o.name + "  " + o.kind + "  " + std::to_string(kb) + " KB\r\n";
    }
    out += "Memory: " + std::to_string(freeKb_) + " KB free\r\n";
    return out;
}

std::shared_ptr<DownloadDirectory> AddDownloadReplies(Printer& printer, std::shared_ptr<DownloadDirectory> directory)
{
    // A given directory is used as is, so a test can prepare it before installing.
    if (!directory) directory = std::make_shared<DownloadDirectory>();
    std::shared_ptr<DownloadDirectory> dir = directory;
    // The lambda captures dir by value, which keeps the directory alive while the printer holds
    // the handler.
    printer.AddHandler([dir](const std::string& line) -> std::optional<std::string> {
        if (line == "~MDIR") {
            // Commands that came on connections closed just before are in by the time the
            // printer has its directory ready.
            const int pause = dir->ListingDelayMs();
            // The sleep runs between two separate locks, so other calls can still add or remove
            // objects during the pause, and Listing shows the result.
            if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            return dir->Listing();
        }
        // Removes every object but leaves the free-memory figure and the delay unchanged.
        if (line == "~MDEL*") {
            dir->Clear();
            return std::nullopt;
        }
        static const struct {
            const char* head;
            const char* kind;
            bool idOnly;
        } kDeletes[] = {{"~MDELF,", "LBL", false}, {"~MDELG,", "IMG", false}, {"~MDELE,", "FNT", false},
                        {"~MDELC,", "TTF", true},  {"~MDELB,", "TTF_TABLE", true}, {"~MDELD,", "DBF", false},
                        {"~MDELT,", "TXT", false}};
        for (const auto& d : kDeletes) {
            if (!StartsWith(line, d.head)) continue;
            // The text after the head is the name. For example, "~MDELG,LOGO" removes the IMG
            // object named LOGO.
            dir->Remove(d.kind, line.substr(std::string(d.head).size()), d.idOnly);
            return std::nullopt;
        }
        if (StartsWith(line, "~MDELA,")) {
            // One id removes both the 16x16 and the 24x24 object with that name.
            const std::string id = line.substr(7);
            dir->Remove("16x16", id);
            dir->Remove("24x24", id);
            return std::nullopt;
        }
        // "^F" followed by a name stores a label of 0 bytes. A bare "^F" stores nothing.
        if (StartsWith(line, "^F") && line.size() > 2) {
            dir->Add("LBL", line.substr(2), 0);
        } else if (StartsWith(line, "~EB,")) {
            const auto p = Split(line.substr(4), ',');
            // Needs exactly a name and a size. For example, "~EB,LOGO,2048" stores IMG LOGO at
            // 2048 bytes, and any other field count is ignored.
            if (p.size() == 2) dir->Add("IMG", p[0], Number(p[1]));
        } else if (StartsWith(line, "~L,DBASE,") || StartsWith(line, "~L,DBASECSV,")) {
            // Searching from index 3 finds the comma after DBASE or DBASECSV, so the split starts
            // at the name.
            const auto p = Split(line.substr(line.find(',', 3) + 1), ',');
            if (p.size() == 2) dir->Add("DBF", p[0], Number(p[1]));
        } else if (StartsWith(line, "~MSETT,")) {
            dir->Add("TXT", line.substr(7), 0);
        } else if (StartsWith(line, "~J") && line.size() == 3) {
            dir->Add("FNT", line.substr(2), 0);
        } else if (StartsWith(line, "~H,TTF,") || StartsWith(line, "~H,TTF_TABLE,")) {
            const bool table = StartsWith(line, "~H,TTF_TABLE,");
            const std::string rest = line.substr(table ? 13 : 7);
            // rfind takes the last comma, so a name containing commas stays whole. For example,
            // "~H,TTF,A,B,100" stores "A,B" at 100 bytes.
            const size_t comma = rest.rfind(',');
            if (comma != std::string::npos) dir->Add(table ? "TTF_TABLE" : "TTF", rest.substr(0, comma), Number(rest.substr(comma + 1)));
        } else if (line.size() > 3 && line[0] == '~' && std::string("CcfF").find(line[1]) != std::string::npos &&
                   line[2] == ',') {
            const auto p = Split(line.substr(3), ',');
            // Needs six fields: the first is the name, and the sixth is the byte count. A third
            // field of "16" gives kind 16x16, and any other value gives 24x24.
            if (p.size() == 6) dir->Add(p[2] == "16" ? "16x16" : "24x24", p[0], Number(p[5]));
        }
        // Download lines never produce an answer here.
        return std::nullopt;
    });
    // Returns the same directory the handler shares, whether it was given or newly made.
    return directory;
}

}  // namespace sim
