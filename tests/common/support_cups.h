// A CUPS server of the tests' own: cupsd with its configuration, spool and logs in a temporary
// folder, listening only on a UNIX socket there, which this process is pointed at. Queues are raw
// and deliver their jobs to a TCP port on 127.0.0.1, where a simulated printer listens.
// Needs root, cupsd and lpadmin; without them the server is not started and WhyNot() says why.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

class TempDir;

class PrivateCupsServer {
public:
    // Starts the server and waits for its socket.
    PrivateCupsServer();
    // Stops the server and removes its folder.
    ~PrivateCupsServer();
    PrivateCupsServer(const PrivateCupsServer&) = delete;
    PrivateCupsServer& operator=(const PrivateCupsServer&) = delete;

    // Empty while the server runs.
    const std::string& WhyNot() const { return why_; }
    const std::string& SocketPath() const { return socketPath_; }
    // Adds an enabled raw queue whose device is socket://127.0.0.1:<port>.
    bool AddRawQueue(const std::string& name, uint16_t port) const;

private:
    std::unique_ptr<TempDir> dir_;
    std::string socketPath_;
    std::string why_;
    pid_t server_ = -1;
};

// The server from before the first test of the program to after the last.
class CupsEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    // Empty while the server runs.
    std::string WhyNot() const;
    bool AddRawQueue(const std::string& name, uint16_t port) const;

private:
    std::unique_ptr<PrivateCupsServer> server_;
};

// Registers the server for the whole test program; call once, at namespace scope.
CupsEnvironment* RegisterCupsServer();
