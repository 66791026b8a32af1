#pragma once

#include "failureOf.h"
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

    TempDirectory directory;
    TestDatabase database{GetParam(), directory.path()};
    std::unique_ptr<Store> store;
};

} // namespace velmora::test
