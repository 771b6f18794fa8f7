// How the start-up probe reads the identify answer.
#include "shell/StartupProbe.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupProbe, BootAndPlainFormsAndEverythingElse)
{
    using R = StartupProbeResult;
    struct Case {
        const char* answer;
        R::Form form;
        const char* identify;
        const char* model;
        const char* firmware;
    };
    const Case cases[] = {
        {"BOOT V1.00\r\nF/W : RL4 G1.001\r\n", R::Boot, "RL4 G1.001", "RL4", "RL4 G1.001"},
        // Only a closing line end is left out: a version without one stays whole.
        {"BOOT F/W : RL4 G1.001", R::Boot, "RL4 G1.001", "RL4", "RL4 G1.001"},
        {"BOOT F/W : RL4 G1.001\r", R::Boot, "RL4 G1.001", "RL4", "RL4 G1.001"},
        // "F/W" without " :" keeps the whole answer, line ends made blanks; no model is looked up.
        {"BOOT\r\nF/W\r\nX\r\n", R::Boot, "BOOT  F/W  X", "", "BOOT  F/W  X"},
        {"BOOT F/W : G1.001\r\n", R::Boot, "G1.001", "", "G1.001"},
        {"RL4 Z2.10\r\n", R::Plain, "RL4 Z2.10", "RL4", "Z2.10"},
        {"  RL4 Z2.10  ", R::Plain, "RL4 Z2.10", "RL4", "Z2.10"},
        // "BOOT" without "F/W" is judged as the plain form.
        {"BOOT 1.0\r\n", R::Plain, "BOOT 1.0", "BOOT", "1.0"},
        {"RL4  Z2.10\r\n", R::None, "", "", ""},
        {"RL4\r\n", R::None, "", "", ""},
        {"RL4 Z2.10 extra\r\n", R::None, "", "", ""},
        {"", R::None, "", "", ""},
    };
    for (const auto& c : cases) {
        R r = ParseStartupProbe(c.answer);
        EXPECT_EQ(r.form, c.form) << c.answer;
        EXPECT_EQ(r.identifyText, c.identify) << c.answer;
        EXPECT_EQ(r.model, c.model) << c.answer;
        EXPECT_EQ(r.firmware, c.firmware) << c.answer;
    }
}

}  // namespace
