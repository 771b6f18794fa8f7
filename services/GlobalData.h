// The current printer emulation, shared by the whole program (user-interface thread only).
#pragma once

#include <string>

class TGlobalData {
public:
    std::string Emulation;   // empty at start, then "Auto" or an emulation name
};

extern TGlobalData CurrentEmulation;

// Updates the emulation from a firmware version text: the letter two places before the first
// "." names it (D QDPL, E QEPL, G QXPL, P QCPL, T QPOS, V Auto, Z QZPL); any other letter, no
// ".", or a "." at the first or second place leaves it as it was. Gives the resulting emulation.
std::string EmulationFromFirmware(std::string& emulation, const std::string& firmwareVersion);
