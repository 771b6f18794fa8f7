/*
 * Forwards each link operation to the TCom port object, adding only the line ending, the zero
 * terminator and the choice of open call.
 */
#include "link/QXweb.h"

#include <cstring>

long QXweb::SendBytes(const char* data, long length) { return Com.Write(data, length); }

long QXweb::SendLine(const std::string& text)
{
    // The text ends at its first zero byte.
    std::string line(text.c_str());
    line += "\r\n";
    return Com.Write(line.data(), static_cast<long>(line.size()));
}

int QXweb::SetSerialBaud(int baud) { return Com.ConfigureSerial(baud); }

size_t QXweb::ReadBytes(char* buffer, size_t size)
{
    size_t count = 0;
    // A failed read gives 0. The buffer needs room for one byte past the data read.
    if (!Com.Read(buffer, size, &count)) return 0;
    buffer[count] = 0;
    return count;
}

int QXweb::OpenNamed(const std::string& name)
{
    // A name beginning "CO" opens as a device. Any other name opens as a USB printer name.
    if (name.compare(0, 2, "CO") == 0) return Com.OpenDevice(name);
    return Com.OpenUsbByName(name);
}

int QXweb::OpenNumberText(const std::string& text)
{
    int number = 0;
    // Only a first character from 1 to 9 counts; empty text, "0" or anything else gives 0.
    if (!text.empty() && text[0] >= '1' && text[0] <= '9') number = text[0] - '0';
    return Com.OpenPortNumber(number);
}
