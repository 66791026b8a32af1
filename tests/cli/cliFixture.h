#pragma once

#include "cli/runCli.h"
#include "http/CookieStore.h"
#include "market/MarketServer.h"
#include "tempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::test {

/// What a run of the command left behind.
struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

/// The log messages of the error stream, stamps checked and taken off; other lines are left out.
std::vector<std::string> logMessages(const std::string& err);

/// The lines of the error stream that begin with "velmora-cli: ".
std::vector<std::string> notices(const std::string& err);

/// The link cell of an item address: "http:" before an address without a scheme.
std::string linkCell(const std::string& address);

/// A marketplace simulator on loopback, a clean shared cookie store and a directory for each test.
class CliFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        CookieStore::shared().clear();
    }
    void TearDown() override { CookieStore::shared().clear(); }

    /// Runs the command in-process against the simulator, with a short shop attempt pause.
    CliResult run(std::vector<std::string> args, std::ostream* out = nullptr, bool terminal = false,
                  std::shared_ptr<CancelToken> stop = nullptr) {
        args.insert(args.begin(), {"--market-domain", server.domain()});
        return runAsGiven(std::move(args), out, terminal, std::move(stop));
    }

    /// Runs the command with exactly these arguments (--resume takes the domain from its file).
    CliResult runAsGiven(std::vector<std::string> args, std::ostream* out = nullptr, bool terminal = false,
                         std::shared_ptr<CancelToken> stop = nullptr) {
        std::ostringstream captured;
        std::ostringstream err;
        const CliEnvironment env{out ? *out : captured,
                                 err,
                                 terminal,
                                 std::move(stop),
                                 std::chrono::milliseconds(1),
                                 std::chrono::milliseconds(1),
                                 false,
                                 learnedPaceFile,
                                 nullptr,
                                 browserHelper()};
        const int status = runCli(args, env);
        return {status, captured.str(), err.str()};
    }

    /// The table rows, UTF-8, that a keyword run over these listings writes.
    std::vector<std::vector<std::string>> keywordRows(const std::vector<market::Listing>& listings) const {
        std::vector<std::vector<std::string>> rows;
        for (const market::Listing& listing : listings) {
            rows.push_back({std::to_string(rows.size() + 1), linkCell(listing.detailUrl), listing.rawTitle,
                            listing.nick, server.itemSales(listing.nid).soldFigure});
        }
        return rows;
    }

    /// A cookies.txt that carries the simulator's sign-in cookie; its path.
    std::string signInCookiesFile() const {
        const std::string path = file("cookies.txt");
        const market::Cookie cookie = server.signInCookie();
        const std::string domain = server.domain().substr(0, server.domain().find(':'));
        std::ofstream(path) << "# Netscape HTTP Cookie File\n." << domain << "\tTRUE\t/\tFALSE\t0\t"
                            << cookie.name << '\t' << cookie.value << '\n';
        return path;
    }

    /// Makes the sales lookups from the `first`-th on wait for ever, until the run stops; `whenStalled`
    /// is called, on the server's thread, as each of them starts waiting.
    void stallFiguresFrom(int first, std::function<void()> whenStalled) {
        market::FaultRule stall;
        stall.type = market::FaultType::Stall;
        stall.kind = market::RequestKind::ItemDetail;
        stall.firstRequest = first;
        server.addFault(stall);
        server.setRequestObserver(
            [whenStalled = std::move(whenStalled)](const market::RequestRecord& record) {
                if (record.fault == market::FaultType::Stall) {
                    whenStalled();
                }
            });
    }

    /// A shop of plain item pages of 24 items; its address on the simulator.
    std::string plainShop(const std::string& shopId, int itemCount) {
        market::ShopSettings shop = server.shopSettings(shopId);
        shop.itemCount = itemCount;
        shop.pageSize = 24;
        shop.layout = market::ShopLayout::Plain;
        server.setShop(shopId, shop);
        return server.url("shop" + shopId, "/");
    }

    int requestsOfKind(market::RequestKind kind) const {
        int count = 0;
        for (const market::RequestRecord& record : server.requests()) {
            count += record.kind == kind;
        }
        return count;
    }

    /// The window's program, which --browser runs headless; none in a build without the window.
    static std::optional<std::filesystem::path> browserHelper() {
#ifdef VELMORA_PROGRAM
        return std::filesystem::path(VELMORA_PROGRAM);
#else
        return std::nullopt;
#endif
    }

    /// A path in the test's own directory, which goes away with the test.
    std::string file(const std::string& name) const {
        return (directory.path() / name).string();
    }

    market::MarketServer server;
    TempDirectory directory;
    /// Where the runs keep their learned pace; none, as for most tests: each run starts at full pace.
    std::optional<std::filesystem::path> learnedPaceFile;
};

} // namespace velmora::test
