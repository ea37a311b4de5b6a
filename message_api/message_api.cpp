#include "message_api/message_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "common/alert.h"
#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/record_names.h"
#include "common/records.h"
#include "common/text.h"
#include "message_api/message_rules.h"

namespace tolvo {
namespace {

using message_api::HandlePath;
using message_api::IsValidDestination;
using message_api::IsValidReadPort;
using message_api::IsValidSendPort;
using message_api::SplitMessage;

// A draw of R that collides with a record already in OUT is drawn again; this many times at most.
constexpr int kNameDraws = 50;

// Folders are found afresh for every operation: the console may move the data folder at any time.
std::string FindDataFolder(const MessageApiSettings& settings) {
    return LoadDataFolder(InstallFolderForLibrary(settings.appPathFile), IOPathChoice::First)
        .folder;
}

// Msgs, Msgs/Port<key> and Msgs/Port<key>/OUT, each when missing; the OUT folder or an error.
Result<std::string> PrepareQueueFolder(const std::string& dataFolder, const std::string& port) {
    // Without a data folder the paths are relative: nothing is begun in the current folder.
    if (dataFolder.empty() && !IsDirectory(ResolvePath(dataFolder, "Msgs"))) {
        return Error{"cannot create Msgs"};
    }
    if (Status made = CreatePortFolders(dataFolder, port, {PortFolder::Queue}); !made) {
        return Error{made.error()};
    }
    return PortFolderPath(dataFolder, port, PortFolder::Queue);
}

// A record that cannot be opened for want of descriptors or memory is fine; it stays for the next
// Read. Everything else that keeps a record from being read is the record's own fault.
bool IsShortOfResources(const std::string& path) {
    // Never through a link, and without waiting for the writer of a FIFO.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EMFILE || errno == ENFILE || errno == ENOMEM;
}

// gLogs/Port<key>/Err, created when missing, where the operator finds failed records.
Result<std::string> PrepareErrFolder(const std::string& dataFolder, const std::string& port) {
    if (Status made = CreatePortFolders(dataFolder, port, {PortFolder::FailedLog}); !made) {
        return Error{made.error()};
    }
    return PortFolderPath(dataFolder, port, PortFolder::FailedLog);
}

// A received record that cannot be read would hide the records after it, and deleting it would
// lose a message: it goes to Err, and the alert channel says so (a link is only removed: what it
// points at is no received message). A record that cannot be moved stays where it is.
void SetAsideUnreadable(const std::string& dataFolder, const std::string& port,
                        const std::string& path, const std::string& why) {
    const std::string notAFile = NotAFileReason(path);
    if (!notAFile.empty()) {
        const int code = unlink(path.c_str()) == 0 ? 0 : errno;
        Alert("tolvoMessage",
              path + " is " + notAFile + ", not a received record: " +
                  (code == 0 ? "removed" : "cannot be removed: " + SystemErrorText(code)));
        return;
    }
    const Result<std::string> folder = PrepareErrFolder(dataFolder, port);
    const Result<std::string> aside =
        folder ? SetRecordAside(path, *folder) : Result<std::string>(Error{folder.error()});
    if (!aside) {
        Alert("tolvoMessage", "unreadable received record skipped: " + why +
                                  "; it cannot be set aside: " + aside.error());
        return;
    }
    Alert("tolvoMessage",
          "unreadable received record set aside: " + why + "; moved to " + *folder + "/" + *aside);
}

LocalTime Now(const MessageApiSettings& settings) {
    if (settings.clock) return settings.clock->Now();
    return SystemClock().Now();
}

}  // namespace

OutgoingMessage::OutgoingMessage(MessageApiSettings settings)
    : settings_(std::move(settings)),
      generator_(
          std::random_device{}() ^
          static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())) {}

int OutgoingMessage::DrawRandom() {
    if (settings_.drawRandom) return settings_.drawRandom();
    return std::uniform_int_distribution<int>(1, 9999)(generator_);
}

bool OutgoingMessage::Send() {
    const std::string destination = Trim(destinationMobile_);
    const std::string port = Trim(port_);
    if (!IsValidDestination(destination) || !IsValidSendPort(port)) return false;
    // A NUL cannot stand in XML; cutting the text there would send something else.
    if (messageText_.find('\0') != std::string::npos) return false;
    const Result<std::vector<std::string>> parts = SplitMessage(ToUtf8(messageText_));
    if (!parts) return false;
    if (parts->empty()) return true;  // an all-blank long text has nothing to send

    const Result<std::string> queue = PrepareQueueFolder(FindDataFolder(settings_), port);
    if (!queue) return false;
    const LocalTime now = Now(settings_);
    const int count = static_cast<int>(parts->size());
    std::vector<std::string> names = MessageApiNames(DrawRandom(), now, count);
    int draws = 1;
    for (int i = 0; i < count;) {
        const Result<WriteOutcome> written =
            WriteRecord(*queue, names[i], RecordKind::QueuedWithoutTime,
                        {destination, (*parts)[i], {}}, Existing::Keep);
        if (!written) return false;
        if (*written == WriteOutcome::Written) {
            ++i;
            continue;
        }
        // Another message holds the name: this part and the rest take a fresh R.
        if (++draws > kNameDraws) return false;
        names = MessageApiNames(DrawRandom(), now, count);
    }
    return true;
}

IncomingMessage::IncomingMessage(MessageApiSettings settings) : settings_(std::move(settings)) {}

void IncomingMessage::SettolvoSMSport(std::string value) {
    port_ = std::move(value);
    Forget();
}

void IncomingMessage::SetAutoDelete(bool value) {
    autoDelete_ = value;
    Forget();
}

void IncomingMessage::Forget() {
    mobileNumber_.clear();
    messageText_.clear();
    messageTime_.clear();
    originalText_.clear();
    smscTime_.clear();
    handle_.clear();
}

const std::string* IncomingMessage::NextListed(const std::string& folder, bool& listedNow) {
    if (folder != listedFolder_) {
        listedFolder_ = folder;
        listed_.clear();
        next_ = 0;
    }
    if (next_ == listed_.size()) {
        if (listedNow) return nullptr;  // a fresh listing used up: nothing is left
        listed_ = ListXmlFiles(folder);
        next_ = 0;
        listedNow = true;
    }
    return next_ < listed_.size() ? &listed_[next_] : nullptr;
}

bool IncomingMessage::Read() {
    const std::string port = Trim(port_);
    if (!IsValidReadPort(port)) return false;
    Forget();
    const std::string dataFolder = FindDataFolder(settings_);
    const std::string folder = ResolvePath(dataFolder, "Msgs/Port" + port + "/IN");
    // Writers link records in whole, and the listing hides their temporary files, so a record
    // listed here is complete. A record read stays first until it is gone, so reading again
    // without deleting gives it again.
    bool listedNow = false;
    while (const std::string* listed = NextListed(folder, listedNow)) {
        const std::string name = *listed;
        const std::string path = folder + "/" + name;
        if (IsShortOfResources(path)) return false;
        const Result<MessageRecord> record = ReadMessageRecord(path);
        if (!record) {
            // One gone since the listing was deleted by its reader.
            if (PathExists(path) || !NotAFileReason(path).empty()) {
                SetAsideUnreadable(dataFolder, port, path, record.error());
            }
            ++next_;
            continue;  // the next record is the next message
        }
        if (autoDelete_) {
            const int code = unlink(path.c_str()) == 0 ? 0 : errno;
            if (code != ENOENT && code != 0) return false;
            ++next_;
            if (code == ENOENT) continue;  // another reader took it
        }
        mobileNumber_ = record->dest;
        messageText_ = record->text;
        messageTime_ = record->msgTime;
        originalText_ = record->original;
        smscTime_ = record->smscTime;
        handle_ = message_api::MessageHandle(port, name);
        return true;
    }
    return false;
}

bool IncomingMessage::Delete() {
    const std::string handle = handle_;
    Forget();
    if (Trim(handle).empty()) return false;
    const Result<std::string> path = HandlePath(FindDataFolder(settings_), handle);
    return path && unlink(path->c_str()) == 0;
}

tolvoMessage::tolvoMessage(MessageApiSettings settings) : settings_(std::move(settings)) {}

std::shared_ptr<IncomingMessage> tolvoMessage::Incoming() {
    if (!incoming_) incoming_ = std::make_shared<IncomingMessage>(settings_);
    return incoming_;
}

std::shared_ptr<OutgoingMessage> tolvoMessage::Outgoing() {
    if (!outgoing_) outgoing_ = std::make_shared<OutgoingMessage>(settings_);
    return outgoing_;
}

void tolvoMessage::SetIncoming(std::shared_ptr<IncomingMessage> object) {
    if (object) incoming_ = std::move(object);
}

void tolvoMessage::SetOutgoing(std::shared_ptr<OutgoingMessage> object) {
    if (object) outgoing_ = std::move(object);
}

}  // namespace tolvo
