// The print resolution of a printer model, looked up in "PrinterModel.xml". The file is read as
// plain text lines: the line after the first line holding the model in double quotes carries
// "<Resolution>" followed by the resolution.
#pragma once

#include <string>

constexpr const char* kPrinterModelFile = "PrinterModel.xml";
constexpr const char* kDefaultResolution = "200";

// The 3 characters after "<Resolution>" on the line after the first line that holds the model
// between double quotes (case-sensitive). "200" when the file, the model or the tag is missing,
// or when the model stands on the last line. folder empty: the process's current folder.
std::string GetModelResolution(const std::string& model, const std::string& folder = std::string());

// The same lookup on the file's text.
std::string ModelResolutionFromText(const std::string& model, const std::string& fileText);
