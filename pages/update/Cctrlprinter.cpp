#include "pages/update/Cctrlprinter.h"

#include "link/IdentifyAnswer.h"
#include "link/RalvoPrinter.h"
#include "pages/update/ThreadUpdateFW.h"
#include "pages/update/ThreadUpdateFile.h"
#include "pages/update/ThreadUpdateLcdFW.h"
#include "pages/update/ThreadUpdateLcdGraphic.h"
#include "platform/AnsiText.h"
#include "services/Cfunc.h"
#include "services/ModelResolution.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::string LineEndsToBlanks(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// While a search waits for its printers, it serves the window this often, in milliseconds.
constexpr int kIdentifyServeMs = 10;

template <class T>
void DeleteAll(std::vector<T*>& threads)
{
    for (T* t : threads) delete t;
    threads.clear();
}

}  // namespace

// Identification -----------------------------------------------------------------------------

std::string EmulationFromVersion(const std::string& version, const std::string& current)
{
    const size_t dot = version.find('.');
    if (dot == std::string::npos || dot < 2) return current;
    switch (version[dot - 2]) {
    case 'G': return "QXPL";
    case 'E': return "QEPL";
    case 'Z': return "QZPL";
    default: return "Auto";   // "V" and every other letter
    }
}

IdentifyResult ParseIdentifyReply(const std::string& reply,
                                  std::string (*resolution)(const std::string&, const std::string&),
                                  const std::string& modelFolder)
{
    IdentifyResult r;
    auto lookup = [&](const std::string& model) {
        return resolution ? resolution(model, modelFolder) : std::string(kDefaultResolution);
    };
    const size_t fw = reply.find("F/W :");
    const size_t model = reply.find("Model :");
    if (reply.find("BOOT") != std::string::npos && (fw != std::string::npos || model != std::string::npos)) {
        std::string rest;
        if (fw != std::string::npos) {
            // A reply holding both markers is read by its "F/W :" line alone. The text runs to the
            // answer's end without its closing line end: an answer the printer's silence ended has
            // none, and its version is whole.
            rest = TrimAnsi(FirmwareTextOfIdentify(reply));
            const size_t blank = rest.find(' ');
            if (blank != std::string::npos) {
                r.Model = TrimAnsi(rest.substr(0, blank));
                r.FirmwareVersion = ReplaceAll(rest.substr(blank + 1), "\r\n", " ");
                r.Dpi = lookup(r.Model);
            }
            rest = TrimAnsi(LineEndsToBlanks(rest));
            r.Emulation = EmulationFromVersion(rest, r.Emulation);
        } else {
            rest = TrimAnsi(reply.substr(model + std::string("Model :").size()));
            r.Model = rest;
            r.FirmwareVersion = "N/A";
            r.Dpi = lookup(r.Model);
        }
        r.IdentifyText = TrimAnsi(LineEndsToBlanks(rest));
        r.CloudFw = 1;
        r.Ok = 1;
        return r;
    }
    std::vector<std::string> pieces;
    const std::string trimmed = TrimAnsi(reply);
    cFunc().SplitText(" ", trimmed, pieces);
    if (pieces.size() == 2) {
        r.Emulation = EmulationFromVersion(pieces[1], r.Emulation);
        r.Model = pieces[0];
        r.FirmwareVersion = pieces[1];
        r.Dpi = lookup(pieces[0]);
        r.IdentifyText = trimmed;
        r.CloudFw = 0;
        r.Ok = 1;
        return r;
    }
    return r;
}

static_assert(kIdentifyQuietMs == kDefaultReplyTimeoutMs, "the identify waits out the link's own silence");

std::string WholeIdentifyAnswer(const std::string& reply, bool endedBySilence)
{
    IdentifyAnswerWatch watch(kFirmwareOrModelLineMarkers);
    watch.Add(reply);
    const size_t length = watch.AnswerLength();
    if (length != std::string::npos) return reply.substr(0, length);
    // The printer's silence ended the last line: the answer runs to the reply's end.
    return IdentifyAnswerWhole(reply, kFirmwareOrModelLineMarkers, endedBySilence) ? reply : std::string();
}

RalvoPrinter& SearchPrinter()
{
    static RalvoPrinter printer;
    return printer;
}

// Controller ---------------------------------------------------------------------------------

cCtrlPrinter::cCtrlPrinter() = default;

cCtrlPrinter::~cCtrlPrinter() { ClearThreads(); }

void cCtrlPrinter::ClearAll()
{
    Printers.clear();
    DeleteAll(FwThreads);
    DeleteAll(LcdFwThreads);
    DeleteAll(FileThreads);
    DeleteAll(LcdGraphicThreads);
}

namespace {

// Asks the open printer for its identity and reads the answer within the link's bounds; closes the
// port. The answer up to the end of the line that made it whole, empty when it never became whole.
std::string ReadIdentifyAnswer(RalvoPrinter& p, const std::string& interfaceText)
{
    std::string answer;
    if (p.IsOpen() && !LinkShuttingDown()) {
        // A device keeps what a printer said after an earlier answer was whole (the rest of that
        // answer, say); it is no part of this one. A network connection is new each time.
        if (interfaceText != "NET") p.DiscardPending();
        // No end marker of its own: the wait ends once the answer is whole, or by silence (a short
        // one once the answer lacks only its last line end).
        if (p.SendCommand("\r\n~B\r\n") > 0) {
            const std::string reply = p.WaitIdentifyReply(kIdentifyQuietMs, "", kFirmwareOrModelLineMarkers);
            answer = WholeIdentifyAnswer(reply, p.LastWaitEnd == WaitEnd::Inactivity);
        }
    }
    p.ClosePort();
    return answer;
}

// What identifying one search entry brought.
struct IdentifyOutcome {
    std::string Answer;          // the whole answer; empty: none
    std::string UsbPortNumber;
};

// Opens the entry's printer on a printer object of its own (the remembered connection untouched)
// and identifies it, all within kIdentifyBoundMs.
IdentifyOutcome IdentifyEntry(const SearchEntry& entry)
{
    IdentifyOutcome out;
    if (LinkShuttingDown()) return out;
    const LinkTimeBound bound(kIdentifyBoundMs);
    RalvoPrinter p;
    p.RememberConnection = false;
    if (entry.Interface == "USB") {
        p.OpenUsb(entry.Port);
    } else if (entry.Interface == "COM") {
        p.OpenByName(entry.Port);
        p.SetBaudRate(entry.Number);
    } else {
        p.OpenNetwork(entry.Port, entry.Number);
    }
    out.Answer = ReadIdentifyAnswer(p, entry.Interface);
    if (entry.Interface == "USB") out.UsbPortNumber = p.GetUsbPortNumber();
    return out;
}

// Keeps an identification on the search printer, as the last one it made.
void KeepOnSearchPrinter(const IdentifyResult& r)
{
    RalvoPrinter& p = SearchPrinter();
    p.CloudFw = r.CloudFw != 0;
    p.Dpi = r.Dpi;
    p.Emulation = r.Emulation;
    p.Model = r.Model;
    p.FirmwareVersion = r.FirmwareVersion;
    p.IdentifyText = r.IdentifyText;
}

}  // namespace

int cCtrlPrinter::IdentifyPrinter(const std::string& interfaceText)
{
    std::string answer;
    {
        const LinkTimeBound bound(kIdentifyBoundMs);
        answer = ReadIdentifyAnswer(SearchPrinter(), interfaceText);
    }
    // An answer that never became whole identifies nothing: none of its pieces is taken.
    const IdentifyResult r =
        answer.empty() ? IdentifyResult() : ParseIdentifyReply(answer, &GetModelResolution, ModelFolder);
    KeepOnSearchPrinter(r);
    return r.Ok;
}

void cCtrlPrinter::SetEmulationFromVersion(const std::string& text)
{
    SearchPrinter().Emulation = EmulationFromVersion(text, SearchPrinter().Emulation);
}

int cCtrlPrinter::SplitText(const std::string& delimiter, const std::string& text, std::vector<std::string>& pieces)
{
    return cFunc().SplitText(delimiter, text, pieces);
}

std::vector<SearchEntry> cCtrlPrinter::UsbEntries()
{
    RalvoPrinter& p = SearchPrinter();
    p.RememberConnection = false;
    std::vector<SearchEntry> entries;
    for (const std::string& name : p.ListUsbPrinters()) entries.push_back({"USB", name, 0});
    return entries;
}

std::vector<SearchEntry> cCtrlPrinter::ComEntries(int baud)
{
    RalvoPrinter& p = SearchPrinter();
    p.RememberConnection = false;
    std::vector<SearchEntry> entries;
    for (const std::string& name : p.ListComPorts()) entries.push_back({"COM", name, baud});
    return entries;
}

std::vector<SearchEntry> cCtrlPrinter::NetEntries()
{
    RalvoPrinter& p = SearchPrinter();
    p.RememberConnection = false;
    std::vector<SearchEntry> entries;
    for (const std::string& entry : p.ListNetworkPrinters()) {
        std::vector<std::string> pieces;
        SplitText(",", entry, pieces);
        if (pieces.empty()) continue;
        const int port = pieces.size() > 1 ? std::atoi(pieces[1].c_str()) : 0;
        entries.push_back({"NET", pieces[0], port});
    }
    return entries;
}

void cCtrlPrinter::IdentifyAll(const std::vector<SearchEntry>& entries)
{
    std::vector<IdentifyOutcome> outcomes(entries.size());
    struct Ends {
        std::mutex mu;
        std::condition_variable cv;
        size_t count = 0;
    } ends;
    std::vector<std::thread> threads;
    threads.reserve(entries.size());
    // Whatever ends this wait, no thread outlives what it writes to.
    struct Joiner {
        std::vector<std::thread>& threads;
        ~Joiner()
        {
            for (std::thread& t : threads)
                if (t.joinable()) t.join();
        }
    } joiner{threads};
    const LinkSettings settings = GetLinkSettings();
    // Serving the window below may delete the page, and this controller with it: from then on
    // nothing of it is touched, and the search only waits for what it started.
    const std::weak_ptr<const bool> life = life_;
    size_t started = 0;
    for (;;) {
        size_t ended;
        {
            std::lock_guard<std::mutex> lock(ends.mu);
            ended = ends.count;
        }
        const bool gone = life.expired();
        // Each thread writes only its own outcome, read here once it has been joined.
        while (!gone && started < entries.size() && started - ended < kIdentifyAtOnce) {
            const size_t i = started++;
            auto identify = [&entries, &outcomes, &ends, i] {
                try {
                    outcomes[i] = IdentifyEntry(entries[i]);
                } catch (...) {
                    outcomes[i] = IdentifyOutcome();   // no identity, nothing lost
                }
                std::lock_guard<std::mutex> lock(ends.mu);
                ++ends.count;
                ends.cv.notify_all();
            };
            try {
                threads.emplace_back(identify);
            } catch (const std::system_error&) {
                identify();   // no thread to be had: this one identifies it, served as every exchange
            }
        }
        if (ended == started && (gone || started == entries.size())) break;
        // The window is served while the printers answer; once the program is closing, their waits
        // end at once.
        ServeWhileWaiting(settings);
        std::unique_lock<std::mutex> lock(ends.mu);
        ends.cv.wait_for(lock, std::chrono::milliseconds(kIdentifyServeMs), [&] { return ends.count != ended; });
    }
    for (std::thread& t : threads) t.join();
    if (life.expired()) return;

    // Every thread has ended: the outcomes are theirs no more.
    IdentifyResult last;
    for (size_t i = 0; i < entries.size(); ++i) {
        const SearchEntry& e = entries[i];
        // An answer that never became whole identifies nothing: none of its pieces is taken.
        const IdentifyResult r = outcomes[i].Answer.empty()
                                     ? IdentifyResult()
                                     : ParseIdentifyReply(outcomes[i].Answer, &GetModelResolution, ModelFolder);
        last = r;
        if (r.Ok != 1) continue;
        strConnPara c(e.Interface, e.Port, e.Number);
        c.CloudFw = r.CloudFw;
        c.Dpi = r.Dpi;
        c.Emulation = r.Emulation;
        c.Model = r.Model;
        c.FirmwareVersion = r.FirmwareVersion;
        if (e.Interface == "USB") c.UsbPortNumber = outcomes[i].UsbPortNumber;
        Printers.push_back(c);
    }
    if (!entries.empty()) KeepOnSearchPrinter(last);
}

void cCtrlPrinter::SearchUSB() { IdentifyAll(UsbEntries()); }

void cCtrlPrinter::SearchCOM(int baud) { IdentifyAll(ComEntries(baud)); }

void cCtrlPrinter::SearchNET() { IdentifyAll(NetEntries()); }

void cCtrlPrinter::SearchAll(int baud)
{
    std::vector<SearchEntry> entries = UsbEntries();
    for (SearchEntry& e : ComEntries(baud)) entries.push_back(std::move(e));
    for (SearchEntry& e : NetEntries()) entries.push_back(std::move(e));
    IdentifyAll(entries);
}

// Update runs --------------------------------------------------------------------------------

void cCtrlPrinter::AddSelected(int index) { SelectedRows.push_back(index); }

int cCtrlPrinter::SelectedCount() const { return static_cast<int>(SelectedRows.size()); }

namespace {

// The selected printer indexes a start covers: all, or the one at position.
std::vector<int> Covered(const std::vector<int>& selected, size_t printers, int position)
{
    std::vector<int> out;
    for (size_t j = 0; j < selected.size(); ++j) {
        if (position >= 0 && static_cast<int>(j) != position) continue;
        const int index = selected[j];
        if (index >= 0 && static_cast<size_t>(index) < printers) out.push_back(index);
    }
    return out;
}

}  // namespace

void cCtrlPrinter::StartUpdateFW()
{
    Mode = 1;
    for (int index : Covered(SelectedRows, Printers.size(), -1))
        FwThreads.push_back(new ThreadUpdateFW(false, Image, Printers[index], index));
}

void cCtrlPrinter::StartUpdateLcdFW(int position)
{
    Mode = 2;
    for (int index : Covered(SelectedRows, Printers.size(), position))
        LcdFwThreads.push_back(new ThreadUpdateLcdFW(false, Image, Printers[index], index));
}

void cCtrlPrinter::StartUpdateLcdGraphic(int position)
{
    Mode = 3;
    const std::vector<int> indexes = Covered(SelectedRows, Printers.size(), position);
    // One meeting point for the threads started together.
    Barrier = std::make_shared<cUpdateStartBarrier>(static_cast<int>(indexes.size()));
    for (int index : indexes)
        LcdGraphicThreads.push_back(new ThreadUpdateLcdGraphic(false, Barrier, Image, Printers[index], index));
}

void cCtrlPrinter::StartUpdateFile()
{
    Mode = 4;
    for (int index : Covered(SelectedRows, Printers.size(), -1))
        FileThreads.push_back(new ThreadUpdateFile(false, Image, Printers[index], index));
}

std::vector<cUpdateThread*> cCtrlPrinter::CurrentThreads() const
{
    std::vector<cUpdateThread*> out;
    switch (Mode) {
    case 1: out.assign(FwThreads.begin(), FwThreads.end()); break;
    case 2: out.assign(LcdFwThreads.begin(), LcdFwThreads.end()); break;
    case 3: out.assign(LcdGraphicThreads.begin(), LcdGraphicThreads.end()); break;
    case 4: out.assign(FileThreads.begin(), FileThreads.end()); break;
    default: break;
    }
    return out;
}

void cCtrlPrinter::StopUpdate(int index)
{
    for (cUpdateThread* t : CurrentThreads()) {
        if (index == -1) {
            t->requestInterruption();
        } else if (t->RowId == index) {
            t->requestInterruption();
            return;
        }
    }
}

bool cCtrlPrinter::IsUpdateFinished() const
{
    for (const cUpdateThread* t : CurrentThreads())
        if (!t->Done) return false;
    return true;
}

std::string cCtrlPrinter::GetUpdateStatus(int index) const
{
    for (const cUpdateThread* t : CurrentThreads()) {
        if (t->RowId != index) continue;
        // Whether the thread is done is asked once, before its figure: a thread that ends between
        // the two looks is read as still running, never as done with the figure it had before
        // (which is below 100 until it ended well, and would read "Stop").
        const bool done = t->Done.load();
        // A row whose stop was asked reads "Stop" from then on, unless its thread still finished.
        if (!done && t->isInterruptionRequested()) return "Stop";
        const std::string text = std::to_string(t->GetProgress()) + "%";
        if (done) {
            if (t->Failed()) return "Fail";
            if (t->Stopped() || text != "100%") return "Stop";
        }
        return text;
    }
    return "--";
}

void cCtrlPrinter::ClearThreads()
{
    SelectedRows.clear();
    DeleteAll(FwThreads);
    DeleteAll(LcdFwThreads);
    DeleteAll(FileThreads);
    DeleteAll(LcdGraphicThreads);
    Barrier.reset();
}
