/*
 * Plain string checks that decide what the configuration page offers for an identified printer
 * model.
 */
#include "variant/TavsetRefresh.h"

#include "services/Cfunc.h"

std::string ModelOfIdentifyText(const std::string& identifyText)
{
    auto blank = identifyText.find(' ');
    if (blank == std::string::npos) return std::string();
    // The substring keeps the blank, which trimming removes. For example, "TL41 x" gives "TL41".
    return TrimAnsi(identifyText.substr(0, blank + 1));
}

bool ModelHasLcd(const std::string& model)
{
    // Any model containing a lower-case "i" matches, for example "TL41i".
    for (const char* part : {"i", "3510", "3520", "7810", "7820", "QXPi"}) {
        if (model.find(part) != std::string::npos) return true;
    }
    return false;
}

bool ModelHasPos(const std::string& model)
{
    // "JQ" matches anywhere in the model, while the TL models must match exactly.
    return model.find("JQ") != std::string::npos || model == "TL41" || model == "TL52" || model == "TL41i" ||
           model == "TL52i";
}

std::vector<std::string> EmulationsOffered(bool withPos)
{
    std::vector<std::string> list = {"Auto", "QXPL", "QEPL", "QZPL", "QDPL"};
    if (withPos) list.push_back("QPOS");
    return list;
}
