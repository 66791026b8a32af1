#pragma once

#include "cliFixture.h"
#include "failureOf.h"
#include "store/Store.h"
#include "testDatabase.h"

namespace velmora::test {

/// A simulator, and a store of each back end, for the commands that record and read runs.
class StoreCommandFixture : public CliFixture, public testing::WithParamInterface<Backend> {
protected:
    void SetUp() override {
        CliFixture::SetUp();
        VELMORA_NEED_DATABASE(database);
    }

    /// Runs velmora-cli with exactly these arguments (no simulator option added).
    CliResult command(const std::vector<std::string>& args, bool outIsTerminal = false) {
        std::ostringstream out;
        std::ostringstream err;
        const CliEnvironment env{
            out,          err, false, nullptr, std::chrono::milliseconds(1), std::chrono::milliseconds(1),
            outIsTerminal};
        const int status = runCli(args, env);
        return {status, out.str(), err.str()};
    }

    /// The store the commands write, opened anew.
    std::unique_ptr<Store> openStore() const {
        auto opened = Store::open(database.location());
        if (!opened) {
            ADD_FAILURE() << opened.error();
            return nullptr;
        }
        return std::move(*opened);
    }

    template <typename T> static T valueOf(Expected<T> result) {
        if (!result) {
            ADD_FAILURE() << result.error();
            return T();
        }
        return std::move(*result);
    }

    TestDatabase database{GetParam(), directory.path()};
};

} // namespace velmora::test
