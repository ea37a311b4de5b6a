// The smspdu command line: argument handling and output, apart from main() so tests can run it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "sms_modem/pdu/pdu.h"

namespace tolvo::smspdu {

// Runs one command line (arguments without the program name); writes results to out and
// errors to err; returns the exit status (0 success, 1 bad input, 2 bad usage).
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// One JSON object (single line) describing a decoded PDU.
std::string DecodedToJson(const pdu::DecodedPdu& decoded);

}  // namespace tolvo::smspdu
