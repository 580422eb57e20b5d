/*
 * Puts the user and password from the login settings, unchanged, into lines that buildDpb can
 * parse.
 */
#include "core/ibx/login.h"

#include "core/settings/connection.h"

namespace ibx {

std::vector<std::string> loginParams() {
    settings::Login login = settings::databaseLogin();
    return {"user_name=" + login.user, "password=" + login.password};
}

}  // namespace ibx
