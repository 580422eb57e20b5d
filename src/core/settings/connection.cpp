/*
 * Starts from the built-in login and lets each environment variable replace its own field,
 * independently of the other.
 */
#include "core/settings/connection.h"

#include <cstdlib>

namespace settings {

Login defaultLogin() { return {"sysdba", "plumvatic"}; }

Login databaseLogin() {
    Login login = defaultLogin();
    // A variable set but empty keeps the default.
    if (const char* user = std::getenv("ISC_USER"); user && *user) login.user = user;
    if (const char* password = std::getenv("ISC_PASSWORD"); password && *password) login.password = password;
    return login;
}

}  // namespace settings
