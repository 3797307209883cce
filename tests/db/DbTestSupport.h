#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/TempDir.h"
#include "db/DbConnection.h"
#include "db/DbException.h"

// Runs the call and checks that it raises a DbException with this code and exact message.
template <typename Call>
::testing::AssertionResult RaisesDb(Call&& call, int code, const std::string& message) {
    try {
        call();
    } catch (const DbException& e) {
        if (e.Code() == code && e.what() == message) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "expected code " << code << " \"" << message << "\", got code " << e.Code()
               << " \"" << e.what() << "\"";
    }
    return ::testing::AssertionFailure()
           << "expected code " << code << " \"" << message << "\", nothing was raised";
}

inline const std::string kNotOpen = "DBLAYER_ERROR[1000]: Database not open";
inline const std::string kNoStatement = "DBLAYER_ERROR[1000]: Null Virtual Machine pointer";
inline const std::string kBadIndex = "DBLAYER_ERROR[1000]: Invalid field index requested";
inline const std::string kBadName = "DBLAYER_ERROR[1000]: Invalid field name requested";

// A connection open on a new database file in a temporary folder.
class DbFileTest : public ::testing::Test {
protected:
    void SetUp() override { db.Open(DbPath().c_str()); }
    std::string DbPath() const { return dir.File("face.db"); }

    TempDir dir;
    DbConnection db;
};
