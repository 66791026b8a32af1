// velmora-market: the marketplace simulator as a program, for demos and benchmarks.

#include "market/MarketServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using velmora::market::FaultRule;
using velmora::market::MarketServer;
using velmora::market::RequestRecord;

namespace {

// Printed to stderr for --help, which exits 0, and for any unknown option or option missing its
// value, which exits 2.
void printUsage() {
    // Also the source of the manual page (help2man): one usage line, and every description starting in
    // one column, its continuation lines too.
    std::cerr << "Usage: velmora-market [OPTION]...\n"
                 "\n"
                 "Options:\n"
                 "  --port N               port on 127.0.0.1 (default 8123; 0 picks a free one)\n"
                 "  --domain D             market domain, name with or without port (default\n"
                 "                         market.localhost)\n"
                 "  --challenge-after N    after N requests of the collectors, a slider check for every\n"
                 "                         request without an x5sec cookie\n"
                 "  --rate N/S             a request of the collectors beyond N within any S seconds meets\n"
                 "                         a slider that only its own x5sec clears; the count starts\n"
                 "                         afresh after it\n"
                 "  --token-file FILE      keep in FILE the x5sec value that clears the latest slider\n"
                 "  --no-page-cap          show every result page of a search, not at most 100\n"
                 "  --session-minutes N    the sign-in cookie lapses N minutes after signing in\n"
                 "  --fault RULE           a fault to stage, repeatable: FAULT, then any of ,kind=KIND\n"
                 "                         ,host=PREFIX ,path=PREFIX ,first=N ,count=N|always ,delay=MS\n"
                 "                         ,drip=MS ,bytes=N (see the simulator's README)\n"
                 "  --sales-week N         the item details' sales figures N weeks on (default 0)\n"
                 "  --modern               serve the keyword search as today's marketplace does: a\n"
                 "                         script page behind the sign-in, its listings from a signed\n"
                 "                         JSONP data API, rendered as cards with hashed class names\n"
                 "  --layout-hash H        the build hash of the modern cards' class names\n"
                 "  --layout-drift         a redesign of the modern cards: every class prefix renamed\n"
                 "  --card-batch-gap MS    the pause between the modern page's two batches of cards\n"
                 "                         (default 40)\n";
}

// std::getline drops a trailing empty field but keeps inner ones. For example, "a,,b," gives "a",
// "", "b", and an empty text gives no parts at all.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        parts.push_back(part);
    return parts;
}

// The first part must name a fault known to faultFromName. Every later part must be key=value with
// a known key, or the whole rule is rejected. Numbers go through atoi, so non-numeric text becomes
// 0 instead of an error. Only the first '=' splits a part, and a repeated key overrides the
// earlier one. bytes sets hugeBytes and headerBytes together.
bool parseFault(const std::string& text, FaultRule& rule) {
    const std::vector<std::string> parts = split(text, ',');
    if (parts.empty())
        return false;
    const auto type = velmora::market::faultFromName(parts[0]);
    if (!type)
        return false;
    rule.type = *type;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::size_t equals = parts[i].find('=');
        if (equals == std::string::npos)
            return false;
        const std::string key = parts[i].substr(0, equals);
        const std::string value = parts[i].substr(equals + 1);
        if (key == "kind") {
            rule.kind = velmora::market::kindFromName(value);
            if (!rule.kind)
                return false;
        } else if (key == "host") {
            rule.host = value;
        } else if (key == "path") {
            rule.pathPrefix = value;
        } else if (key == "first") {
            rule.firstRequest = std::atoi(value.c_str());
        } else if (key == "count") {
            rule.count = value == "always" ? FaultRule::always : std::atoi(value.c_str());
        } else if (key == "delay") {
            rule.delayMs = std::atoi(value.c_str());
        } else if (key == "drip") {
            rule.dripIntervalMs = std::atoi(value.c_str());
        } else if (key == "bytes") {
            rule.hugeBytes = rule.headerBytes = std::strtoull(value.c_str(), nullptr, 10);
        } else {
            return false;
        }
    }
    return true;
}

// "N/S": N requests within S seconds (decimal), both above 0.
bool parseRate(const std::string& text, int& requests, std::chrono::milliseconds& window) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        return false;
    char* end = nullptr;
    const long count = std::strtol(text.c_str(), &end, 10);
    // The count must end exactly at the slash, so "5x/2" fails. It must also be between 1 and
    // 1000000.
    if (end != text.c_str() + slash || count <= 0 || count > 1000000)
        return false;
    const std::string seconds = text.substr(slash + 1);
    const double value = std::strtod(seconds.c_str(), &end);
    // The seconds must be read to the end and lie above 0 and at most 86400. !(value > 0) also
    // rejects NaN.
    if (seconds.empty() || end != seconds.c_str() + seconds.size() || !(value > 0) || value > 86400)
        return false;
    requests = static_cast<int>(count);
    window = std::chrono::milliseconds(static_cast<long long>(value * 1000));
    // For example, "30/60" gives 30 requests in 60000 ms. "5/0.0001" truncates to 0 ms and is
    // rejected by this final check.
    return window.count() > 0;
}

// Replaces the file whole, so that a reader never sees half a value.
void writeWhole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes it
    // before the rename. The rename then replaces path in one step, so a reader sees either the
    // old value or the new one.
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
    std::rename(temporary.c_str(), path.c_str());
}

// Gives local time as HH:MM:SS.mmm. localtime_r fills the caller's struct instead of a shared
// buffer, so observer calls from several threads do not overwrite each other.
std::string clockText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millis));
    return text;
}

} // namespace

// Reads the options, applies them to a MarketServer, serves until SIGINT or SIGTERM, then stops
// the server.
int main(int argc, char** argv) {
    int port = 8123;
    std::string domain = "market.localhost";
    std::vector<FaultRule> faults;
    int challengeAfter = 0;
    bool pageCap = true;
    int salesWeek = 0;
    int sessionMinutes = 0;
    int rateRequests = 0;
    std::chrono::milliseconds rateWindow{0};
    std::string tokenFile;
    velmora::market::ModernSettings modern;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option that needs a value but comes last fails this test and falls through to the
        // usage branch.
        const bool hasValue = i + 1 < argc;
        if (argument == "--port" && hasValue) {
            // atoi turns non-numeric text into 0, which asks for a free port. The range is checked
            // only after every option has been read.
            port = std::atoi(argv[++i]);
        } else if (argument == "--domain" && hasValue) {
            domain = argv[++i];
        } else if (argument == "--no-page-cap") {
            pageCap = false;
        } else if (argument == "--challenge-after" && hasValue) {
            challengeAfter = std::atoi(argv[++i]);
        } else if (argument == "--sales-week" && hasValue) {
            salesWeek = std::atoi(argv[++i]);
        } else if (argument == "--session-minutes" && hasValue) {
            sessionMinutes = std::atoi(argv[++i]);
        } else if (argument == "--rate" && hasValue) {
            if (!parseRate(argv[++i], rateRequests, rateWindow)) {
                std::cerr << "velmora-market: bad rate (N/S): " << argv[i] << "\n";
                return 2;
            }
        } else if (argument == "--modern") {
            modern.on = true;
        } else if (argument == "--layout-hash" && hasValue) {
            modern.layoutHash = argv[++i];
        } else if (argument == "--layout-drift") {
            modern.layoutDrift = true;
        } else if (argument == "--card-batch-gap" && hasValue) {
            // A non-numeric gap becomes 0 through atoi, and only negative values are rejected.
            modern.cardBatchGapMs = std::atoi(argv[++i]);
            if (modern.cardBatchGapMs < 0) {
                std::cerr << "velmora-market: bad card batch gap (MS): " << argv[i] << "\n";
                return 2;
            }
        } else if (argument == "--token-file" && hasValue) {
            tokenFile = argv[++i];
        } else if (argument == "--fault" && hasValue) {
            FaultRule rule;
            if (!parseFault(argv[++i], rule)) {
                std::cerr << "velmora-market: bad fault: " << argv[i] << "\n";
                return 2;
            }
            faults.push_back(rule);
        } else {
            printUsage();
            return argument == "--help" ? 0 : 2;
        }
    }
    // This check keeps the later cast to std::uint16_t from wrapping. For example, 70000 would
    // otherwise become 4464.
    if (port < 0 || port > 65535) {
        printUsage();
        return 2;
    }

    // Block the stop signals before any thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Every setting is applied before start, so the first request already sees the faults, rate,
    // challenge threshold and modern mode.
    MarketServer server(domain);
    for (const FaultRule& rule : faults)
        server.addFault(rule);
    server.setChallengeAfter(challengeAfter);
    server.setPageCap(pageCap);
    server.setSalesWeek(salesWeek);
    server.setSessionMinutes(sessionMinutes);
    server.setRate(rateRequests, rateWindow);
    server.setModern(modern);
    std::mutex outputMutex;
    // The observer captures the mutex, the server and the token path by reference. The same mutex
    // also serializes the startup and stop messages, so log lines never interleave.
    server.setRequestObserver([&outputMutex, &server, &tokenFile](const RequestRecord& record) {
        // Before the held-up client has its answer, so that whoever reads the file finds this slider.
        if (record.fault == velmora::market::FaultType::SliderCheck && !tokenFile.empty())
            writeWhole(tokenFile, server.latestSliderClearance() + "\n");
        // Builds the log line: the time, the request number, the connection, method, host, target,
        // status, body size and kind, with the fault name added when a fault was staged.
        std::string line = clockText() + " #" + std::to_string(record.number) + " c" +
                           std::to_string(record.connection) + " " + record.method + " " + record.host + " " +
                           record.target + " -> " + std::to_string(record.status) + " " +
                           std::to_string(record.bodyBytes) + "B " + velmora::market::kindName(record.kind);
        if (record.fault)
            line += std::string(" fault=") + velmora::market::faultName(*record.fault);
        // Only the print is locked; the line is built outside the lock.
        std::lock_guard lock(outputMutex);
        std::cout << line << std::endl;
    });
    // A failed start, for example a port already in use, exits with status 1 before anything else
    // is printed.
    if (!server.start(static_cast<std::uint16_t>(port))) {
        std::cerr << "velmora-market: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    {
        std::lock_guard lock(outputMutex);
        // server.port() reports the port actually bound, which differs from the option when --port
        // 0 asked for a free one.
        std::cout << "velmora-market on 127.0.0.1:" << server.port() << ", domain " << server.domain() << " ("
                  << server.url("www", "/") << ")" << std::endl;
    }
    int received = 0;
    // The main thread sleeps here until SIGINT or SIGTERM arrives. The server is stopped before
    // the final message is printed.
    sigwait(&stopSignals, &received);
    server.stop();
    std::lock_guard lock(outputMutex);
    std::cout << "velmora-market stopped" << std::endl;
    return 0;
}
