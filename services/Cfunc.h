// Text and file helpers shared by the shell and the pages.
#pragma once

#include "platform/AnsiText.h"

#include <string>
#include <vector>

class cFunc {
public:
    // Appends the full paths of the folder's entries whose extension (from the last "." on,
    // compared without regard to case) equals ext. Hidden entries (names starting with ".") are
    // skipped; folders are not. The new entries come sorted by name without regard to case.
    // Gives the list's count afterwards, entries that were there before included.
    int ListFilesByExt(std::string folder, std::string ext, std::vector<std::string>& list);

    // Replaces pieces by the parts of text between delimiters; empty parts count (a delimiter at
    // the end gives an empty last piece). The empty text gives no piece. Gives the count.
    int SplitText(std::string delimiter, std::string text, std::vector<std::string>& pieces);

    // head: text up to and including the last delimiter; tail: the rest. Gives 1 when the
    // delimiter occurs, else 0 (head empty, tail the whole text).
    int SplitAtLastDelimiter(std::string delimiter, std::string text, std::string& head, std::string& tail);
};

