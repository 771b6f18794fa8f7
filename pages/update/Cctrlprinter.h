// The update controller: printer search over USB, serial ports and the network into connection
// records, and the update runs (one worker thread per selected printer).
#pragma once

#include "pages/update/ConnPara.h"

#include <QByteArray>

#include <memory>
#include <string>
#include <vector>

class RalvoPrinter;
class ThreadUpdateFW;
class ThreadUpdateFile;
class ThreadUpdateLcdFW;
class ThreadUpdateLcdGraphic;
class cUpdateStartBarrier;
class cUpdateThread;

// Identification of a printer from its answer to "~B".
struct IdentifyResult {
    int Ok = 0;                   // 1 when the answer is in the boot or in the model-and-version form
    unsigned char CloudFw = 1;
    std::string Dpi = "200";
    std::string Emulation = "Auto";
    std::string Model;
    std::string FirmwareVersion;
    std::string IdentifyText;
};
// Reads an identify answer. Every identification starts from the defaults above, so a printer
// never inherits what the previous one answered. resolution gives a model's resolution.
IdentifyResult ParseIdentifyReply(const std::string& reply, std::string (*resolution)(const std::string& model,
                                                                                     const std::string& folder),
                                  const std::string& modelFolder);
// The identify answer within a reply: the reply up to the end of the line that makes the answer
// whole (the line holding "F/W :" or "Model :" in the boot form, the model-and-version line in
// the other), that line end included. What followed that line in the same read is not part of the
// answer. When the read ended at the printer's silence (endedBySilence), that silence ends the
// reply's last line, which needs no line end then: such a line (a marker's line with something
// after the marker, or the model-and-version line) makes the whole reply the answer. Empty when
// nothing makes the answer whole (the printer stopped short of it, or the read was cut), which is
// no identity.
std::string WholeIdentifyAnswer(const std::string& reply, bool endedBySilence = false);
// How long the identify waits for the printer to go on once it has fallen silent inside its
// answer, in milliseconds: the link's own inactivity time-out.
constexpr int kIdentifyQuietMs = 2000;
// How long identifying one printer may take in all, from its open to its whole answer, in
// milliseconds: an answer not whole by then (a printer that trickles, or whose connect or query
// hangs) is no identity, and the printer is not listed.
constexpr int kIdentifyBoundMs = 4000;
// The most printers a search identifies at once.
constexpr size_t kIdentifyAtOnce = 64;

// One printer a search identifies: its interface ("USB", "COM", "NET"), its port text (USB name,
// serial port name, address) and number (baud rate, TCP port).
struct SearchEntry {
    std::string Interface;
    std::string Port;
    int Number = 0;
};
// The emulation a version text selects: the character two places before the first "." (which
// must stand at position 3 or later); the current value when there is no such ".".
std::string EmulationFromVersion(const std::string& version, const std::string& current);

class cCtrlPrinter {
public:
    cCtrlPrinter();
    ~cCtrlPrinter();
    cCtrlPrinter(const cCtrlPrinter&) = delete;
    cCtrlPrinter& operator=(const cCtrlPrinter&) = delete;

    void ClearAll();
    // The searches list their printers first and then identify them all at once (IdentifyAll):
    // a search lasts about as long as its slowest printer, at most kIdentifyBoundMs and a short
    // read beyond, however many printers fail to answer. The printers are appended in list order
    // (USB, serial, network for SearchAll).
    void SearchUSB();
    void SearchCOM(int baud);
    void SearchNET();
    void SearchAll(int baud);
    // The entries each search identifies, from the USB, serial and network listings.
    std::vector<SearchEntry> UsbEntries();
    std::vector<SearchEntry> ComEntries(int baud);
    std::vector<SearchEntry> NetEntries();
    // Identifies the entries at once, each on a thread of its own with a printer object of its
    // own (kIdentifyAtOnce at most at a time), and appends those that answered to Printers, in
    // entry order. The calling thread serves the user interface while it waits for them. When the
    // controller is destroyed meanwhile (its page deleted from that very event loop), the search
    // starts no more identifies, waits for those under way (each within kIdentifyBoundMs) and ends
    // without touching the controller; the caller must not touch it either.
    void IdentifyAll(const std::vector<SearchEntry>& entries);
    // Every interface reads the answer the same way: until it is whole, or the printer has been
    // silent for kIdentifyQuietMs (for kIdentifyAnswerQuietMs once the answer lacks only its last
    // line end, which that silence then ends), and at most kIdentifyBoundMs in all, within the
    // link's bounds.
    // A device port ("USB", "COM") is emptied of what it already holds first. A port that did not
    // open is asked nothing, and a query that did not go out is waited on for nothing.
    int IdentifyPrinter(const std::string& interfaceText);
    void SetEmulationFromVersion(const std::string& text);
    int SplitText(const std::string& delimiter, const std::string& text, std::vector<std::string>& pieces);

    void AddSelected(int index);
    int SelectedCount() const;
    void StartUpdateFW();
    void StartUpdateLcdFW(int position = -1);
    void StartUpdateLcdGraphic(int position = -1);
    void StartUpdateFile();
    void StopUpdate(int index);
    bool IsUpdateFinished() const;
    std::string GetUpdateStatus(int index) const;
    void ClearThreads();

    // The threads of the current mode, in start order.
    std::vector<cUpdateThread*> CurrentThreads() const;

    int Mode = 0;                                  // 1 firmware, 2 LCD firmware, 3 LCD graphic, 4 file
    std::vector<int> SelectedRows;
    std::shared_ptr<const QByteArray> Image;       // the file of the run, shared read-only by its threads
    std::shared_ptr<cUpdateStartBarrier> Barrier;  // start barrier of an LCD graphic run
    std::vector<strConnPara> Printers;
    std::vector<ThreadUpdateFW*> FwThreads;
    std::vector<ThreadUpdateFile*> FileThreads;
    std::vector<ThreadUpdateLcdFW*> LcdFwThreads;
    std::vector<ThreadUpdateLcdGraphic*> LcdGraphicThreads;
    // Folder of "PrinterModel.xml" for the resolution lookup; empty: the current folder.
    std::string ModelFolder;

private:
    // Lives as long as the controller: a search that serves the event loop learns through it
    // whether the controller is still there when its wait is over.
    std::shared_ptr<const bool> life_ = std::make_shared<const bool>(true);
};

// The printer object all searches and identifications use.
RalvoPrinter& SearchPrinter();
