/*
 * Registers fixed answers on a simulated printer, each tied to one exact query text through
 * Printer::SetReply. AddConfigReplies installs them all and takes the configuration listing from
 * DefaultConfigListing. Nothing here keeps state between queries.
 */
#include "tools/replies/ConfigReplies.h"

namespace sim {

std::string DefaultConfigListing()
{
    // Every line ends in CR LF, including the empty first line.
    return "\r\n"
           "RL4 G1.001\r\n"
           "Serial No: 24A001234\r\n"
           "Serial port: 96,N,8,1\r\n"
           "PORT State L S E U B\r\n"
           "1 1 1 1 0\r\n"
           "^H10\r\n"
           "^S4\r\n"
           "^O0\r\n"
           "Option:^D0\r\n"
           "^AD\r\n"
           "^E12\r\n"
           "^Q50.0,3.0\r\n"
           "Sensor: Gap\r\n"
           "Code Page: 850\r\n";
}

void AddConfigReplies(Printer& printer)
{
    // Printer settings.
    printer.SetReply("^XGET,CONFIG", DefaultConfigListing());
    // The NETCONFIG answer is one CR LF terminated line whose items are separated by semicolons.
    printer.SetReply("^XSET,NETCONFIG",
                     "^G2;^XSET,CODEPAGE,0;^XSET,BACKFEED,0;^XSET,TOPOFFORM,2;^XSET,BUZZER,1;^Y96,N,8,1\r\n");
    // The offset answers put the value between two CR LF pairs, while the language and keyboard
    // answers below put it first.
    printer.SetReply("~S,OFFSETX", "\r\n0\r\n");
    printer.SetReply("~S,OFFSETY", "\r\n0\r\n");
    printer.SetReply("^XGET,LANGUAGE", "0\r\n\r\n");
    printer.SetReply("^XGET,KEYBOARD", "0\r\n\r\n");

    // Interface settings.
    printer.SetReply("^XSET,ALIAS", "RaLVO\r\n");
    printer.SetReply("^NS", "D,192.168.1.20,255.255.255.0,192.168.1.1,,,,,9100\r\n");
    printer.SetReply("^NW,WVERSION", "WLAN 2.10\r\n");
    printer.SetReply("^NW,WGETMAE", "1\r\n");
    printer.SetReply("^NW,WGETCYC", "0\r\n");
    printer.SetReply("^NW,WGETSSID", "RalvoNet\r\n");
    printer.SetReply("^NW,WGETSY", "4\r\n");
    printer.SetReply("^NW,WGETWEPAUTH", "0\r\n");
    printer.SetReply("^NW,WGETWEPDK", "0\r\n");
    // Each of the four WEP key slots answers with an empty line.
    printer.SetReply("^NW,WGETWEPK,1", "\r\n");
    printer.SetReply("^NW,WGETWEPK,2", "\r\n");
    printer.SetReply("^NW,WGETWEPK,3", "\r\n");
    printer.SetReply("^NW,WGETWEPK,4", "\r\n");
    printer.SetReply("^NW,WGETPSKEM", "1\r\n");
    printer.SetReply("^NW,WGETPSKY", "RalvoPass1\r\n");
}

}  // namespace sim
