// The receive phase: every message of the modem memory is filtered, matched against the
// keyword rules, answered, stored or only logged, and deleted from the modem before the next
// one is handled, so an engine killed in the phase repeats at most the message in hand. Every
// other entry leaves the memory too, once it is safe on disk: a part of a long message whose
// other parts are not there is held in the data folder (PartStore) until they come or the wait
// ends, and an entry that is no message to receive is set aside in the Err log, said once.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "common/scripts.h"
#include "engine/engine_reporter.h"
#include "engine/engine_state.h"
#include "engine/part_store.h"
#include "sms_modem/sms/sms_modem.h"

namespace tolvo::engine {

// The character filter: true when every character of the (upper-cased) text is one of the 68
// allowed; an empty text passes.
bool ValidMessage(std::string_view text);

// "_A_N_Y" when that rule exists, "BLANK" for an empty text, else the first word.
std::string KeywordOf(std::string_view text, const KeywordList& keywords);

// Blank-separated words of a message, as a rule's program receives them.
std::vector<std::string> MessageWords(std::string_view text);

class ReceivePhase {
  public:
    ReceivePhase(EngineState& state, EngineReporter& reporter)
        : state_(state), reporter_(reporter) {}

    // `shouldStop` is asked between messages; when it answers true the phase ends and the
    // messages not yet handled stay in the modem. Empty: never stop. The listing and the
    // deletes share one session of the modem's line, freed when the phase ends.
    void Run(sms::SmsModem& modem, const std::function<bool()>& shouldStop = {});

    // What a port that does not receive takes from the memory: its status reports only, each
    // recorded and deleted; received messages stay in the memory untouched.
    struct ReportTaking {
        int taken = 0;          // recorded and deleted
        bool allTaken = false;  // no listed report stayed (a failed listing takes none)
    };
    ReportTaking TakeStatusReports(sms::SmsModem& modem,
                                   const std::function<bool()>& shouldStop = {});

    // One message (sender, upper-cased text); false when it could not be kept anywhere, so it
    // must stay in the modem. `received` is what its records keep beside the upper-cased text
    // (without it: the text as given, no SMSC time).
    bool HandleMessage(const std::string& sender, const std::string& text);
    bool HandleMessage(const std::string& sender, const std::string& text,
                       const ReceivedText& received);

  private:
    // False when the message could not be kept anywhere and must stay in the modem.
    bool HandleEntry(const sms::SmsMessage& message, std::int64_t nowUtc);
    bool HandleListed(const sms::SmsMessage& message);
    bool HoldPart(const sms::SmsMessage& part, std::int64_t nowUtc);
    bool HoldText(const std::string& sender, const sms::Concatenation& part,
                  const std::string& text, std::int64_t nowUtc, const std::string& smscTime);
    bool HoldJoined(const sms::SmsMessage& message, std::int64_t nowUtc);
    bool SetAside(const sms::SmsMessage& entry);
    // Handles every held message that is complete or waited out.
    void FinishHeldMessages(std::int64_t nowUtc, const std::function<bool()>& shouldStop);
    bool FinishHeldMessage(const PartStore& store, const HeldMessage& message);
    std::string MemoryIndices(const sms::SmsMessage& message) const;
    bool StoreUnreadable(const sms::SmsMessage& message);
    void SayReadFailure(const std::string& text);
    bool INRulesCheck(const std::string& keyword) const;
    void LoadInRulesKeyDetails(const std::string& keyword, const std::string& sender,
                               const std::string& text, const ReceivedText& received);
    bool StartScript(const std::string& scriptEntry, std::vector<std::string> parameters);
    bool CreateIncomingMsg(const std::string& sender, const std::string& text,
                           const ReceivedText& received);
    void CreateIncomingLog(const std::string& sender, const std::string& text,
                           const ReceivedText& received);
    // The "received" event program, once the message is stored or logged (`recordPath` empty
    // when neither).
    void RaiseReceived(const std::string& sender, const std::string& text,
                       const ReceivedText& received, const std::string& recordPath,
                       const std::string& time);
    void CreateOutgoingMsg(const std::string& sender);

    EngineState& state_;
    EngineReporter& reporter_;
};

}  // namespace tolvo::engine
