// How the configuration program fits its page to an identified printer.
#pragma once

#include <string>
#include <vector>

// The model in an identify text: the text up to and including its first blank, trimmed; empty
// when the text has no blank.
std::string ModelOfIdentifyText(const std::string& identifyText);
// The LCD options are offered for models with a lower-case "i" or one of the LCD model numbers.
bool ModelHasLcd(const std::string& model);
// The POS emulation is offered for the "JQ" models and the TL41/TL52 family.
bool ModelHasPos(const std::string& model);
// The emulations offered after a refresh.
std::vector<std::string> EmulationsOffered(bool withPos);
