#include "engine/gate_gsm.h"

#include <cstdlib>
#include <utility>

#include "common/alert.h"
#include "common/engine_lock.h"
#include "common/error_report.h"
#include "common/paths.h"
#include "common/process.h"
#include "common/serial_ports.h"
#include "common/text.h"
#include "engine/delivery_reports.h"
#include "engine/modem_dialogue.h"
#include "engine/receive_phase.h"
#include "engine/routing.h"
#include "engine/send_phase.h"
#include "engine/service_journal.h"
#include "sms_modem/sms/sms_modem.h"

namespace tolvo::engine {
namespace {

constexpr std::chrono::seconds kSignalCheckInterval{10};
constexpr std::chrono::milliseconds kPortTick{2000};
constexpr std::chrono::milliseconds kRoutingTick{200};
constexpr std::chrono::seconds kRoutingStartDelay{10};
constexpr int kComponentTimeoutSeconds = 30;
// A port that lost its modem tries it again after 1 s, then after twice the last pause, up to
// this cap.
constexpr std::chrono::milliseconds kModemRetryCap{60000};

// The cap of the pauses between two tries of a lost modem. Tests shorten it through
// TOLVOGSM_TEST_MODEM_RETRY_CAP_MS (milliseconds, 100 to 60000); nothing else sets it.
std::chrono::milliseconds ModemRetryCap() {
    const char* text = std::getenv("TOLVOGSM_TEST_MODEM_RETRY_CAP_MS");
    long ms = 0;
    if (text == nullptr || !ParseWholeNumber(text, ms) || ms < 100 || ms > kModemRetryCap.count()) {
        return kModemRetryCap;
    }
    return std::chrono::milliseconds(ms);
}

// Error numbers of start-up refusals, as the error reports of the system number them.
constexpr long kPathNotFound = 76;
constexpr long kPathFileAccess = 75;
constexpr long kTypeMismatch = 13;

// A configuration file that is there but unreadable is worth a word, though start-up goes on.
void AlertUnreadable(const std::string& what, const std::string& error) {
    if (!error.empty()) Alert("tolvoGSM", what + " ignored: " + error);
}

// Without a data folder every record would go below the current folder, or nowhere.
std::string DataFolderProblem(const std::string& installFolder, const DataFolder& data) {
    if (!data.error.empty()) return data.error;  // names the file
    const std::string file = ResolvePath(installFolder, "SetPath.xml");
    if (!PathExists(file)) return file + " is missing: it names the data folder";
    if (data.folder.empty()) return file + " names no data folder (no IOPath)";
    if (!IsDirectory(data.folder)) {
        return "the data folder " + data.folder + " named by " + file + " is not a folder";
    }
    return {};
}

bool Sends(const PortSettings& settings) {
    return settings.func == "1" || settings.func == "3";
}

bool Receives(const PortSettings& settings) {
    return settings.func == "2" || settings.func == "3";
}

// A sending port that asks for delivery reports lists the memory for them, though it receives
// nothing: else they would stay there and fill it.
bool ListsMemory(const PortSettings& settings) {
    return Receives(settings) || (Sends(settings) && settings.DeliveryReports());
}

// Settings a port cannot run by: an unknown Func, or a sending port that would never send.
std::string SettingsProblem(const std::string& file, const PortSettings& settings) {
    if (!settings.exists) return {};  // the modem start-up fails and says so
    const std::string& func = settings.func;
    if (func != "0" && func != "2" && !Sends(settings)) {
        const std::string given =
            func.empty() ? "Func is missing or empty" : "Func \"" + func + "\"";
        return file + ": " + given +
               ", not 0 (none), 1 (send), 2 (receive) or 3 (send and receive)";
    }
    if (Sends(settings) && settings.outMsgCount.value_or(0) < 1) {
        return file + ": OutMsgCnt \"" + settings.outMsgCnt +
               "\" is not a whole number of at least 1, so port " + settings.comPort +
               " would never send (Func " + func + ")";
    }
    return {};
}

// Empty when the lock was taken; else why this engine does not start.
std::string LockRefusal(const EngineLock& lock, const std::string& portArgument) {
    const std::string start = portArgument + " not started: ";
    switch (lock.outcome()) {
        case EngineLock::Outcome::Taken:
            return {};
        case EngineLock::Outcome::Held: {
            const EngineProcess& holder = lock.holder();
            const std::string who =
                holder.pid > 0 ? "pid " + std::to_string(holder.pid) + ", started " + holder.started
                               : "pid not known yet";
            return start + "the engine of " + portArgument + " is already running (" + who + ")";
        }
        case EngineLock::Outcome::Failed:
            return start + lock.error();
    }
    return start + lock.error();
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
    : reporter_(installFolder, clock), end_(installFolder, Trim(portArgument)), clock_(clock) {
    state_.installFolder = std::move(installFolder);
    state_.portArgument = Trim(portArgument);
}

int GateGsm::Run() {
    if (state_.portArgument.empty()) return 2;  // nothing is created or written
    // One engine per port, before its flag, its files or its line: a second one would take
    // the modem from the first.
    lock_ = EngineLock::Take(state_.installFolder, state_.portArgument);
    if (const std::string refusal = LockRefusal(*lock_, state_.portArgument); !refusal.empty()) {
        Alert("tolvoGSM", refusal);
        return 1;
    }
    if (!StartFlagExists(state_.installFolder, state_.portArgument)) {
        CreateStartFlag(state_.installFolder, state_.portArgument);
    }
    state_.settingsFile =
        ResolvePath(state_.installFolder, "settings/" + state_.portArgument + ".xml");
    state_.portKey = PortKeyOf(state_.portArgument);
    reporter_.journal().Open(state_.portKey);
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
    const DataFolder data = LoadDataFolder(install, IOPathChoice::Last, MissingSetPath::UseEmpty);
    dataFolderProblem_ = DataFolderProblem(install, data);
    state_.dataFolder = data.folder;
    state_.waits = LoadReadWriteTime(install);
    if (!state_.waits.outOfRange.empty()) {
        Alert("tolvoGSM", "ReadWriteTime.xml: " + state_.waits.outOfRange + " (0 to " +
                              std::to_string(kMaxDialogueWaitMs) + " ms are used)");
    }
    state_.ignoreFlag = LoadSecurity(install, error = {});
    AlertUnreadable("Security.xml", error);
}

// A file that cannot be read runs no program and is said once, as the other files are.
void GateGsm::LoadEventPrograms() {
    const Result<EventProgramSettings> programs = ReadEventPrograms(state_.installFolder);
    AlertUnreadable(kEventProgramsFile, programs.error());
    if (programs && programs->Any())
        state_.events = std::make_shared<EventPrograms>(*programs, reporter_);
}

int GateGsm::StartRouting() {
    if (!state_.routing.Present()) {
        // Nothing to route is no failure: a service manager must not start it again and again.
        reporter_.journal().Ready("RoutingRules.xml names no number prefix: nothing to route");
        return 0;  // its start flag file stays
    }
    if (!dataFolderProblem_.empty()) return RefuseStart(kPathNotFound, dataFolderProblem_);
    // Producers create the routing queue when they first write; the engine watches it from
    // the start.
    const Status created = CreateFolders(state_.dataFolder, PortDataFolders(0));
    if (!created) return RefuseStart(kPathFileAccess, created.error());
    state_.folders.queue = RoutingQueueFolder(state_.dataFolder);
    if (const EndReason reason = end_.Wait(kRoutingStartDelay); reason != EndReason::None) {
        return Finish(reason);
    }
    Router router(state_, [this](std::string_view text) { reporter_.Box(text); });
    reporter_.journal().Ready();
    return RunTimer(kRoutingTick, [&] { return RoutingTick(router); });
}

int GateGsm::PortNumber() const {
    for (int n = 1; n <= 24; ++n) {
        if ("PORTCOM" + std::to_string(n) == state_.AsciiUpperArgument()) return n;
    }
    return 0;
}

void GateGsm::SetPortFolders() {
    const int n = PortNumber();
    if (n == 0) return;  // no folders
    const std::string& data = state_.dataFolder;
    state_.folders = {PortReceivedFolder(data, n),
                      PortQueueFolder(data, n),
                      PortLogFolder(data, n, LogKind::Failed),
                      PortLogFolder(data, n, LogKind::System),
                      PortLogFolder(data, n, LogKind::Received),
                      PortLogFolder(data, n, LogKind::Sent),
                      PortIncompleteFolder(data, n),
                      PortLogFolder(data, n, LogKind::DeliveryReport),
                      AwaitingReportsPath(data, n)};
}

int GateGsm::StartPort() {
    if (!dataFolderProblem_.empty()) return RefuseStart(kPathNotFound, dataFolderProblem_);
    // As the producers do: a queue or log folder that is missing is made, not left to make
    // every record of it fail.
    if (const int n = PortNumber(); n != 0) {
        const Status created = CreateFolders(state_.dataFolder, PortDataFolders(n));
        if (!created) return RefuseStart(kPathFileAccess, created.error());
    }
    SetPortFolders();
    reporter_.SetSystemLogFolder(state_.folders.systemLog);
    const Result<PortSettings> settings = LoadComDetails(state_.settingsFile);
    if (!settings.ok()) return RefuseStart(kPathFileAccess, settings.error());
    state_.settings = *settings;
    reporter_.SetLogSetting(state_.settings.log);
    LoadEventPrograms();
    if (const std::string problem = SettingsProblem(state_.settingsFile, state_.settings);
        !problem.empty()) {
        return RefuseStart(kTypeMismatch, problem);
    }
    // A broken SerialPorts.xml must not send AT commands to a guessed device.
    if (const Status ports = CheckSerialPorts(state_.installFolder); !ports) {
        return RefuseStart(kPathFileAccess, ports.error());
    }

    ModemDialogue dialogue(comm_, reporter_, state_.settings, state_.waits, state_.portArgument,
                           end_);
    if (!dialogue.CreateCOMConn()) {
        if (dialogue.Stopped()) return Finish(end_.reason());
        if (StartFlagExists(state_.installFolder, state_.portArgument)) {
            DeleteStartFlag(state_.installFolder, state_.portArgument);
        }
        // The dialogue's "Not Started [reason] detail" stays until the next start.
        return 1;
    }
    nextSignalCheck_ = std::chrono::steady_clock::now() + kSignalCheckInterval;
    OpenModemSession();
    reporter_.journal().Ready();
    StartLogRetention();
    return RunPortTimer();
}

void GateGsm::OpenModemSession() {
    const PortSettings& settings = state_.settings;
    modem_ = std::make_unique<sms::SmsModem>();
    sms::SmsModem& modem = *modem_;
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
    modem.DeliveryReports(settings.DeliveryReports());
    // An ending signal or a removed flag is taken between two messages or records, and ends
    // every wait for the modem.
    modem.StopWhen([this] { return end_.Check() != EndReason::None; });
    session_.emplace(modem);
    listing_.emplace(ListEveryOf(settings));
}

int GateGsm::RunPortTimer() {
    using Clock = std::chrono::steady_clock;
    Instant next = Clock::now();  // the first cycle as soon as start-up ends
    for (;;) {
        // Also a reason found inside the last tick (a signal during the signal check).
        if (const EndReason reason = end_.WaitForSignal(Milliseconds(0));
            reason != EndReason::None) {
            return Finish(reason);
        }
        while (!listing_->Asked() || !ListsMemory(state_.settings)) {
            const auto left = std::chrono::duration_cast<Milliseconds>(next - Clock::now());
            if (left <= Milliseconds(0)) break;
            bool lineReady = false;
            if (const EndReason reason =
                    end_.WaitForSignalOrLine(modem_->LineDescriptor(), left, lineReady);
                reason != EndReason::None) {
                return Finish(reason);
            }
            if (!lineReady) continue;
            modem_->ReadIndications(Milliseconds(0));
            TakeIndications();
        }
        const Instant started = Clock::now();
        ReportRetentionProblems();
        if (!PortTick()) return exitStatus_;
        ReapEndedChildren();
        if (state_.events) state_.events->Poll();
        // A tick that came due during a long cycle runs once, right after it.
        next = std::max(started + kPortTick, Clock::now());
    }
}

void GateGsm::TakeIndications() {
    // A report the modem hands over whole (+CDS) is recorded as a listed one is.
    const IndicationOutcome outcome =
        HandleIndications(modem_->TakeIndications(), [this](const std::string& pduHex) {
            RecordStatusReport(state_, reporter_, pduHex, modem_->UtcNow());
        });
    if (outcome.restarted) modem_->ForgetSettings();
    if (outcome.list && ListsMemory(state_.settings)) listing_->Ask();
}

void GateGsm::ReceiveWork(const std::function<bool()>& shouldStop) {
    // A memory found full may hold back messages that land as the listed ones go.
    constexpr int kListingsPerPhase = 10;
    sms::SmsModem& modem = *modem_;
    if (!Receives(state_.settings)) {
        TakeStatusReports(shouldStop);
        return;
    }
    for (int listing = 0; listing < kListingsPerPhase; ++listing) {
        listing_->Listing(std::chrono::steady_clock::now());
        reporter_.Status(state_.settings.comPort, "Checking incoming messages...");
        ReceivePhase(state_, reporter_).Run(modem, shouldStop);
        TakeIndications();
        if (!modem.Messages().Full() || modem.Error() != 0 || shouldStop()) break;
    }
    // What a failed listing did not see, or a message that could not be kept and stays in
    // the modem, is looked at again at the next cycle, as before announcements.
    listAgain_ = modem.Error() != 0 || modem.Messages().Remaining() > 0;
}

// The messages stay, so a full memory is listed again only while reports leave it.
void GateGsm::TakeStatusReports(const std::function<bool()>& shouldStop) {
    constexpr int kListingsPerPhase = 10;
    sms::SmsModem& modem = *modem_;
    ReceivePhase::ReportTaking taking;
    for (int listing = 0; listing < kListingsPerPhase; ++listing) {
        listing_->Listing(std::chrono::steady_clock::now());
        taking = ReceivePhase(state_, reporter_).TakeStatusReports(modem, shouldStop);
        TakeIndications();
        if (!modem.Messages().Full() || taking.taken == 0 || !taking.allTaken || shouldStop())
            break;
    }
    listAgain_ = modem.Error() != 0 || !taking.allTaken;
}

void GateGsm::StartLogRetention() {
    if (PortNumber() == 0) return;
    LogRetentionWorker::Options options;
    options.installFolder = state_.installFolder;
    options.dataFolder = state_.dataFolder;
    options.port = PortNumber();
    retention_ = std::make_unique<LogRetentionWorker>(std::move(options), clock_);
}

void GateGsm::ReportRetentionProblems() {
    if (!retention_) return;
    for (const std::string& problem : retention_->TakeProblems())
        reporter_.CreateSysLog(problem);
}

int GateGsm::RefuseStart(long number, const std::string& text) {
    if (StartFlagExists(state_.installFolder, state_.portArgument)) {
        DeleteStartFlag(state_.installFolder, state_.portArgument);
    }
    reporter_.Status(state_.portKey, "Not Started");
    reporter_.Box(state_.portArgument + "  Communication failed! " + text);
    reporter_.CreateSysLog(ErrorReportText(number, text, EngineSource("Form_Load")));
    return 1;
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
        if (state_.events) state_.events->Poll();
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
    reporter_.journal().Stopping();
    ZeroSignal();
    reporter_.Status(state_.portKey, "Not Started");
    if (reason == EndReason::Signal) DeleteStartFlag(state_.installFolder, state_.portArgument);
    return 0;
}

bool GateGsm::PortTick() {
    if (!FlagCheck() || !FlagCheck()) return false;
    const PortSettings& settings = state_.settings;
    sms::SmsModem& modem = *modem_;
    const auto shouldStop = [this] { return end_.Check() != EndReason::None; };
    // What came with the last answer: a modem that said it started again is set up anew.
    modem.ReadIndications(Milliseconds(0));
    TakeIndications();
    // Nothing is sent to a modem that is set up already; one that is not (at start, after an
    // error or a hang-up, after it said it started again) is set up again.
    modem.Prepare();
    if (modem.Error() != 0) {
        if (!FlagCheck()) return false;  // the engine is ending: that, not the modem, ended it
        const std::string report = "[" + state_.portKey + "] " + modem.ErrorMsg();
        // A modem that answers, but with an error, would be "lost" and "back" at every cycle.
        if (ModemIsLost(modem.LastError().kind)) return ModemLost(report);
        return EndCycle(report, false);
    }
    TakeIndications();
    // A modem set up afresh may have stored messages that it announced to nobody.
    if (modem.SetUps() != setUpsSeen_ || std::exchange(listAgain_, false)) {
        setUpsSeen_ = modem.SetUps();
        listing_->Ask();
    }
    const bool announcing = modem.Announcements() == sms::Announcing::On;
    if (ListsMemory(settings) && listing_->Due(std::chrono::steady_clock::now(), announcing)) {
        if (!FlagCheck()) return false;
        ReceiveWork(shouldStop);
    }
    if (std::chrono::steady_clock::now() >= nextSignalCheck_) {
        if (!FlagCheck()) return false;
        reporter_.Status(settings.comPort, "Checking GSM signal strength...");
        nextSignalCheck_ = std::chrono::steady_clock::now() + kSignalCheckInterval;
        ModemDialogue(comm_, reporter_, settings, state_.waits, state_.portArgument, end_)
            .CalculateFieldStrength(modem);
    }
    if (Sends(settings)) {
        if (!FlagCheck()) return false;
        reporter_.Status(settings.comPort, "Checking messages to send...");
        if (const auto failure = SendPhase(state_, reporter_).Run(modem, shouldStop)) {
            if (!FlagCheck()) return false;  // ending as asked wins over the failure
            if (failure->fromComponent && ModemIsLost(modem.LastError().kind)) {
                return ModemLost(failure->report);
            }
            return EndCycle(failure->report, !failure->fromComponent);
        }
    }
    TakeIndications();
    return true;
}

bool GateGsm::EndCycle(const std::string& report, bool deleteFlag) {
    if (deleteFlag && StartFlagExists(state_.installFolder, state_.portArgument)) {
        DeleteStartFlag(state_.installFolder, state_.portArgument);
    }
    reporter_.journal().Stopping();
    reporter_.LogError(report);
    // Said once where an operator looks (standard error, the journal): the engine is gone.
    reporter_.Box(state_.portArgument + " stopped: " + OneLine(report));
    ZeroSignal();
    reporter_.Status(state_.portKey, "Not Started [" + OneLine(report) + "]");
    exitStatus_ = 1;
    return false;
}

void GateGsm::ZeroSignal() {
    const tolvo::Status zeroed = UpdateFieldStrength(state_.installFolder, state_.portArgument, 0);
    if (!zeroed.ok()) reporter_.ReportError("UpdateFieldStrength", 1, zeroed.error());
}

bool GateGsm::ModemLost(const std::string& report) {
    if (EqualsIgnoreCase(state_.settings.modemLost, "End")) return EndCycle(report, false);
    // The start-up dialogue opens the device itself.
    modem_->Close();
    const std::string port = state_.settings.comPort;
    reporter_.Box(state_.portArgument + " lost its modem: " + OneLine(report) +
                  "; waiting for it to come back");
    reporter_.LogError(report + "; waiting for the modem");
    ZeroSignal();
    std::string shown = "Waiting for the modem [" + OneLine(report) + "]";
    reporter_.Status(state_.portKey, shown);
    const Instant lost = std::chrono::steady_clock::now();
    const Milliseconds cap = ModemRetryCap();
    Milliseconds pause{1000};
    for (;;) {
        if (const EndReason reason = end_.Wait(pause); reason != EndReason::None) {
            exitStatus_ = Finish(reason);
            return false;
        }
        pause = std::min(pause * 2, cap);
        ModemDialogue dialogue(comm_, reporter_, state_.settings, state_.waits, state_.portArgument,
                               end_);
        dialogue.ReportNothing();
        if (dialogue.CreateCOMConn()) break;
        if (dialogue.Stopped()) {
            exitStatus_ = Finish(end_.reason());
            return false;
        }
        // A SIM that came back refusing the PIN would be locked by further tries.
        if (dialogue.PinRefused()) return EndCycle(report + "; " + dialogue.failure(), false);
        if (const std::string now = "Waiting for the modem [" + dialogue.failure() + "]";
            now != shown) {
            shown = now;
            reporter_.Status(state_.portKey, shown);
        }
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - lost)
            .count();
    reporter_.LogNotice("the modem of " + port + " answers again after " + std::to_string(seconds) +
                        " s: " + state_.portArgument + " goes on");
    reporter_.Status(state_.portKey, "Started");
    nextSignalCheck_ = std::chrono::steady_clock::now() + kSignalCheckInterval;
    return true;
}

bool GateGsm::RoutingTick(Router& router) {
    const Result<RoutingOutcome> outcome = router.Tick();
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
