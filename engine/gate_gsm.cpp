#include "engine/gate_gsm.h"

#include "common/alert.h"
#include "common/paths.h"
#include "common/process.h"
#include "common/text.h"
#include "engine/modem_dialogue.h"
#include "engine/receive_phase.h"
#include "engine/routing.h"
#include "engine/send_phase.h"
#include "sms_modem/sms/sms_modem.h"

namespace tolvo::engine {
namespace {

constexpr std::chrono::seconds kSignalCheckInterval{10};
constexpr std::chrono::milliseconds kPortTick{2000};
constexpr std::chrono::milliseconds kRoutingTick{200};
constexpr std::chrono::seconds kRoutingStartDelay{10};
constexpr int kComponentTimeoutSeconds = 30;

// A configuration file that is there but unreadable is worth a word, though start-up goes on.
void AlertUnreadable(const std::string& what, const std::string& error) {
    if (!error.empty()) Alert("tolvoGSM", what + " ignored: " + error);
}

}  // namespace

std::string PortKeyOf(std::string_view portArgument) {
    std::string key = UpperCase(portArgument);
    for (size_t at = key.find("PORT"); at != std::string::npos; at = key.find("PORT", at)) {
        key.erase(at, 4);
    }
    return UpperCase(Trim(key));
}

std::string EngineState::AsciiUpperArgument() const {
    return UpperCase(portArgument);
}

GateGsm::GateGsm(std::string installFolder, std::string portArgument, const Clock& clock)
    : reporter_(installFolder, clock), end_(installFolder, Trim(portArgument)) {
    state_.installFolder = std::move(installFolder);
    state_.portArgument = Trim(portArgument);
}

int GateGsm::Run() {
    if (state_.portArgument.empty()) return 2;  // nothing is created or written
    if (!StartFlagExists(state_.installFolder, state_.portArgument)) {
        CreateStartFlag(state_.installFolder, state_.portArgument);
    }
    state_.settingsFile =
        ResolvePath(state_.installFolder, "settings/" + state_.portArgument + ".xml");
    state_.portKey = PortKeyOf(state_.portArgument);
    LoadConfiguration();
    return state_.IsRouting() ? StartRouting() : StartPort();
}

void GateGsm::LoadConfiguration() {
    const std::string& install = state_.installFolder;
    std::string error;
    state_.invalidKey = LoadInvalidKeySett(install, error);
    AlertUnreadable("InvalidKeySettings.xml", error);
    state_.keywords = LoadINRules(install, error = {});
    state_.routing = LoadRoutingRules(install, error = {});
    AlertUnreadable("RoutingRules.xml", error);
    const DataFolder data = LoadDataFolder(install, IOPathChoice::Last);
    AlertUnreadable("SetPath.xml", data.error);
    state_.dataFolder = data.folder;
    state_.waits = LoadReadWriteTime(install);
    if (!state_.waits.outOfRange.empty()) {
        Alert("tolvoGSM", "ReadWriteTime.xml: " + state_.waits.outOfRange + " (0 to " +
                              std::to_string(kMaxDialogueWaitMs) + " ms are used)");
    }
    state_.ignoreFlag = LoadSecurity(install, error = {});
    AlertUnreadable("Security.xml", error);
}

int GateGsm::StartRouting() {
    if (!state_.routing.Present()) return 0;  // its start flag file stays
    state_.folders.queue = RoutingQueueFolder(state_.dataFolder);
    if (const EndReason reason = end_.Wait(kRoutingStartDelay); reason != EndReason::None) {
        return Finish(reason);
    }
    return RunTimer(kRoutingTick, [this] { return RoutingTick(); });
}

void GateGsm::SetPortFolders() {
    for (int n = 1; n <= 24; ++n) {
        if ("PORTCOM" + std::to_string(n) != state_.AsciiUpperArgument()) continue;
        const std::string& data = state_.dataFolder;
        state_.folders = {PortReceivedFolder(data, n),
                          PortQueueFolder(data, n),
                          PortLogFolder(data, n, LogKind::Failed),
                          PortLogFolder(data, n, LogKind::System),
                          PortLogFolder(data, n, LogKind::Received),
                          PortLogFolder(data, n, LogKind::Sent)};
        return;
    }
}

int GateGsm::StartPort() {
    SetPortFolders();
    const Result<PortSettings> settings = LoadComDetails(state_.settingsFile);
    if (settings.ok()) {
        state_.settings = *settings;
    } else {
        AlertUnreadable("The port settings", settings.error());
    }
    reporter_.SetLogSetting(state_.settings.log);
    reporter_.SetSystemLogFolder(state_.folders.systemLog);

    ModemDialogue dialogue(comm_, reporter_, state_.settings, state_.waits, state_.portArgument,
                           end_);
    if (!dialogue.CreateCOMConn()) {
        if (dialogue.Stopped()) return Finish(end_.reason());
        if (StartFlagExists(state_.installFolder, state_.portArgument)) {
            DeleteStartFlag(state_.installFolder, state_.portArgument);
        }
        reporter_.Status(state_.portKey, "Not Started");
        return 1;
    }
    nextSignalCheck_ = std::chrono::steady_clock::now() + kSignalCheckInterval;
    return RunTimer(kPortTick, [this] { return PortTick(); });
}

int GateGsm::RunTimer(Milliseconds interval, const std::function<bool()>& tick) {
    Instant next = std::chrono::steady_clock::now() + interval;
    for (;;) {
        // Also a reason found inside the last tick (a signal during the signal check).
        const auto left =
            std::chrono::duration_cast<Milliseconds>(next - std::chrono::steady_clock::now());
        if (const EndReason reason = end_.WaitForSignal(left); reason != EndReason::None) {
            return Finish(reason);
        }
        const Instant started = std::chrono::steady_clock::now();
        if (!tick()) return exitStatus_;
        ReapEndedChildren();
        // A tick that came due during a long cycle runs once, right after it.
        next = std::max(started + interval, std::chrono::steady_clock::now());
    }
}

bool GateGsm::FlagCheck() {
    const EndReason reason = end_.Check();
    if (reason == EndReason::None) return true;
    exitStatus_ = Finish(reason);
    return false;
}

int GateGsm::Finish(EndReason reason) {
    const tolvo::Status zeroed = UpdateFieldStrength(state_.installFolder, state_.portArgument, 0);
    if (!zeroed.ok()) reporter_.ReportError("UpdateFieldStrength", 1, zeroed.error());
    reporter_.Status(state_.portKey, "Not Started");
    if (reason == EndReason::Signal) DeleteStartFlag(state_.installFolder, state_.portArgument);
    return 0;
}

bool GateGsm::PortTick() {
    if (!FlagCheck() || !FlagCheck()) return false;
    const PortSettings& settings = state_.settings;
    sms::SmsModem modem;
    modem.SMSC(settings.smsc);
    modem.Port(state_.portKey);
    long baud = 0;
    modem.BaudRate(ParseWholeNumber(settings.baud, baud) ? static_cast<int>(baud) : 0);
    long dataBits = 0;
    modem.Parity(settings.parity.empty() ? '\0' : settings.parity[0]);
    modem.DataBits(ParseWholeNumber(settings.dataBits, dataBits) ? static_cast<int>(dataBits) : 0);
    modem.StopBits(settings.stopBits);
    modem.Timeout(kComponentTimeoutSeconds);
    modem.MsgValidity(sms::ValidityMinutes(settings.msgValidity));
    modem.LongMsg(settings.longMsg == "0" ? sms::LongMessage::Truncate : sms::LongMessage::Split);
    modem.Manufacturer();
    if (modem.Error() != 0) {
        // The modem is gone: say so and end, leaving the start flag for the operator to see.
        reporter_.LogError("[" + state_.portKey + "] " + modem.ErrorMsg());
        reporter_.Status(state_.portKey, "Not Started");
        exitStatus_ = 1;
        return false;
    }
    if (settings.func == "2" || settings.func == "3") {
        if (!FlagCheck()) return false;
        reporter_.Status(settings.comPort, "Checking incoming messages...");
        ReceivePhase(state_, reporter_).Run(modem);
    }
    if (std::chrono::steady_clock::now() >= nextSignalCheck_) {
        if (!FlagCheck()) return false;
        reporter_.Status(settings.comPort, "Checking GSM signal strength...");
        nextSignalCheck_ = std::chrono::steady_clock::now() + kSignalCheckInterval;
        ModemDialogue(comm_, reporter_, settings, state_.waits, state_.portArgument, end_)
            .CalculateFieldStrength();
    }
    if (settings.func == "1" || settings.func == "3") {
        if (!FlagCheck()) return false;
        reporter_.Status(settings.comPort, "Checking messages to send...");
        const auto shouldStop = [this] { return end_.Check() != EndReason::None; };
        if (const auto failure = SendPhase(state_, reporter_).Run(modem, shouldStop)) {
            return EndCycle(failure->report, !failure->fromComponent);
        }
    }
    return true;
}

bool GateGsm::EndCycle(const std::string& report, bool deleteFlag) {
    if (deleteFlag && StartFlagExists(state_.installFolder, state_.portArgument)) {
        DeleteStartFlag(state_.installFolder, state_.portArgument);
    }
    reporter_.LogError(report);
    reporter_.Status(state_.portKey, "Not Started");
    exitStatus_ = 1;
    return false;
}

bool GateGsm::RoutingTick() {
    const Result<RoutingOutcome> outcome = engine::RoutingTick(state_);
    if (!outcome.ok()) {
        Alert("tolvoGSM", "routing stopped: " + outcome.error());
        DeleteStartFlag(state_.installFolder, state_.portArgument);
        exitStatus_ = 1;
        return false;
    }
    if (*outcome == RoutingOutcome::FlagGone) {
        exitStatus_ = Finish(EndReason::FlagGone);  // the status and signal writes find no files
        return false;
    }
    return true;
}

}  // namespace tolvo::engine
