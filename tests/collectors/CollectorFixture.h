#pragma once

#include "RecordingSink.h"
#include "collectors/Endpoints.h"
#include "collectors/RunContext.h"
#include "collectors/RunSettings.h"
#include "http/CancelToken.h"
#include "market/MarketServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {

/// A simulator on loopback, the settings of a run, a recording view and the run's token.
class CollectorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        endpoints = Endpoints::simulator(server.domain());
    }

    /// Runs a collector on this thread as a worker would, with short pauses between attempts and
    /// before retries; `end` receives how it ended.
    template <typename Collector> auto run(Collector collector) {
        CancelScope scope(token);
        end = {};
        return collector(RunContext{view, settings, endpoints, std::chrono::milliseconds(1),
                                    std::chrono::milliseconds(1), &end});
    }

    /// The requests of one kind that reached the simulator, in order.
    std::vector<market::RequestRecord> requestsOf(market::RequestKind kind) const {
        std::vector<market::RequestRecord> found;
        for (auto& request : server.requests()) {
            if (request.kind == kind) {
                found.push_back(request);
            }
        }
        return found;
    }

    market::MarketServer server;
    Endpoints endpoints;
    RunSettings settings;
    RecordingSink view;
    RunEnd end;
    std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>();
};

/// The link cell of an item address: "http:" before an address without a scheme.
inline std::string linkCell(const std::string& address) {
    return address.starts_with("http") ? address : "http:" + address;
}

} // namespace velmora::test
