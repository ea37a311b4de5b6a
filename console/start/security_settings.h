// Security.xml in the installation folder: the console password and the guard flags.
//
//   <Login><Pwd>$argon2id$v=19$m=65536,t=2,p=1$...</Pwd><Enable>D</Enable>
//   <IgnoreMsg>0</IgnoreMsg><SSms>1</SSms><SDSms/><SConf/><SSServ/></Login>
//
// The password is kept only as a salted Argon2id hash of its trimmed, upper-cased text, so a
// typed password is checked by verifying it against the hash (trimmed, case ignored) and the
// stored text differs at every save. The file is owner-only (0600) and stays so.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvo::console {

// The flags as last loaded, trimmed; a flag guards its operation only when it is "1".
struct GuardFlags {
    std::string ignoreMsg, ssms, sdsms, sconf, ssserv;
};

struct SecuritySettings {
    bool exists = false;       // false: no password yet, every guard off
    std::string passwordHash;  // empty when the file holds no `Pwd`
    GuardFlags flags;
};

// How hard the hash is to compute. Interactive is libsodium's cost for a login;
// Minimum is for tests only, which hash many passwords.
enum class HashCost { Interactive, Minimum };

std::string SecurityPath(const std::string& installFolder);
bool SecurityFileExists(const std::string& installFolder);

// LoadSecurity: every child of the root, its name compared without regard to case. A missing
// file gives exists == false; a file that cannot be read or parsed is an error.
Result<SecuritySettings> LoadSecurity(const std::string& installFolder);

// The stored hash: the first child named exactly `Pwd`; empty when there is none.
Result<std::string> LoadPassword(const std::string& installFolder);

// The start-up check: true when the root has a child named exactly `SSms` whose trimmed text
// is "0". A missing file gives false.
Result<bool> StartsWithoutPassword(const std::string& installFolder);

// Creates (or replaces) the file with its seven children in order.
Status CreateSecurity(const std::string& installFolder, std::string_view password, HashCost cost);

// Rewrites existing elements only (never adds one); the file must exist.
struct GuardChoice {
    bool ssms = false, sdsms = false, sconf = false, ssserv = false;
};
Status ApplyGuardFlags(const std::string& installFolder, const GuardChoice& choice);
Status ApplyIgnoreMsg(const std::string& installFolder, bool ignore);
// ChangePassword: every child named exactly `Pwd` gets the new hash.
Status ChangePassword(const std::string& installFolder, std::string_view password, HashCost cost);

// The hash of the trimmed, upper-cased text.
Result<std::string> HashPassword(std::string_view password, HashCost cost);
// True when the trimmed, upper-cased `typed` is the password of `hash`. An empty or
// unreadable hash matches nothing.
bool PasswordMatches(const std::string& hash, std::string_view typed);

}  // namespace tolvo::console
