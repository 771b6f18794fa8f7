/*
 * Holds the program-wide emulation and maps a letter of a firmware version to an emulation name.
 */
#include "services/GlobalData.h"

TGlobalData CurrentEmulation;

std::string EmulationFromFirmware(std::string& emulation, const std::string& firmwareVersion)
{
    const auto dot = firmwareVersion.find('.');
    // Positions counted from 1: the "." must stand at 3 or later.
    if (dot == std::string::npos || dot < 2) return emulation;
    // For "ABD1.05" the first "." is at index 4, so index 2 ('D') is read and gives QDPL. The
    // caller's string is changed in place and also returned.
    switch (firmwareVersion[dot - 2]) {
    case 'D': emulation = "QDPL"; break;
    case 'E': emulation = "QEPL"; break;
    case 'G': emulation = "QXPL"; break;
    case 'P': emulation = "QCPL"; break;
    case 'T': emulation = "QPOS"; break;
    case 'V': emulation = "Auto"; break;
    case 'Z': emulation = "QZPL"; break;
    default: break;
    }
    return emulation;
}
