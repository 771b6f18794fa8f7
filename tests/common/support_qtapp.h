// The application object of a test program that opens widgets: made before the first test and
// deleted after the last. A test program registers it once, at namespace scope:
//   const ::testing::Environment* const kApp = RegisterTestApplication("test_utilities");
// Only programs linked with Qt Widgets include this header.
#pragma once

#include <QApplication>
#include <QString>
#include <gtest/gtest.h>

#include <string>

class TestApplicationEnvironment : public ::testing::Environment {
public:
    // The program name is the first argument; a non-empty applicationName is set on the application.
    TestApplicationEnvironment(const std::string& programName, const std::string& applicationName)
        : programName_(programName), applicationName_(applicationName)
    {
    }

    void SetUp() override
    {
        if (QApplication::instance()) return;
        argv_[0] = &programName_[0];
        app_ = new QApplication(argc_, argv_);
        if (!applicationName_.empty()) QApplication::setApplicationName(QString::fromStdString(applicationName_));
    }

    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    // The application keeps referring to its arguments: they live as long as it does.
    std::string programName_;
    std::string applicationName_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    QApplication* app_ = nullptr;
};

inline const ::testing::Environment* RegisterTestApplication(const std::string& programName,
                                                             const std::string& applicationName = "")
{
    return ::testing::AddGlobalTestEnvironment(new TestApplicationEnvironment(programName, applicationName));
}
