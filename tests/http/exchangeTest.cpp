#include "LoopbackServer.h"

#include "http/curlHandles.h"
#include "http/exchange.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;

struct TimeLimitCase {
    const char* what;
    std::chrono::milliseconds drip;
    CURLcode code;
    bool completed;
};

TEST(ExchangeTimeLimit, EndsAnAnswerThatKeepsDrippingAsAFailureNotAStop) {
    // The body takes 4 s at one byte every 20 ms: never quiet long enough for the inactivity
    // limits, so only the bound on the whole exchange can end it.
    const std::string body(200, 'b');
    const TimeLimitCase cases[] = {
        {"an answer that keeps dripping", 20ms, CURLE_OPERATION_TIMEDOUT, false},
        {"an answer sent at once", 0ms, CURLE_OK, true},
    };
    ensureCurlGlobal();
    for (const TimeLimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](const ReceivedRequest&) {
            Reply reply = httpReply("200 OK", {}, body);
            reply.drip = c.drip;
            return reply;
        });
        const CurlMultiPtr multi(curl_multi_init());
        const CurlEasyPtr easy(curl_easy_init());
        curl_easy_setopt(easy.get(), CURLOPT_URL, server.url("/").c_str());

        const ExchangeResult result = runExchange(multi.get(), easy.get(), {1s, 1s}, false, 500ms);

        EXPECT_EQ(result.code, c.code);
        EXPECT_FALSE(result.cancelled);
        EXPECT_FALSE(result.stalled);
        EXPECT_EQ(result.completed(), c.completed);
        EXPECT_EQ(result.body.size() == body.size(), c.completed);
    }
}

} // namespace
} // namespace velmora
