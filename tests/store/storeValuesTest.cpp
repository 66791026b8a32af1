#include "collectors/userDirectories.h"
#include "store/Store.h"
#include "store/argsText.h"
#include "store/jobAfterRun.h"
#include "store/priceFigure.h"
#include "store/salesNumber.h"
#include "store/storeLocation.h"
#include "store/utcTime.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmora {
namespace {

TEST(SalesNumber, FiguresAndTenThousandsAreNumbersOtherTextsAreNot) {
    const struct {
        const char* text;
        std::optional<std::int64_t> number;
    } cases[] = {
        {"0", 0},
        {"1234", 1234},
        {"1.2万", 12000},
        {"3万", 30000},
        {"", std::nullopt},
        {"暂无", std::nullopt},
        {"12+", std::nullopt},
        {"1.25万", std::nullopt},
        {"万", std::nullopt},
        {"-5", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(salesNumber(c.text), c.number);
    }
}

TEST(PriceFigure, OnePriceWithAtMostTwoDecimalsIsAnAmountOfFen) {
    const struct {
        const char* text;
        std::optional<std::int64_t> fen;
    } cases[] = {
        {"39.90", 3990},
        {"39.9", 3990},
        {"5", 500},
        {"0.05", 5},
        {"0012.30", 1230},
        {"", std::nullopt},
        {"39.00-59.00", std::nullopt},
        {"1.234", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"-3", std::nullopt},
        {"¥39", std::nullopt},
        {"1234567890123", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(priceInFen(c.text), c.fen);
    }
    EXPECT_EQ(fenText(3990), "39.90");
    EXPECT_EQ(fenText(5), "0.05");
    EXPECT_EQ(fenText(-490), "-4.90");
    EXPECT_EQ(fenText(0), "0.00");
}

TEST(UtcText, WritesOneWidthAndReadsItBack) {
    using namespace std::chrono;
    const system_clock::time_point time =
        sys_days(2026y / 3 / 4) + hours(5) + minutes(6) + seconds(7) + milliseconds(8);
    EXPECT_EQ(utcText(time), "2026-03-04T05:06:07.008Z");
    EXPECT_EQ(parseUtcText(utcText(time)), time);
    EXPECT_EQ(parseUtcText("2026-03-04"), sys_days(2026y / 3 / 4));
    for (const char* bad : {"", "2026-3-4", "2026-02-30", "2026-03-04T05:06:07Z", "2026-03-04 05:06:07.008Z",
                            "2026-03-04T25:06:07.008Z", "3000-01-01", "1800-01-01"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parseUtcText(bad), std::nullopt);
    }
}

TEST(ArgsText, EveryArgumentComesBackAsItWent) {
    const std::vector<std::vector<std::string>> cases{
        {},
        {""},
        {"--pages", "2", "连衣裙"},
        {"quote\"back\\slash", "tab\tline\nfeed\r", std::string("\x01", 1)}};
    for (const auto& args : cases) {
        EXPECT_EQ(argsFromText(argsToText(args)), args);
    }
    for (const std::string& bad :
         std::vector<std::string>{"", "[", "[\"a\"", "[\"a\",]", "[1]", "[\"\\x\"]", "{}", "[\"a\\u-001\"]",
                                  "[\"\xff\xfe\"]", std::string("[\"a\0b\"]", 8)}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(argsFromText(bad), std::nullopt);
    }
    EXPECT_EQ(argsFromText(R"(["caf\u00e9"])"), std::vector<std::string>{"café"})
        << "any JSON escape is read";
}

TEST(JobAfterRun, ExitStatusDecidesWhatBecomesOfTheJob) {
    using std::chrono::minutes;
    const struct {
        const char* why;
        int exitStatus;
        int tries;
        std::string_view status;
        int triesAfter;
        minutes wait;
    } cases[] = {
        {"finished", 0, 0, kJobDone, 0, minutes(0)},
        {"finished with gaps", 4, 2, kJobDone, 2, minutes(0)},
        {"first hold waits 15 minutes", 3, 0, kJobHeld, 1, minutes(15)},
        {"second hold doubles", 3, 1, kJobHeld, 2, minutes(30)},
        {"fourth hold", 3, 3, kJobHeld, 4, minutes(120)},
        {"fifth hold gives up", 3, 4, kJobFailed, 5, minutes(0)},
        {"worker stopped: back to the queue", 130, 1, kJobQueued, 1, minutes(0)},
        {"invalid input will not change", 2, 0, kJobFailed, 0, minutes(0)},
        {"ended without a summary", 1, 0, kJobFailed, 0, minutes(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const JobNext next = jobAfterRun(c.exitStatus, c.tries);
        EXPECT_EQ(next.status, c.status);
        EXPECT_EQ(next.tries, c.triesAfter);
        EXPECT_EQ(next.wait, c.wait);
    }
    const JobNext returned = jobReturned(2);
    EXPECT_EQ(returned.status, kJobQueued);
    EXPECT_EQ(returned.tries, 2) << "the worker's fault is not the job's try";
    EXPECT_EQ(returned.wait, minutes(0));
}

TEST(StoreLocation, DefaultStoreFollowsXdgDataHome) {
    const std::string savedXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", "/home/ann", 1);
    const struct {
        const char* xdg;
        const char* path;
    } cases[] = {
        {nullptr, "/home/ann/.local/share/velmora/velmora.sqlite"},
        {"", "/home/ann/.local/share/velmora/velmora.sqlite"},
        {"relative/data", "/home/ann/.local/share/velmora/velmora.sqlite"},
        {"/data", "/data/velmora/velmora.sqlite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "unset");
        c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(defaultStorePath(), c.path);
    }
    savedXdg.empty() ? ::unsetenv("XDG_DATA_HOME") : ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    savedHome.empty() ? ::unsetenv("HOME") : ::setenv("HOME", savedHome.c_str(), 1);
    EXPECT_TRUE(isPostgresLocation("postgresql://u@h/db"));
    EXPECT_TRUE(isPostgresLocation("postgres://u@h/db"));
    EXPECT_FALSE(isPostgresLocation("postgresql.sqlite"));
}

TEST(StoreLocation, NoPasswordIsShown) {
    const struct {
        const char* location;
        const char* shown;
        const char* masked;
        const char* secret;
    } cases[] = {
        {"postgresql://me:s3cret@db.example/velmora", "postgresql://db.example/velmora",
         "postgresql://me:******@db.example/velmora", "s3cret"},
        {"postgresql://me:s3cret@[::1/velmora", "postgresql://[::1/velmora",
         "postgresql://me:******@[::1/velmora", "s3cret"},
        {"postgres://me@db.example:5433/velmora", "postgres://db.example:5433/velmora",
         "postgres://me@db.example:5433/velmora", nullptr},
        {"postgresql://me:p@ss/w0rd@db.example/velmora", "postgresql://db.example/velmora",
         "postgresql://me:*********@db.example/velmora", "p@ss/w0rd"},
        {"postgresql://db.example/velmora?user=me&password=s3cret&sslmode=require",
         "postgresql://db.example/velmora?user=me&password=…&sslmode=require",
         "postgresql://db.example/velmora?user=me&password=******&sslmode=require", "s3cret"},
        {"postgresql://db.example/velmora", "postgresql://db.example/velmora",
         "postgresql://db.example/velmora", nullptr},
        {"me:s3cret@history.sqlite", "me:s3cret@history.sqlite", "me:s3cret@history.sqlite", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(shownLocation(c.location), c.shown);
        EXPECT_EQ(maskedPasswords(c.location), c.masked);
        // libpq quotes the address it could not use.
        const std::string message = "invalid URI: \"" + std::string(c.location) + "\"";
        const std::string cleaned = withoutSecrets(message, c.location);
        EXPECT_EQ(cleaned, "invalid URI: \"" + shownLocation(c.location) + "\"");
        if (c.secret != nullptr) {
            EXPECT_EQ(withoutSecrets(std::string("password ") + c.secret + " refused", c.location),
                      "password … refused");
        }
    }
    for (const char* location :
         {"postgresql://me:s3cret@[::1/velmora", "postgresql://me:s3cret@127.0.0.1:1/velmora",
          "postgresql://127.0.0.1:1/velmora?password=s3cret"}) {
        SCOPED_TRACE(location);
        auto opened = Store::open(location);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().find("s3cret"), std::string::npos) << opened.error();
    }
}

} // namespace
} // namespace velmora
