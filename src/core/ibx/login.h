#pragma once
// The database login as connection parameter lines.

#include <string>
#include <vector>

namespace ibx {

// {"user_name=<user>", "password=<password>"} from the login settings.
// The second line holds the password: it is for Params() only, never for
// a log or a message.
std::vector<std::string> loginParams();

}  // namespace ibx
