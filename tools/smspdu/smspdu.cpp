#include "tools/smspdu/smspdu.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "common/long_options.h"
#include "common/program_info.h"
#include "sms_modem/pdu/json.h"

namespace tolvo::smspdu {
namespace {

constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: smspdu decode [--no-smsc] HEX\n"
    "       smspdu encode --to NUMBER --text TEXT [--validity MINUTES] [--smsc NUMBER]\n"
    "                     [--reference N]\n"
    "       smspdu -h | --help | -V | --version\n"
    "decode prints one JSON object; HEX starts with the SMSC field as modems list it,\n"
    "unless --no-smsc says it is a bare TPDU.\n"
    "encode prints one PDU per line (SMSC field first, 00 without --smsc), several for a\n"
    "text that needs a concatenated message.\n";

constexpr char kHelpDetails[] =
    "\n"
    "Options (the value after a blank or an \"=\"):\n"
    "  --no-smsc           decode: HEX is a bare TPDU, without the SMSC field\n"
    "  --to NUMBER         encode: the destination, digits with or without a leading +\n"
    "  --text TEXT         encode: the message (UTF-8); GSM 7-bit when every character\n"
    "                      fits, otherwise UCS2\n"
    "  --validity MINUTES  encode: relative validity period (0 or more)\n"
    "  --smsc NUMBER       encode: the service centre field\n"
    "  --reference N       encode: the concatenation reference, 0 to 255\n"
    "\n"
    "Exit status: 0 done; 1 bad input (a PDU that does not decode, a number or text that\n"
    "cannot be encoded); 2 a bad command line.\n"
    "\n"
    "Files: none are read or written; results go to standard output, problems to\n"
    "standard error.\n"
    "Environment: none is read (TOLVOSMS_HOME and TOLVOSMS_ALERTS are the gateway's).\n";

const char* TypeName(pdu::DecodedPdu::Type type) {
    switch (type) {
        case pdu::DecodedPdu::Type::Deliver:
            return "deliver";
        case pdu::DecodedPdu::Type::Submit:
            return "submit";
        case pdu::DecodedPdu::Type::StatusReport:
            return "status-report";
    }
    return "deliver";
}

// "+01:00" style zone of a quarter-hour count.
std::string ZoneText(int quarterHours) {
    const int minutes = (quarterHours < 0 ? -quarterHours : quarterHours) * 15;
    std::string text = quarterHours < 0 ? "-" : "+";
    text += static_cast<char>('0' + minutes / 600);
    text += static_cast<char>('0' + minutes / 60 % 10);
    text += ':';
    text += static_cast<char>('0' + minutes % 60 / 10);
    text += static_cast<char>('0' + minutes % 10);
    return text;
}

std::string OptionalNumber(const std::optional<int>& value) {
    return value ? std::to_string(*value) : "null";
}

std::string OptionalPort(int port) {
    return port >= 0 ? std::to_string(port) : "null";
}

std::string UdhToJson(const std::optional<pdu::UserDataHeader>& udh) {
    if (!udh) return "null";
    const bool concat = udh->IsConcatenated();
    return std::string("{\"reference\":") + (concat ? std::to_string(udh->reference) : "null") +
           ",\"part\":" + (concat ? std::to_string(udh->part) : "null") +
           ",\"parts\":" + (concat ? std::to_string(udh->parts) : "null") +
           ",\"sourcePort\":" + OptionalPort(udh->sourcePort) +
           ",\"destinationPort\":" + OptionalPort(udh->destinationPort) + "}";
}

std::string TimestampJson(const pdu::DecodedPdu& d) {
    if (d.timestamp.empty()) return "\"timestamp\":null,\"timezone\":null";
    return "\"timestamp\":" + pdu::JsonQuote(d.timestamp) +
           ",\"timezone\":" + pdu::JsonQuote(ZoneText(d.timezoneQuarterHours));
}

// Reads a whole decimal number; nothing else may follow.
std::optional<int> ParseInt(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Pasted modem lines often carry a line break or blanks around the hex.
std::string_view TrimSpace(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

int Usage(std::ostream& err, const std::string& problem) {
    err << "smspdu: " << problem << "\n" << kUsage;
    return kExitUsage;
}

// The options after the command word; a problem is the usage error to show.
Result<ParsedOptions> ParseCommandOptions(const std::vector<std::string>& args,
                                          const std::vector<LongOption>& options) {
    return ParseLongOptions(std::vector<std::string>(args.begin() + 1, args.end()), options);
}

int RunDecode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const Result<ParsedOptions> parsed = ParseCommandOptions(args, {{"no-smsc"}});
    if (!parsed) return Usage(err, parsed.error());
    const bool withSmsc = parsed->options.empty();
    if (parsed->operands.empty()) return Usage(err, "decode needs the PDU as hex");
    if (parsed->operands.size() > 1) {
        return Usage(err, "unexpected argument \"" + parsed->operands[1] + "\"");
    }
    auto decoded = pdu::Decode(TrimSpace(parsed->operands[0]), withSmsc);
    if (!decoded) {
        err << "smspdu: " << decoded.error() << "\n";
        return kExitBadInput;
    }
    out << DecodedToJson(*decoded) << "\n";
    return 0;
}

struct EncodeOptions {
    pdu::SubmitRequest request;
    bool haveTo = false;
    bool haveText = false;
};

// One option of encode into `options`; returns an error text or empty.
std::string ApplyEncodeOption(const GivenOption& given, EncodeOptions& options) {
    const std::string& name = given.name;
    const std::string value = given.value.value_or("");
    if (name == "to") {
        options.request.to = value, options.haveTo = true;
    } else if (name == "text") {
        options.request.text = value, options.haveText = true;
    } else if (name == "smsc") {
        options.request.smsc = value;
    } else if (name == "validity") {
        const auto minutes = ParseInt(value);
        if (!minutes || *minutes < 0) return "--validity needs minutes (0 or more)";
        options.request.validityMinutes = *minutes;
    } else if (name == "reference") {
        const auto reference = ParseInt(value);
        if (!reference || *reference < 0 || *reference > 255) {
            return "--reference needs a number from 0 to 255";
        }
        options.request.reference = *reference;
    }
    return {};
}

// Fills options from the command line; returns an error text or empty.
std::string ParseEncodeOptions(const std::vector<std::string>& args, EncodeOptions& options) {
    using Value = LongOption::Value;
    const Result<ParsedOptions> parsed =
        ParseCommandOptions(args, {{"to", Value::Required},
                                   {"text", Value::Required},
                                   {"smsc", Value::Required},
                                   {"validity", Value::Required},
                                   {"reference", Value::Required}});
    if (!parsed) return parsed.error();
    for (const GivenOption& given : parsed->options) {
        if (std::string problem = ApplyEncodeOption(given, options); !problem.empty()) {
            return problem;
        }
    }
    if (!parsed->operands.empty()) return "unexpected argument \"" + parsed->operands[0] + "\"";
    if (!options.haveTo) return "encode needs --to";
    if (!options.haveText) return "encode needs --text";
    return {};
}

int RunEncode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    EncodeOptions options;
    if (const std::string problem = ParseEncodeOptions(args, options); !problem.empty()) {
        return Usage(err, problem);
    }
    auto pdus = pdu::EncodeSubmit(options.request);
    if (!pdus) {
        err << "smspdu: " << pdus.error() << "\n";
        return kExitBadInput;
    }
    for (const auto& p : *pdus)
        out << p.hex << "\n";
    return 0;
}

}  // namespace

std::string DecodedToJson(const pdu::DecodedPdu& d) {
    std::string json = "{\"type\":\"";
    json += TypeName(d.type);
    json += "\",\"number\":" + pdu::JsonQuote(d.number);
    json += ",\"numberType\":" + std::to_string(d.numberType);
    json += ",\"smsc\":" + pdu::JsonQuote(d.smsc);
    json += ",\"coding\":\"" + std::string(pdu::CodingName(d.coding)) + "\"";
    json += ",\"dcs\":" + std::to_string(d.dataCodingScheme);
    json += ",\"class\":" + OptionalNumber(d.messageClass);
    json += ",\"text\":" + pdu::JsonQuote(d.text);
    json += ",\"udh\":" + UdhToJson(d.udh);
    json += ",\"validity\":" + OptionalNumber(d.validityMinutes);
    json += "," + TimestampJson(d);
    if (d.type == pdu::DecodedPdu::Type::StatusReport) {
        json += ",\"dischargeTime\":" +
                (d.dischargeTime.empty() ? std::string("null") : pdu::JsonQuote(d.dischargeTime));
        json += ",\"status\":" + std::to_string(d.status);
    }
    if (d.messageReference >= 0) {
        json += ",\"messageReference\":" + std::to_string(d.messageReference);
    }
    json += "}";
    return json;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) return Usage(err, "no command given");
    if (args[0] == "decode") return RunDecode(args, out, err);
    if (args[0] == "encode") return RunEncode(args, out, err);
    const ProgramTexts texts{"smspdu", std::string(kUsage) + kHelpDetails, VersionText("smspdu")};
    if (const std::optional<int> answered = AnswerLeadingOption(args, texts, out, err)) {
        return *answered;
    }
    return Usage(err, "unknown command \"" + args[0] + "\"");
}

}  // namespace tolvo::smspdu
