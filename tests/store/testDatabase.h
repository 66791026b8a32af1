#pragma once

#include "store/SqlConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace velmora::test {

/// The back ends every store test runs on.
enum class Backend { Sqlite, Postgres };

inline std::string backendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

/// The address of the tests' PostgreSQL server (tests/postgres-fixture), "" when the tests run outside
/// CTest, which starts it.
inline std::string postgresServer() {
    const char* file = std::getenv("VELMORA_TEST_POSTGRES");
    if (!file) {
        return "";
    }
    std::string url;
    std::getline(std::ifstream(file), url);
    EXPECT_FALSE(url.empty()) << "no server address in " << file;
    return url;
}

/// An empty store for one test: a file in `directory`, or a database of its own on the tests'
/// PostgreSQL server, dropped afterwards.
class TestDatabase {
public:
    TestDatabase(Backend backend, const std::filesystem::path& directory) {
        if (backend == Backend::Sqlite) {
            location_ = (directory / "store.sqlite").string();
            return;
        }
        server_ = postgresServer();
        if (server_.empty()) {
            return;
        }
        static std::atomic<int> counter{0};
        name_ = "velmora_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        EXPECT_FALSE(admin("DROP DATABASE IF EXISTS " + name_ + "; CREATE DATABASE " + name_));
        location_ = server_.substr(0, server_.rfind('/') + 1) + name_;
    }
    ~TestDatabase() {
        if (!name_.empty()) {
            admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        }
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    /// The --db value; "" when PostgreSQL is not at hand (the test skips then).
    const std::string& location() const { return location_; }

private:
    std::optional<std::string> admin(const std::string& sql) const {
        auto connection = openPostgres(server_);
        if (!connection) {
            return connection.error();
        }
        auto& open = **connection;
        for (std::size_t start = 0; start < sql.size();) {
            const std::size_t end = std::min(sql.find("; ", start), sql.size());
            if (auto done = open.execute(sql.substr(start, end - start)); !done) {
                return done.error();
            }
            start = end + 2;
        }
        return std::nullopt;
    }

    std::string server_;
    std::string name_;
    std::string location_;
};

/// Skips the test when its database could not be had outside CTest.
#define VELMORA_NEED_DATABASE(database)                                                                      \
    if ((database).location().empty()) {                                                                     \
        GTEST_SKIP() << "run through ctest, which starts PostgreSQL";                                        \
    }

} // namespace velmora::test
