#pragma once

#include "collectors/Endpoints.h"
#include "http/FetchReport.h"
#include "text/Text.h"

#include <string>
#include <string_view>

namespace velmora {

/// The requests of the collectors, each with the envelope that a complete answer of it shows.
enum class Endpoint {
    SearchPage,      ///< the keyword search, first look and result pages
    ItemDetail,      ///< the mobile item detail
    ShopAddressPage, ///< the shop address the user typed
    ShopSearchPage,  ///< the shop's search page
    ShopItemPage,    ///< one page of the shop's asynchronous item search
};

/// What an answer was.
enum class AnswerKind {
    Complete,       ///< whole, 2xx, with its endpoint's envelope
    PassingFailure, ///< no answer, a cut one, a server error or a page without its envelope
    SignInWall,     ///< the marketplace wants a signed-in client
    SliderCheck,    ///< the marketplace wants a person to drag its slider
    Refusal,        ///< the marketplace refuses the client for a while
};

/// The judgement of one answer.
struct Verdict {
    AnswerKind kind = AnswerKind::Complete;
    Text reason;       ///< a passing failure's cause, for the log ("连接中断"), code page 936
    Text clearAddress; ///< a hold-up's address, where a person clears it

    /// True for a sign-in wall, a slider check or a refusal.
    bool heldUp() const;
};

/// How a log names an answer whose HTTP status is no success ("服务器错误", "请求过多"), UTF-8.
std::string statusReason(int status);

/// Judges one answer to a request of `endpoint` sent to `requestAddress`.
Verdict classifyAnswer(Endpoint endpoint, const FetchReport& report, std::string_view requestAddress,
                       const Endpoints& endpoints);

} // namespace velmora
