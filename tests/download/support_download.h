// Shared pieces of the download page's tests: the page on a simulated printer with a file
// directory, and answers for the page's dialogs.
#pragma once

#include "common/support_link.h"
#include "common/support_tempdir.h"
#include "link/LinkState.h"
#include "pages/download/DownloadList.h"
#include "pages/download/Frame_Ferrun.h"
#include "services/Dialogs.h"
#include "tools/Simulator.h"
#include "tools/replies/DownloadReplies.h"

#include <QDialog>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Fixture for the download page's tests: a simulated printer with the download replies listening
// on TCP, dialog hooks that record every message and file request, and a fresh page whose folder
// is a temporary directory.
class DownloadPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The returned directory is the one the printer's listings read, so objects a test adds to
        // it appear in the next refresh.
        directory = sim::AddDownloadReplies(printer);
        port = printer.ListenTcp();
        // A port of zero means the printer could not listen; the assertion ends SetUp so no test
        // runs against no printer.
        ASSERT_NE(port, 0);
        RememberNetworkPort(port);
        dialogs::Hooks hooks;
        hooks.message = [this](const dialogs::MessageRequest& r) {
            messages.push_back(r);
            return dialogs::Result::Ok;
        };
        // Files are handed out first in, first out; an empty queue answers with an empty string,
        // which the page takes as a cancelled dialog.
        hooks.file = [this](const dialogs::FileRequest& r) {
            fileRequests.push_back(r);
            if (files.empty()) return QString();
            const QString f = files.front();
            files.pop_front();
            return f;
        };
        // Without a test's own answer every modal dialog counts as rejected, and each one is
        // counted in execCount.
        hooks.exec = [this](QDialog* d) {
            execCount++;
            return exec ? exec(d) : int(QDialog::Rejected);
        };
        dialogs::SetHooks(hooks);
        // DownloadList is shared by every page, so it is emptied before the page is built and
        // again in TearDown.
        DownloadList.Clear();
        page = std::make_unique<TFerrunFrame>(nullptr, folder.path());
    }

    void TearDown() override
    {
        // The page goes first, while the hooks and the printer it may still use exist; the
        // remembered connection's kind is reset to -1 and the printer stops last.
        page.reset();
        DownloadList.Clear();
        dialogs::ResetHooks();
        SetDriveListSource(nullptr);
        UpdateRememberedConnection([](RememberedConnection& r) { r.Kind = -1; });
        printer.Stop();
    }

    // The children's texts of a tree root.
    std::vector<std::string> Children(int root) const { return page->ChildTexts(root); }
    void Select(int root, int child) { page->TreeView1->setCurrentItem(page->RootItem(root)->child(child)); }
    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& m : messages) texts.push_back(m.text.toStdString());
        return texts;
    }
    bool HasLineFor(const std::string& line) const
    {
        for (const std::string& l : printer.Lines())
            if (l == line) return true;
        return false;
    }
    // Adds a file through a button, the file dialog answering with it.
    void AddThrough(void (TFerrunFrame::*handler)(), const std::string& path)
    {
        // The path is queued before the handler runs, so the handler's file dialog pops it.
        files.push_back(QString::fromStdString(path));
        (page.get()->*handler)();
    }

    sim::Printer printer;
    std::shared_ptr<sim::DownloadDirectory> directory;
    uint16_t port = 0;
    TempDir folder{"ralvo-download"};
    std::unique_ptr<TFerrunFrame> page;
    std::vector<dialogs::MessageRequest> messages;
    std::vector<dialogs::FileRequest> fileRequests;
    std::deque<QString> files;
    std::function<int(QDialog*)> exec;
    int execCount = 0;
};
