// The message API for scripts and other programs: queue a text message for a port, and read and
// delete, one at a time, the messages a port has received. Nothing here talks to a modem or an
// engine; it only writes records into Msgs/Port<key>/OUT and reads and deletes records in
// Msgs/Port<key>/IN. Every operation reports only through its boolean result.
#pragma once

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/clock.h"

namespace tolvo {

// Where the objects find their folders, their time and their random numbers. The defaults are
// the real ones; tests set the clock and the draw.
struct MessageApiSettings {
    std::string appPathFile = "/etc/tolvoSMS/app-path";  // used when TOLVOSMS_HOME is not set
    std::shared_ptr<const Clock> clock;                  // null: the system clock
    std::function<int()> drawRandom;  // null: 1 to 9999 from the object's own generator
};

class OutgoingMessage {
  public:
    explicit OutgoingMessage(MessageApiSettings settings = {});

    const std::string& DestinationMobile() const { return destinationMobile_; }
    const std::string& MessageText() const { return messageText_; }
    const std::string& tolvoSMSport() const { return port_; }
    void SetDestinationMobile(std::string value) { destinationMobile_ = std::move(value); }
    void SetMessageText(std::string value) { messageText_ = std::move(value); }
    void SettolvoSMSport(std::string value) { port_ = std::move(value); }

    // Queues the message: one record, or parts of 145 characters when the text is longer than
    // 160. True when every record was written. The properties keep their values.
    bool Send();

  private:
    int DrawRandom();

    MessageApiSettings settings_;
    std::mt19937 generator_;
    std::string destinationMobile_;
    std::string messageText_;
    std::string port_;
};

class IncomingMessage {
  public:
    explicit IncomingMessage(MessageApiSettings settings = {});

    const std::string& tolvoSMSport() const { return port_; }
    bool AutoDelete() const { return autoDelete_; }
    // Both setters let go of the message held.
    void SettolvoSMSport(std::string value);
    void SetAutoDelete(bool value);

    // Fields of the record last read; empty while no message is held.
    const std::string& MobileNumber() const { return mobileNumber_; }
    const std::string& MessageText() const { return messageText_; }
    const std::string& MessageTime() const { return messageTime_; }
    // The text as it came, before the engine upper-cased it for MessageText, and the service
    // centre's time stamp ("2026-03-01T14:05:09+01:00"); empty for a record that has none
    // (one written before engines kept them).
    const std::string& OriginalText() const { return originalText_; }
    const std::string& SmscTime() const { return smscTime_; }
    // Port number + "/" + the record's name upper-cased without ".XML": 3/ABC for abc.xml.
    const std::string& MessageHandle() const { return handle_; }

    // Takes the first readable record of the port's IN folder in name order. False when the
    // port key is bad (the message held is kept) and when no readable record waits. A record
    // met on the way that cannot be read, or is larger than any message record can be
    // (kMaxRecordBytes), is moved to the port's gLogs Err folder (a symbolic link is removed,
    // what it points at never read), said on the alert channel, and skipped. One listing of
    // the folder serves the Reads until its records are used up, so a long queue costs no more
    // per Read than a short one; records that arrive meanwhile come with the next listing.
    bool Read();
    // Deletes the record last read. False when none is held or it is gone already.
    bool Delete();

  private:
    void Forget();
    // The listed name Read looks at next, listing `folder` again when the names are used up;
    // null when the folder holds no record.
    const std::string* NextListed(const std::string& folder, bool& listedNow);

    MessageApiSettings settings_;
    std::string listedFolder_;
    std::vector<std::string> listed_;  // in name order
    size_t next_ = 0;                  // the first name of listed_ not known to be gone
    std::string port_;
    bool autoDelete_ = false;
    std::string mobileNumber_;
    std::string messageText_;
    std::string messageTime_;
    std::string originalText_;
    std::string smscTime_;
    std::string handle_;
};

// A container that hands out one object of each class, made when first asked for. Assigning
// another object shares it (the container keeps a reference).
class tolvoMessage {
  public:
    explicit tolvoMessage(MessageApiSettings settings = {});

    std::shared_ptr<IncomingMessage> Incoming();
    std::shared_ptr<OutgoingMessage> Outgoing();
    void SetIncoming(std::shared_ptr<IncomingMessage> object);
    void SetOutgoing(std::shared_ptr<OutgoingMessage> object);

  private:
    MessageApiSettings settings_;
    std::shared_ptr<IncomingMessage> incoming_;
    std::shared_ptr<OutgoingMessage> outgoing_;
};

}  // namespace tolvo
