// The main windows of both programs built in the test process, offscreen, on a fake device tree
// beside a program folder that is the current folder (the model list and the factory-PC list are
// read from there). Message boxes are recorded and answered OK, file dialogs give nothing, and
// other modal dialogs are answered by ExecDialog.
#pragma once

#include "common/support_fakesys.h"
#include "services/ProgramVariant.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QDialog;
class QString;
class TMainForm;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The models of the program folder's model list, with their resolutions.
    virtual std::vector<std::pair<std::string, std::string>> Models() const
    {
        return {{"RL4", "300"}, {"TL41", "203"}};
    }
    // How a modal dialog the window runs is answered: closed at once unless a test says otherwise.
    virtual int ExecDialog(QDialog* dialog);

    ProgramVariant Variant(ProgramKind kind) const;
    // Builds the program's main window and runs its start as the entry does before the window
    // shows (the start's printer work, StartPrinterWork, is left to the test).
    void Make(ProgramKind kind);
    // The status bar's four panels.
    std::vector<std::string> Panels() const;

    static std::string S(const QString& text);

    FakeSystem fake;
    std::string folder;
    std::vector<std::string> messages;
    std::unique_ptr<TMainForm> window;

private:
    std::string oldCwd_;
};
