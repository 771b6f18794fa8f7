// The answer to the identify query "\r\n~B\r\n" as the start-up probe reads it.
#pragma once

#include <string>

struct StartupProbeResult {
    enum Form { None, Boot, Plain } form = None;
    std::string identifyText;   // shown in the status bar
    std::string model;          // the model whose resolution is looked up; empty: leave Dpi
    std::string firmware;       // the text the emulation is derived from
};

// Boot form: the answer holds "BOOT" and "F/W"; the text after "F/W :" (without the answer's closing
// line end; one that the printer's silence ended has none), trimmed, is "<model> <version>"; its
// line ends become blanks. Plain form: the trimmed
// answer is exactly two words separated by one blank, model and version. Anything else: None.
StartupProbeResult ParseStartupProbe(const std::string& answer);
