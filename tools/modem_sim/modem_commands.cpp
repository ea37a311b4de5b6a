// The modem's general commands: V.250 basics, identity, error reporting, signal, SIM, network.
#include <map>

#include "common/text.h"
#include "tools/modem_sim/modem.h"

namespace tolvo::modem_sim {
namespace {

constexpr int kCmeNotAllowed = 3;
constexpr int kCmeSimBusy = 14;
constexpr int kCmeIncorrectPassword = 16;
constexpr int kCmeIncorrectParameters = 50;
constexpr int kCmsOperationNotAllowed = 302;
constexpr int kCmsOperationNotSupported = 303;

// "\"1234\"" and "\"12345678\",\"4321\"" are quoted throughout; "1234" is not.
bool AllQuoted(std::string_view arguments) {
    bool quoted = false;
    std::string_view::size_type start = 0;
    for (std::string_view::size_type i = 0; i <= arguments.size(); ++i) {
        if (i < arguments.size() && arguments[i] == '"') quoted = !quoted;
        if (i < arguments.size() && (quoted || arguments[i] != ',')) continue;
        std::string_view part = arguments.substr(start, i - start);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ')
            part.remove_suffix(1);
        if (part.size() < 2 || part.front() != '"' || part.back() != '"') return false;
        start = i + 1;
    }
    return !quoted;
}

}  // namespace

Reply Modem::Execute(const AtCommand& command) {
    using Handler = Reply (Modem::*)(const AtCommand&);
    static const std::map<std::string, Handler> handlers = {
        {"+CMEE", &Modem::ErrorReporting},
        {"+CSQ", &Modem::Signal},
        {"+CPIN", &Modem::Pin},
        {"+COPS", &Modem::Operator},
        {"+CMGF", &Modem::MessageFormat},
        {"+CSCA", &Modem::ServiceCentre},
        {"+CPMS", &Modem::PreferredStorage},
        {"+CMGL", &Modem::ListMessages},
        {"+CMGR", &Modem::ReadMessage},
        {"+CMGD", &Modem::DeleteMessage},
        {"+CMGS", &Modem::SendMessage},
        {"+CMMS", &Modem::MoreMessages},
        {"+CFUN", &Modem::Functionality},
        {"+CNMI", &Modem::Announcements},
    };
    const std::string& name = command.name;
    if (SimBusy(command)) return Reply::Cme(kCmeSimBusy);
    // In text mode the PDU forms of the message commands are refused.
    if (textMode_ && (name == "+CMGL" || name == "+CMGR" || name == "+CMGS") &&
        command.form != CommandForm::Test) {
        return Reply::Cms(kCmsOperationNotAllowed);
    }
    if (name == "+CGMI" || name == "+GMI") return Identity(command, settings_.manufacturer);
    if (name == "+CGMM" || name == "+GMM") return Identity(command, settings_.model);
    if (name == "+CGMR" || name == "+GMR") return Identity(command, settings_.revision);
    if (name == "+CGSN" || name == "+GSN") return Identity(command, settings_.imei);
    auto handler = handlers.find(name);
    if (handler != handlers.end()) return (this->*handler->second)(command);
    if (!name.starts_with("+") && !name.starts_with("^") && !name.starts_with("$") &&
        !name.starts_with("%") && !name.starts_with("*")) {
        return Basic(command);
    }
    return Reply::Fail();
}

void Modem::ResetProfile() {
    echo_ = settings_.echo;
    cmee_ = settings_.cmee;
}

bool Modem::SimBusy(const AtCommand& command) const {
    if (settings_.simBusyMs <= 0 || !firstCommand_) return false;
    if (commandTime_ - *firstCommand_ >= std::chrono::milliseconds(settings_.simBusyMs)) {
        return false;
    }
    // The phone memory ME does not need the SIM.
    if (command.name == "+CPMS") {
        return command.form != CommandForm::Set ||
               UpperCase(command.arguments).find("SM") != std::string::npos;
    }
    static const char* const kNeedTheSim[] = {"+CPIN", "+CSCA", "+CMGL", "+CMGR", "+CMGD", "+CMGS"};
    for (const char* name : kNeedTheSim) {
        if (command.name == name) return true;
    }
    return false;
}

// E, Z, &F, Q, V, I. Numeric result codes (V0) and quiet mode (Q1) are not offered.
Reply Modem::Basic(const AtCommand& command) {
    const std::string& name = command.name;
    const std::string& value = command.arguments;
    if (name == "E" && (value.empty() || value == "0" || value == "1")) {
        echo_ = value == "1";
        return Reply::Ok();
    }
    if ((name == "Z" || name == "&F") && (value.empty() || value == "0")) {
        ResetProfile();
        return Reply::Ok();
    }
    if ((name == "Q" && (value.empty() || value == "0")) || (name == "V" && value == "1")) {
        return Reply::Ok();
    }
    if (name == "I") return Information(command);
    return Reply::Fail();
}

Reply Modem::Identity(const AtCommand& command, const std::string& answer) {
    switch (command.form) {
        case CommandForm::Action:
            return Reply::Ok({answer});
        case CommandForm::Test:
            return Reply::Ok();
        case CommandForm::Query:
        case CommandForm::Set:
            return Reply::Fail();
    }
    return Reply::Fail();
}

Reply Modem::Information(const AtCommand& command) {
    if (command.arguments.empty() || command.arguments == "0") {
        return Reply::Ok({settings_.manufacturer + " " + settings_.model});
    }
    if (command.arguments == "3") return Reply::Ok({settings_.revision});
    return Reply::Fail();
}

Reply Modem::ErrorReporting(const AtCommand& command) {
    switch (command.form) {
        case CommandForm::Action:
            cmee_ = 0;
            return Reply::Ok();
        case CommandForm::Query:
            return Reply::Ok({"+CMEE: " + std::to_string(cmee_)});
        case CommandForm::Test:
            return Reply::Ok({"+CMEE: (0-2)"});
        case CommandForm::Set:
            if (!ParseNumber(command.arguments, 0, 2, cmee_)) {
                return Reply::Cme(kCmeIncorrectParameters);
            }
            return Reply::Ok();
    }
    return Reply::Fail();
}

Reply Modem::Signal(const AtCommand& command) {
    switch (command.form) {
        case CommandForm::Action:
            if (functionality_ != 1) return Reply::Ok({"+CSQ: 99,99"});
            return Reply::Ok({"+CSQ: " + std::to_string(settings_.rssi) + ",99"});
        case CommandForm::Test:
            return Reply::Ok({"+CSQ: (0-31,99),(0-7,99)"});
        case CommandForm::Query:
        case CommandForm::Set:
            return Reply::Fail();
    }
    return Reply::Fail();
}

// Three wrong PINs lock the SIM until the PUK comes with a new PIN: AT+CPIN="PUK","PIN".
Reply Modem::Pin(const AtCommand& command) {
    if (command.form == CommandForm::Test) return Reply::Ok();
    if (command.form == CommandForm::Action) return Reply::Fail();
    if (command.form == CommandForm::Query) {
        switch (simLock_) {
            case SimLock::None:
                return Reply::Ok({"+CPIN: READY"});
            case SimLock::PinRequired:
                return Reply::Ok({"+CPIN: SIM PIN"});
            case SimLock::PukRequired:
                return Reply::Ok({"+CPIN: SIM PUK"});
        }
    }
    if (settings_.pinFormat == PinFormat::Quoted && !AllQuoted(command.arguments)) {
        return Reply::Cme(kCmeIncorrectParameters);
    }
    std::vector<std::string> codes = SplitArguments(command.arguments);
    switch (simLock_) {
        case SimLock::None:
            return Reply::Ok();
        case SimLock::PinRequired:
            if (codes[0] == settings_.pinCode) {
                simLock_ = SimLock::None;
                pinAttempts_ = 3;
                return Reply::Ok();
            }
            if (--pinAttempts_ <= 0) simLock_ = SimLock::PukRequired;
            return Reply::Cme(kCmeIncorrectPassword);
        case SimLock::PukRequired:
            if (codes.size() != 2 || codes[1].empty()) return Reply::Cme(kCmeIncorrectParameters);
            if (codes[0] != settings_.pukCode) return Reply::Cme(kCmeIncorrectPassword);
            settings_.pinCode = codes[1];
            simLock_ = SimLock::None;
            pinAttempts_ = 3;
            return Reply::Ok();
    }
    return Reply::Fail();
}

Reply Modem::Operator(const AtCommand& command) {
    switch (command.form) {
        case CommandForm::Query:
            if (simLock_ != SimLock::None || settings_.operatorName.empty() ||
                functionality_ != 1) {
                return Reply::Ok({"+COPS: 0"});
            }
            return Reply::Ok({"+COPS: 0,0,\"" + settings_.operatorName + "\""});
        case CommandForm::Test:
            return Reply::Ok({"+COPS: (2,\"" + settings_.operatorName + "\",\"" +
                              settings_.operatorName + "\",\"00101\"),,(0-4),(0-2)"});
        case CommandForm::Set:
            if (SplitArguments(command.arguments)[0] == "0") return Reply::Ok();
            return Reply::Cme(kCmeNotAllowed);
        case CommandForm::Action:
            return Reply::Fail();
    }
    return Reply::Fail();
}

// Without the radio (0, 4) there is no signal, no operator and no sending.
Reply Modem::Functionality(const AtCommand& command) {
    switch (command.form) {
        case CommandForm::Query:
            return Reply::Ok({"+CFUN: " + std::to_string(functionality_)});
        case CommandForm::Test:
            return Reply::Ok({"+CFUN: (0,1,4),(0-1)"});
        case CommandForm::Set: {
            std::vector<std::string> values = SplitArguments(command.arguments);
            int level = 0;
            int reset = 0;
            if (values.size() > 2 || !ParseNumber(values[0], 0, 4, level) ||
                (level != 0 && level != 1 && level != 4) ||
                (values.size() == 2 && !ParseNumber(values[1], 0, 1, reset))) {
                return Reply::Cme(kCmeIncorrectParameters);
            }
            functionality_ = level;
            restartPending_ = reset == 1;
            return Reply::Ok();
        }
        case CommandForm::Action:
            return Reply::Fail();
    }
    return Reply::Fail();
}

// New message indications: mt 0 announces nothing, 1 (and the others, taken as 1) +CMTI.
Reply Modem::Announcements(const AtCommand& command) {
    if (settings_.cnmiRefused) return Reply::Fail();
    switch (command.form) {
        case CommandForm::Query:
            return Reply::Ok({"+CNMI: " + cnmi_});
        case CommandForm::Test:
            return Reply::Ok({"+CNMI: (0-2),(0-3),(0),(0-2),(0,1)"});
        case CommandForm::Set: {
            std::vector<std::string> values = SplitArguments(command.arguments);
            static constexpr int kMost[] = {2, 3, 0, 2, 1};
            if (values.size() > 5) return Reply::Cms(kCmsOperationNotSupported);
            int mt = 0;
            for (size_t i = 0; i < values.size(); ++i) {
                int value = 0;
                if (!ParseNumber(values[i], 0, kMost[i], value))
                    return Reply::Cms(kCmsOperationNotSupported);
                if (i == 1) mt = value;
            }
            announcing_ = mt != 0;
            cnmi_ = command.arguments;
            return Reply::Ok();
        }
        case CommandForm::Action:
            return Reply::Ok();
    }
    return Reply::Fail();
}

void Modem::Restart(TimePoint now) {
    restartPending_ = false;
    ResetProfile();
    announcing_ = false;
    cnmi_ = "0,0,0,0,0";
    textMode_ = true;
    moreMessages_ = 0;
    readMemory_ = settings_.smSize > 0 || settings_.meSize == 0 ? "SM" : "ME";
    writeMemory_ = readMemory_;
    receiveMemory_ = readMemory_;
    Queue("\r\nRDY\r\n", std::max(now, lastDue_));
}

}  // namespace tolvo::modem_sim
