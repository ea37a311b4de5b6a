// The SMS modem component: sends, lists and deletes text messages through a GSM modem on a
// serial port, with the TS 27.005 commands in PDU mode. It opens the serial device only while
// an operation runs, or while an SmsSession keeps it for a run of operations (the engine keeps
// one for its whole life), exclusively. While a session keeps the line, what the modem says on
// its own (new messages and status reports announced) is kept for the caller (Indications).
//
// Every operation sets Error() and ErrorMsg(): 0 and "" on success, otherwise a non-zero
// code and a text an operator understands. Nothing throws.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/serial_line.h"
#include "sms_modem/pdu/pdu.h"
#include "sms_modem/sms/message_join.h"

namespace tolvo::sms {

// What went wrong, by kind; Error() gives it as a number.
enum class SmsErrorKind {
    None = 0,
    InvalidArgument = 1,  // bad port, number, memory or text: nothing was sent to the modem
    PortUnavailable = 2,  // the device could not be opened (missing, busy, no permission)
    NoAnswer = 3,         // the modem said nothing within Timeout
    Garbled = 4,          // the modem sent bytes, but no answer that could be read
    HangUp = 5,           // the line closed during the operation
    LineError = 6,        // reading or writing the line failed
    ModemError = 7,       // plain ERROR (or another final result that is not OK)
    CmsError = 8,         // +CMS ERROR: n; DeviceCode() gives n
    CmeError = 9,         // +CME ERROR: n; DeviceCode() gives n
    BadAnswer = 10,       // an answer that ended with OK but could not be read, or one longer
                          // than the modem can have to say (reading stopped there)
    Unexpected = 11,      // anything else (out of memory...)
    Interrupted = 12,     // StopWhen asked to stop while the operation waited for the modem
};

struct SmsError {
    SmsErrorKind kind = SmsErrorKind::None;
    int deviceCode = -1;  // the modem's own code for CmsError and CmeError
    std::string message;
};

// What became of the message of the last SendSMS, so the caller can tell whether trying it
// again could send it twice.
enum class SendOutcome {
    Sent,     // the modem accepted every part
    NotSent,  // nothing of it reached the modem (no answer, a hang-up or an OK before the
              // prompt, a set-up step refused, no port): trying again later sends it once
    Unknown,  // it may have gone out: a PDU was written but no final result came, or some
              // parts were accepted before a failure
    Refused,  // the modem refused it (a final result other than OK to AT+CMGS or its PDU), or
              // the number or text cannot be sent at all
};

enum class LongMessage {
    Split,     // a text longer than one message goes out as concatenated parts
    Truncate,  // only what fits into one message is sent
};

// Minutes of a MsgValidity setting ("1 Hour", "6 Hour", "12 Hour", "1 Day", "1 Week",
// "Maximum"); empty for any other text (no validity period is then requested).
std::optional<int> ValidityMinutes(const std::string& setting);

// The device of a port key ("COM3"): SerialPorts.xml in the installation folder.
Result<std::string> ResolvePortDevice(const std::string& portKey);
using PortResolver = std::function<Result<std::string>(const std::string& portKey)>;
// Seconds since 1970-01-01 UTC: the age of held parts of incomplete messages (UtcNow).
using UtcClock = std::function<std::int64_t()>;
std::int64_t SystemUtcNow();

// One message of the memory, as read by Reload.
class SmsMessage {
  public:
    SmsMessage() = default;
    explicit SmsMessage(JoinedMessage message) : message_(std::move(message)) {}
    const std::string& PhoneNo() const { return message_.number; }
    const std::string& Message() const { return message_.text; }
    // The service centre's time stamp, "yyyy-MM-dd HH:mm:ss" in its own time zone.
    const std::string& TimeStamp() const { return message_.timestamp; }
    // The same moment in seconds since 1970 UTC; absent when the time stamp was unreadable.
    std::optional<std::int64_t> TimeStampUtc() const { return message_.timestampUtc; }
    // The memory indices it was made of (several for a joined concatenated message).
    const std::vector<int>& Indices() const { return message_.indices; }
    // Why the modem's PDU could not be read ("a PDU with an odd number of hex digits"); empty
    // for a readable message. An unreadable message has an empty PhoneNo() and the text
    // "[unreadable message PDU <hex>]".
    const std::string& Unreadable() const { return message_.unreadable; }
    // A message to receive, one part of a concatenated message whose other parts the memory
    // does not hold (the caller keeps it until they come), or an entry that is no message to
    // receive (set it aside: it would fill the memory).
    EntryKind Kind() const { return message_.kind; }
    // The set a Part belongs to, or the set a message was joined from (reference -1 for a
    // message that came in one piece).
    const Concatenation& Concatenated() const { return message_.concatenation; }
    // The text of each part of a joined message, in part order; empty for one in one piece.
    const std::vector<std::string>& PartTexts() const { return message_.partTexts; }
    // What a NotReceivable entry is: "stored outgoing message", "SMS-SUBMIT", "status report".
    // Its text is "[<what> PDU <hex>]" and its PhoneNo() the PDU's number, when it decodes.
    const std::string& NotReceivable() const { return message_.notReceivable; }
    // A StatusReport entry's PDU as listed (SMSC field first); empty for any other entry.
    const std::string& StatusReportPdu() const { return message_.pdu; }

  private:
    JoinedMessage message_;
};

// Whether the modem announces new messages and status reports (AT+CNMI).
enum class Announcing {
    Unknown,  // not asked since the line opened or the modem was last set up
    On,       // a form of AT+CNMI was accepted
    Refused,  // every form was refused: the memory must be listed to find new messages
};

// A code the modem sent on its own: "+CMTI: \"SM\",3", "+CDS: 25" with its PDU in `data`.
struct Indication {
    std::string code;
    std::string data;
};

// What an indication asks for.
enum class IndicationKind {
    Other,
    NewEntry,      // +CMTI or +CDSI: a message or status report stored: list the memory
    StatusReport,  // +CDS: <len> with its PDU (hex) in `data`
    Restarted,     // RDY, ^SYSSTART: the modem started again and lost its settings
};
IndicationKind KindOf(const Indication& indication);

class SmsModem;

// The messages of one memory. Numbering is from 1 and stays as Reload left it: deleting
// message 1 does not renumber message 2.
class SmsMessages {
  public:
    // Reads every entry of `memory` ("SM" or "ME"): messages, parts of incomplete sets and
    // entries to set aside (SmsMessage::Kind). An empty memory is not a failure.
    bool Reload(const std::string& memory);
    int Count() const { return static_cast<int>(items_.size()); }
    // Message i (1 to Count); an empty message for any other i.
    SmsMessage Item(int i) const;
    // Removes message i from the modem memory, every part of a joined message.
    bool Delete(int i);
    // The last Reload found every slot of the memory taken: more may be waiting to land.
    bool Full() const { return full_; }
    // Messages of the last Reload not deleted since.
    int Remaining() const { return Count() - deleted_; }

  private:
    friend class SmsModem;
    explicit SmsMessages(SmsModem& modem) : modem_(modem) {}

    SmsModem& modem_;
    std::string memory_;
    std::vector<SmsMessage> items_;
    bool full_ = false;
    int deleted_ = 0;
};

class SmsModem {
  public:
    explicit SmsModem(PortResolver resolver = ResolvePortDevice, UtcClock clock = SystemUtcNow);
    ~SmsModem();
    SmsModem(const SmsModem&) = delete;
    SmsModem& operator=(const SmsModem&) = delete;

    // Service centre for sending ("+" and digits); empty leaves the modem's own.
    void SMSC(const std::string& number) { smsc_ = number; }
    const std::string& SMSC() const { return smsc_; }
    // The port key, COM1 to COM24.
    void Port(const std::string& portKey) { port_ = portKey; }
    const std::string& Port() const { return port_; }
    // The line settings of the port. A setting the line cannot apply (4 data bits, 1.5 stop
    // bits) fails each operation with InvalidArgument before anything is sent.
    void BaudRate(int baud) { line_.baud = baud; }
    int BaudRate() const { return line_.baud; }
    // 'N', 'O', 'E', 'M' (mark) or 'S' (space), in either case.
    void Parity(char parity);
    char Parity() const { return line_.parity; }
    // 5 to 8.
    void DataBits(int bits) { line_.dataBits = bits; }
    int DataBits() const { return line_.dataBits; }
    // "1" or "2".
    void StopBits(const std::string& bits) { line_.stopBits = bits; }
    const std::string& StopBits() const { return line_.stopBits; }
    // Seconds to wait for each answer of the modem (at least 1).
    void Timeout(int seconds) { timeout_ = seconds < 1 ? 1 : seconds; }
    int Timeout() const { return timeout_; }
    // Relative validity period of sent messages; empty asks for none.
    void MsgValidity(std::optional<int> minutes) { validity_ = minutes; }
    std::optional<int> MsgValidity() const { return validity_; }
    void LongMsg(LongMessage mode) { longMsg_ = mode; }
    LongMessage LongMsg() const { return longMsg_; }
    // Asks the network for a status report of every part sent (TP-SRR); off by default.
    void DeliveryReports(bool on) { deliveryReports_ = on; }
    bool DeliveryReports() const { return deliveryReports_; }
    // Asked whenever a wait for the modem has gone 100 ms without an answer, and before each
    // AT+CMGS and its PDU: once it says true, the operation stops waiting and fails with
    // Interrupted, within 100 ms rather than Timeout (the answer to a PDU that went out is
    // waited for up to 5 s more). A message whose PDU went out is then Unknown; one whose PDU
    // did not is NotSent. Empty: never.
    void StopWhen(std::function<bool()> asked) { stopWhen_ = std::move(asked); }

    // The modem's manufacturer (AT+CGMI); empty on failure. Makes the component address
    // the modem: Error() tells whether it answers.
    std::string Manufacturer();

    // Opens the line and sets the modem up where that is not done yet: AT, AT+CMEE=1,
    // AT+CMGF=0, and AT+CNMI to have new messages and status reports announced (the fullest
    // form the modem takes, none when it takes none). Sends nothing when all is done; again
    // after a failure, a hang-up or ForgetSettings. False with the error set (context "cannot
    // reach the modem").
    bool Prepare();
    // Whether the modem announces new entries (as the last Prepare found).
    Announcing Announcements() const;
    // How many times the modem was set up (Prepare found it not set up and did it): a new
    // set-up means the modem may have stored messages unannounced meanwhile.
    int SetUps() const { return setUps_; }
    // The modem lost its settings (it said it started again): set up again at the next use.
    void ForgetSettings();
    // The signal quality line "+CSQ: <rssi>,<ber>" (AT+CSQ); empty on failure, with the error
    // set (context "cannot check the signal").
    std::string SignalQuality();
    // The open line's descriptor for poll(2), -1 when it is closed.
    int LineDescriptor() const;
    // Reads what the modem says on its own, waiting up to `wait` for it; a line that hung up
    // or failed is closed (the next operation opens it anew).
    void ReadIndications(std::chrono::milliseconds wait);
    // The indications that came since the last call, during answers or between commands.
    std::vector<Indication> TakeIndications();
    // Closes the line now (someone else is to open the device).
    void Close();

    int Error() const { return static_cast<int>(error_.kind); }
    const std::string& ErrorMsg() const { return error_.message; }
    const SmsError& LastError() const { return error_; }
    int DeviceCode() const { return error_.deviceCode; }

    SmsMessages& Messages() { return messages_; }
    // Seconds since 1970-01-01 UTC by the clock given at construction: the age of held parts
    // of incomplete messages is measured with it.
    std::int64_t UtcNow() const { return clock_(); }

    // True when the modem accepted the message (every part of a long one).
    bool SendSMS(const std::string& number, const std::string& text);
    // What the last SendSMS did with its message; NotSent before the first.
    SendOutcome LastSendOutcome() const { return sendOutcome_; }
    // The message reference (+CMGS: <mr>, 0..255) of each part of the last SendSMS the modem
    // accepted, in part order; -1 for a part whose answer gave none that could be read.
    const std::vector<int>& LastMessageReferences() const { return references_; }

  private:
    friend class SmsMessages;
    friend class SmsSession;
    struct Link;
    class Exchange;

    // The PDUs of a message, or none with the error set.
    std::optional<std::vector<pdu::EncodedPdu>> EncodeMessage(const std::string& number,
                                                              const std::string& text,
                                                              const std::string& context);
    bool ReadMemory(const std::string& memory, std::vector<SmsMessage>& items);
    bool DeleteIndices(const std::string& memory, const std::vector<int>& indices,
                       const std::string& what);
    void Succeed() { error_ = SmsError{}; }
    bool Fail(SmsErrorKind kind, std::string message, int deviceCode = -1);

    PortResolver resolver_;
    UtcClock clock_;
    std::string smsc_;
    std::string port_;
    LineSettings line_;  // 19200 baud, no parity, 8 data bits, 1 stop bit
    int timeout_ = 30;
    std::optional<int> validity_;
    LongMessage longMsg_ = LongMessage::Split;
    bool deliveryReports_ = false;
    std::vector<int> references_;
    std::function<bool()> stopWhen_;
    int nextReference_;
    SmsError error_;
    SendOutcome sendOutcome_ = SendOutcome::NotSent;
    SmsMessages messages_{*this};
    std::unique_ptr<Link> link_;  // the open line, while an operation or a session holds it
    int sessions_ = 0;            // SmsSessions alive
    int setUps_ = 0;
    std::vector<Indication> pending_;  // taken from a line that has since closed
};

// A run of operations over one opening of the line. From the first operation to the end of
// the session the line stays open, the modem is brought in step (AT) once, and the settings
// the operations need (AT+CMEE=1, AT+CMGF=0, AT+CNMI, AT+CSCA, AT+CPMS) are sent once: again
// only after a failure, which is followed by one new AT, or after a hang-up, which opens the
// line anew. Without a session every operation opens and closes the line on its own. While a
// session lives nobody else can open the device: the engine keeps one for its life and does
// its own checks through it (SignalQuality).
class SmsSession {
  public:
    explicit SmsSession(SmsModem& modem);
    ~SmsSession();  // closes the line when it is the last session
    SmsSession(const SmsSession&) = delete;
    SmsSession& operator=(const SmsSession&) = delete;

  private:
    SmsModem& modem_;
};

}  // namespace tolvo::sms
