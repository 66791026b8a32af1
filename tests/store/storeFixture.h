#pragma once

#include "store/Store.h"
#include "tempDirectory.h"
#include "testDatabase.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {

/// A fresh store of each back end for each test.
class StoreContract : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        VELMORA_NEED_DATABASE(database);
        store = openStore();
        ASSERT_TRUE(store);
    }

    /// Another connection to the same database, as another thread or process would open it.
    std::unique_ptr<Store> openStore() const {
        auto opened = Store::open(database.location());
        if (auto* error = std::get_if<std::string>(&opened)) {
            ADD_FAILURE() << *error;
            return nullptr;
        }
        return std::move(std::get<std::unique_ptr<Store>>(opened));
    }

    template <typename T> static T valueOf(std::variant<T, std::string> result) {
        if (auto* error = std::get_if<std::string>(&result)) {
            ADD_FAILURE() << *error;
            return T();
        }
        return std::move(std::get<T>(result));
    }

    TempDirectory directory;
    TestDatabase database{GetParam(), directory.path()};
    std::unique_ptr<Store> store;
};

} // namespace velmora::test
