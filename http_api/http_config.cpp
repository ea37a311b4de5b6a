#include "http_api/http_config.h"

#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo::http_api {
namespace {

Result<long> NumberIn(pugi::xml_node root, const char* name, long fallback, long low, long high) {
    const pugi::xml_node node = root.child(name);
    if (!node) return fallback;
    long value = 0;
    const std::string text = Trim(node.text().get());
    if (!ParseWholeNumber(text, value) || value < low || value > high) {
        return Error{std::string(kConfigFileName) + ": " + name + " \"" + text +
                     "\" is not a number from " + std::to_string(low) + " to " +
                     std::to_string(high)};
    }
    return value;
}

std::string TextIn(pugi::xml_node root, const char* name, const std::string& fallback) {
    const pugi::xml_node node = root.child(name);
    return node ? Trim(node.text().get()) : fallback;
}

Result<WebhookTarget> ReadWebhook(pugi::xml_node node) {
    WebhookTarget target;
    target.url = Trim(node.child("Url").text().get());
    if (!target.url.starts_with("http://") && !target.url.starts_with("https://")) {
        return Error{std::string(kConfigFileName) + ": Webhook Url \"" + target.url +
                     "\" is no http:// or https:// address"};
    }
    if (const pugi::xml_node port = node.child("Port")) {
        target.port = PortNumberOfKey(port.text().get());
        if (target.port == 0) {
            return Error{std::string(kConfigFileName) + ": Webhook Port \"" +
                         std::string(port.text().get()) + "\" is no port COM1 to COM24"};
        }
    }
    return target;
}

}  // namespace

int PortNumberOfKey(const std::string& key) {
    const std::string upper = AsciiUpper(Trim(key));
    long n = 0;
    // One spelling per port, as the settings files have it: COM3, never COM03.
    if (!upper.starts_with("COM") || !ParseWholeNumber(upper.substr(3), n) || n < 1 || n > 24 ||
        std::to_string(n) != upper.substr(3)) {
        return 0;
    }
    return static_cast<int>(n);
}

Result<HttpConfig> LoadHttpConfig(const std::string& installFolder) {
    HttpConfig config;
    const std::string path = ResolvePath(installFolder, kConfigFileName);
    if (!PathExists(path)) return config;
    Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{path + ": " + document.error()};
    const pugi::xml_node root = document->root();
    config.address = TextIn(root, "Address", config.address);
    const std::string queue = AsciiLower(TextIn(root, "Queue", "folders"));
    if (queue == "database") {
        config.queue = QueueKind::Database;
    } else if (queue != "folders") {
        return Error{path + ": Queue \"" + queue + "\" is neither folders nor database"};
    }
    config.tlsCertificate = TextIn(root, "TlsCertificate", "");
    config.tlsKey = TextIn(root, "TlsKey", "");
    if (config.tlsCertificate.empty() != config.tlsKey.empty()) {
        return Error{path + ": TlsCertificate and TlsKey go together"};
    }
    struct Bound {
        const char* name;
        long low, high;
        long* into;
    };
    long port = config.port, threads = config.threads,
         body = static_cast<long>(config.maxBodyBytes), header = config.headerSeconds,
         rate = config.ratePerMinute, retry = config.webhookRetryHours;
    for (const Bound& bound :
         {Bound{"Port", 1, 65535, &port}, Bound{"Threads", 1, 1024, &threads},
          Bound{"MaxBodyBytes", 256, 1024 * 1024, &body}, Bound{"HeaderSeconds", 1, 300, &header},
          Bound{"RatePerMinute", 1, 10000000, &rate},
          Bound{"WebhookRetryHours", 1, 24 * 30, &retry}}) {
        const Result<long> value = NumberIn(root, bound.name, *bound.into, bound.low, bound.high);
        if (!value) return Error{path + ": " + value.error()};
        *bound.into = *value;
    }
    config.port = static_cast<int>(port);
    config.threads = static_cast<int>(threads);
    config.maxBodyBytes = static_cast<size_t>(body);
    config.headerSeconds = static_cast<int>(header);
    config.ratePerMinute = static_cast<int>(rate);
    config.webhookRetryHours = static_cast<int>(retry);
    for (const pugi::xml_node hook : root.children("Webhook")) {
        Result<WebhookTarget> target = ReadWebhook(hook);
        if (!target) return Error{target.error()};
        config.webhooks.push_back(*target);
    }
    return config;
}

std::string WebhookUrlFor(const HttpConfig& config, int port) {
    std::string general;
    for (const WebhookTarget& target : config.webhooks) {
        if (target.port == port) return target.url;
        if (target.port == 0 && general.empty()) general = target.url;
    }
    return general;
}

}  // namespace tolvo::http_api
