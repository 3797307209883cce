/*
 * Builds the operator's message from the database path and DbException's text.
 */
#include "ui/DatabaseError.h"

#include "db/DbException.h"

std::string DatabaseErrorText(const std::string& dbPath, const DbException& error) {
    return "The database " + dbPath + " could not be used:\n" + error.what();
}
