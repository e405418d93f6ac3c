// The cases on a PostgreSQL server: one server for them all, a database of its own for
// each case.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/PostgresServer.h"
#include "support/TempDir.h"

namespace tresk {

class FleetOnPostgres : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<test::PostgresServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!server_->Started()) server_->Start();
    }

    // A database of its own for each case.
    std::string FreshDatabase() {
        static int count = 0;
        const std::string name = "fleet_" + std::to_string(++count);
        server_->Sql("postgres",
                     "CREATE DATABASE " + name + " OWNER " + test::PostgresServer::kUser);
        return server_->Url(name);
    }

    static std::unique_ptr<test::PostgresServer> server_;
    test::TempDir store_;
};

}  // namespace tresk
