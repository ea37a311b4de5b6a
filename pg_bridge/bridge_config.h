// PGBridge.xml in the installation folder: where the shared queue is and how this machine
// takes part in it.
#pragma once

#include <string>

#include "common/result.h"

namespace tolvo::bridge {

struct BridgeConfig {
    std::string connection;     // a libpq connection string, URI or "service=name"
    std::string machine;        // this machine's name in the tables
    long queueBound = 50;       // records at most in each port's local queue
    bool keepReceived = true;   // received records stay in Msgs/PortCOM<n>/IN for local readers
    long pollSeconds = 30;      // the slow poll beside the notifications
    long retryCapSeconds = 60;  // the longest pause between two connection attempts
};

std::string BridgeConfigPath(const std::string& installFolder);

// A machine name: 1 to 63 letters, digits, ".", "-" and "_".
bool IsMachineName(const std::string& name);

// Refuses a file without a connection, a bad machine name, numbers out of range, and a
// connection that holds a password in a file others can read.
Result<BridgeConfig> LoadBridgeConfig(const std::string& installFolder);

}  // namespace tolvo::bridge
