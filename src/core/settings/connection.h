#pragma once
// Database login settings.  Defaults are the product's standard login;
// ISC_USER and ISC_PASSWORD override them, as for every Firebird tool.
// The password is never written to a log or shown.

#include <string>

namespace settings {

struct Login {
    std::string user;
    std::string password;
};

// The login in force: environment overrides, else the defaults.
Login databaseLogin();

// The defaults themselves ("sysdba" and the product's standard password).
Login defaultLogin();

}  // namespace settings
