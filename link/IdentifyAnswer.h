// When the answer to the identify query "~B" is all there, so that a wait for it can end as
// soon as it is rather than at its time-out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The texts that mark the line ending a boot-form answer for one reader: the answer is whole once
// a line holding any of them has ended. Each reader passes its own.
using IdentifyMarkers = std::vector<std::string>;

// The firmware line: the waits of the port dialog's OK, its network and serial searches and the
// pages' firmware-version reads end at the line holding "F/W" (a "Model :" line before it does not
// end the answer), the marker by which they, and the start-up probe, judge the boot form.
extern const IdentifyMarkers kFirmwareLineMarkers;
// The update page's identify, which takes either line: "F/W :" or "Model :".
extern const IdentifyMarkers kFirmwareOrModelLineMarkers;

// True once the text holds a whole identify answer in either of its forms:
// - boot form, once the text holds "BOOT": a line holding one of the markers has ended (its
//   first line, "BOOT V1.00", is two words too, but no model and version);
// - model-and-version form, for a text without "BOOT": a line of exactly two words, one blank
//   between them (blanks and control characters at its ends aside), has ended.
// A line has ended at an LF, or at a CR with at least one more character after it (a CR LF line
// end is thus complete, LF included, as in every reply wait).
bool IdentifyAnswerComplete(const std::string& text, const IdentifyMarkers& markers);
// The same once the read has ended: when the printer fell silent (endedBySilence), that silence
// ends the text's last line, which then needs no line end of its own.
bool IdentifyAnswerWhole(const std::string& text, const IdentifyMarkers& markers, bool endedBySilence);

// The text after the answer's "F/W :" to the answer's end, without the line end that closes it
// (an answer whose last line the printer's silence ended has none); empty without "F/W :".
std::string FirmwareTextOfIdentify(const std::string& reply);

// The same test, fed piece by piece as a reply arrives, in time linear in the reply's length.
class IdentifyAnswerWatch {
public:
    explicit IdentifyAnswerWatch(const IdentifyMarkers& markers) : markers_(markers) {}
    // Takes the next piece; true once the text so far holds a whole answer.
    bool Add(const std::string& piece);
    // The length of the answer within the text so far: up to the end of the line that made it
    // whole, its line end included (a CR followed by anything but an LF ends its line by
    // itself); npos while it is not whole.
    size_t AnswerLength() const;
    // True when the text so far holds a whole answer once its current line ends: what a wait
    // that ends at the printer's silence gets.
    bool WholeAtSilence() const;

private:
    void LineEnded(size_t end);

    IdentifyMarkers markers_;
    std::string line_;         // the line under way, without its line end
    std::string tail_;         // the last characters seen, for a "BOOT" split between pieces
    bool boot_ = false;        // "BOOT" has come
    bool crPending_ = false;   // the last character was a CR: its line ends with the next one
    size_t fed_ = 0;           // characters taken so far
    size_t markerLineEnd_ = std::string::npos;    // where the first line holding a marker ended
    size_t twoWordsLineEnd_ = std::string::npos;  // where the first line of two words ended
};
