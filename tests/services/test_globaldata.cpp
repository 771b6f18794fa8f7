// The current emulation follows the letter two places before the firmware version's first ".".
#include "services/GlobalData.h"

#include <gtest/gtest.h>

namespace {

TEST(EmulationFromFirmware, LetterBeforeTheFirstDotNamesTheEmulation)
{
    struct Case {
        const char* before;
        const char* version;
        const char* after;
    };
    const Case cases[] = {
        {"", "G1.001", "QXPL"},        {"", "Z2.10", "QZPL"},         {"", "V1.2", "Auto"},
        {"", "D1.0", "QDPL"},          {"", "E1.0", "QEPL"},          {"", "P1.0", "QCPL"},
        {"", "T1.0", "QPOS"},          {"", "RL4 G1.001", "QXPL"},    {"QZPL", "noversion", "QZPL"},
        {"", ".5", ""},                {"QEPL", "1.5", "QEPL"},       {"", "g1.001", ""},
        {"Auto", "X1.001", "Auto"},    {"QDPL", "ABC 1.2X", "QDPL"},  {"", "", ""},
        {"", "G1.2.3", "QXPL"},
    };
    // Each case checks both the return value and the string passed by reference, so the result
    // must be stored in emulation as well as returned; where after equals a non-empty before, as
    // with "noversion", "1.5" or "X1.001", an unmatched version keeps the earlier emulation.
    for (const auto& c : cases) {
        std::string emulation = c.before;
        EXPECT_EQ(EmulationFromFirmware(emulation, c.version), c.after) << c.version;
        EXPECT_EQ(emulation, c.after) << c.version;
    }
}

}  // namespace
