#pragma once

#include <string>

class DbException;

// The operator's message for a database failure met by a dialog command: which file, and the
// layer's own "NAME[CODE]: TEXT".
std::string DatabaseErrorText(const std::string& dbPath, const DbException& error);
