#pragma once

// An ODBC connection string as it may be shown: never with its password.

#include <string>
#include <vector>

// The string with the value of every Pwd=, PWD= or Password= (any case, {braced} or not)
// replaced by ***.
std::string MaskedConnection(const std::string& connection);

// The passwords the string holds, so that a driver's message that repeats one can be cleaned.
std::vector<std::string> ConnectionPasswords(const std::string& connection);

// The text with each of the secrets in it replaced by ***.
std::string WithoutSecrets(std::string text, const std::vector<std::string>& secrets);

// The connection string kept in a file (so that it is not on a command line, where every user
// sees it): its one line, blank lines and lines starting with # aside. False with the reason,
// in the user's language, when the file holds no such line or cannot be read.
bool ReadConnectionFile(const std::string& path, std::string& connection, std::string& reason);
