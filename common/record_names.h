// File names of records, one rule per writer. Every name is built from a LocalTime so that
// tests can set the clock.
#pragma once

#include <string>
#include <vector>

#include "common/clock.h"

namespace tolvo {

// The engine's record counter: 1 to 999, then 1 again. One counter per process serves the
// received records, their log records and the automatic replies.
class EngineRecordCounter {
  public:
    int Next() { return value_ = value_ < 999 ? value_ + 1 : 1; }

  private:
    int value_ = 0;
};

// Date digits + time digits + counter to four digits + ".xml": 202612130905030001.xml.
std::string EngineRecordName(const LocalTime& t, int counter);

// Date digits + (time digits as a number + 1) + ".xml": 2026121390504.xml at 09:05:03.
// The engine, the console and the command-line sender name system log records this way.
std::string SystemLogName(const LocalTime& t);

// A log record is never dropped for its name. When its name is taken (two system log records
// in one second, a queued name used again after its record was sent and logged), it takes the
// next free name of the same form: "_" and a three-digit count before the extension, so
// 2026121390504.xml is followed by 2026121390504_001.xml, 2026121390504_002.xml... A listing in
// name order shows the records of one name together, in the order they were written (up to
// kMaxNameCount of them). Records set aside (unreadable queued or received records moved to
// Err) take names by the same rule. `count` 0 gives the name itself.
std::string NumberedName(const std::string& name, int count);
constexpr int kMaxNameCount = 999;

// The console's test message counter: 1, 2, ... 9001, then 2, 3, ... 9001 again.
class ConsoleMessageCounter {
  public:
    int Next() {
        if (value_ > 9000) value_ = 1;
        return ++value_;
    }

  private:
    int value_ = 0;
};

// Counter + date digits + time digits + "_.XML": the console's test messages and the
// command-line sender's records (whose counter is 1, 2, 3 ... within one run).
std::string CounterRecordName(int counter, const LocalTime& t);

// The message API's names of one message: R + date digits + T + ".xml" for each part, where T
// starts as the time digits and, from the second part on, is the previous T as a number plus
// one (023005, 23006, 23007). `random` is R, 1 to 9999.
std::vector<std::string> MessageApiNames(int random, const LocalTime& t, int parts);

}  // namespace tolvo

namespace tolvo {

// The HTTP API server's records: "H" + date digits + time digits + a six-digit count of the
// process + four hex digits drawn at random, ".xml": H202612252138000000017f3a.xml. Names sort
// by time; the count keeps one process's records of one second in order, the draw keeps
// another process (the server started again in the same second) off the same names.
std::string HttpRecordName(const LocalTime& t, unsigned count, unsigned random);

}  // namespace tolvo
