// One simulated GSM modem: bytes from the client in, bytes for the client out. Pure: no file
// descriptors and no clock of its own; the caller passes the time, so tests run it without a
// pseudo-terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "tools/modem_sim/at_command.h"
#include "tools/modem_sim/line_reader.h"
#include "tools/modem_sim/message_memory.h"
#include "tools/modem_sim/modem_settings.h"
#include "tools/modem_sim/pdu_adapter.h"

namespace tolvo::modem_sim {

using TimePoint = std::chrono::steady_clock::time_point;

// The outcome of one command: information lines and a final result code.
struct Reply {
    enum class Final { Ok, Error, CmeError, CmsError, Prompt };
    std::vector<std::string> lines;
    Final final = Final::Ok;
    int code = 0;  // of +CME ERROR / +CMS ERROR

    static Reply Ok(std::vector<std::string> lines = {}) { return {std::move(lines)}; }
    static Reply Fail() { return {{}, Final::Error}; }
    static Reply Cme(int code) { return {{}, Final::CmeError, code}; }
    static Reply Cms(int code) { return {{}, Final::CmsError, code}; }
};

class Modem {
  public:
    explicit Modem(ModemSettings settings);

    // Bytes typed by the client, in any split.
    void Receive(std::string_view bytes, TimePoint now);
    // Everything due by `now` (echo, answers after the latency, unsolicited codes). A flood
    // (cmgl-flood) is handed out only while the bytes taken stay within `budget`, so it is made
    // as the client reads it instead of all at once; what follows it waits behind it.
    std::string TakeOutput(TimePoint now, std::size_t budget = SIZE_MAX);
    // When the next held-back output is due; empty when nothing is waiting.
    std::optional<TimePoint> NextOutputTime() const;

    // Received messages landing in the receive memory (all or none), each announced with
    // +CMTI. Error when the memory has no room for all of them.
    Status StoreIncoming(std::vector<StoredMessage> messages, TimePoint now);
    // Slots of the receive memory: more parts than this can never land.
    int ReceiveCapacity();
    // The SMS-SUBMIT PDUs accepted since the last call.
    std::vector<AcceptedPdu> TakeAccepted();
    // The command lines (those starting with AT) received since the last call, as typed.
    std::vector<std::string> TakeCommands();

    // The hang-up fault struck: the line is to be closed once the output is out.
    bool HangingUp() const { return hangingUp_; }
    // The client closed the line: partial input and unread output are gone, as on a serial
    // port nobody listens to. Modem state (echo, memories, SIM) stays.
    void Disconnect();

  private:
    void HandleEvent(const InputEvent& event, TimePoint now);
    void HandleCommandLine(const InputEvent& event, TimePoint now);
    void HandlePdu(const InputEvent& event, TimePoint now);
    Reply RunCommands(const std::vector<AtCommand>& commands, std::string& lines);
    Reply Execute(const AtCommand& command);
    std::string FormatFinal(const Reply& reply) const;
    bool FaultsActive() const;
    // cmgs-error strikes this PDU (counted here: cmgs-error-every, cmgs-error-count).
    bool RefusesPdu();
    bool Silent() const;
    bool EchoSilenced() const;
    TimePoint AnswerTime(TimePoint now) const;
    std::chrono::milliseconds CommandDelay(const std::vector<AtCommand>& commands) const;
    void Queue(std::string bytes, TimePoint due, std::size_t repeat = 1);
    void QueueUnsolicited(TimePoint now);
    std::string Garbage();
    std::string FloodEntry() const;
    static bool ListsMessages(const std::vector<AtCommand>& commands);
    // The SIM is still starting (sim-busy-for): commands that need it get +CME ERROR: 14.
    bool SimBusy(const AtCommand& command) const;

    // Commands (modem_commands.cpp).
    Reply Basic(const AtCommand& command);
    Reply Identity(const AtCommand& command, const std::string& answer);
    Reply Information(const AtCommand& command);
    Reply ErrorReporting(const AtCommand& command);
    Reply Signal(const AtCommand& command);
    Reply Pin(const AtCommand& command);
    Reply Operator(const AtCommand& command);
    Reply Functionality(const AtCommand& command);
    Reply Announcements(const AtCommand& command);
    void ResetProfile();
    // The modem starts again: settings lost (announcements off, text mode, the profile),
    // memories kept; RDY follows what is queued.
    void Restart(TimePoint now);

    // Message commands (modem_sms_commands.cpp).
    Reply MessageFormat(const AtCommand& command);
    Reply ServiceCentre(const AtCommand& command);
    Reply PreferredStorage(const AtCommand& command);
    Reply ListMessages(const AtCommand& command);
    Reply ReadMessage(const AtCommand& command);
    Reply DeleteMessage(const AtCommand& command);
    Reply SendMessage(const AtCommand& command);
    Reply MoreMessages(const AtCommand& command);
    MessageMemory* FindMemory(std::string_view name);
    std::optional<int> SimBlocked(std::string_view memory) const;  // +CMS code when locked
    std::string MemoryCounts(const std::string& memory);

    // Status reports of parts sent with TP-SRR (modem_reports.cpp).
    struct PendingReport {
        TimePoint due;
        std::string pdu;
        int tpduLength = 0;
    };
    void ScheduleReport(const AcceptedPdu& accepted, int reference, TimePoint now);
    // Reports due by `now` land in the receive memory (+CDSI) or go out as +CDS.
    void ReleaseReports(TimePoint now);

    ModemSettings settings_;
    LineReader reader_;
    struct Output {
        TimePoint due;
        std::string bytes;
        std::size_t repeat = 1;  // the bytes go out this many times (a flood)
    };
    std::deque<Output> output_;
    TimePoint lastDue_{};
    std::string echoBuffer_;
    std::vector<std::string> heldUnsolicited_;
    std::vector<AcceptedPdu> accepted_;
    std::vector<std::string> received_;
    std::uint32_t garbageSeed_ = 12345;
    int commands_ = 0;
    int pdus_ = 0;         // PDUs received after AT+CMGS
    int refusedPdus_ = 0;  // of them refused by cmgs-error
    bool hangingUp_ = false;
    std::optional<TimePoint> firstCommand_;  // "power-on" for sim-busy-for
    TimePoint commandTime_{};                // when the command line being run arrived

    bool echo_ = true;
    int cmee_ = 0;
    SimLock simLock_ = SimLock::None;
    int pinAttempts_ = 3;
    int functionality_ = 1;  // +CFUN: 1 full, 0 minimum, 4 radio off
    MessageMemory sm_;
    MessageMemory me_;
    std::string readMemory_;     // mem1: list, read, delete
    std::string writeMemory_;    // mem2
    std::string receiveMemory_;  // mem3: where received messages land
    std::string smsc_;
    int nextReference_ = 0;
    int pendingPduLength_ = 0;
    int moreMessages_ = 0;  // AT+CMMS: 0 off, 1 and 2 keep the radio link between messages
    std::vector<PendingReport> pendingReports_;  // in the order they fall due
    int reportedParts_ = 0;                      // parts sent with TP-SRR so far
    // +CMTI for stored messages. On at power-on (a profile that keeps AT+CNMI), off after a
    // restart until AT+CNMI asks again.
    bool announcing_ = true;
    std::string cnmi_ = "2,1,0,0,0";
    bool textMode_ = false;        // AT+CMGF=1, or a restart: the PDU commands are refused
    bool restartPending_ = false;  // AT+CFUN=1,1 answered: the restart follows
};

}  // namespace tolvo::modem_sim
