/*
 * A loopback-only HTTP/1.1 server that reads requests, hands each to a handler and sends the reply
 * in the way the reply asks: whole, stalled, dripped, cut short or reset mid-body. start binds the
 * socket, creates an eventfd stop signal and starts an accept thread, which gives each connection
 * its own thread running serve. Every wait polls the stop signal with the socket; once stop writes
 * to it, the signal stays readable because nothing reads it back. Every thread then returns from
 * its next wait, and stop joins them all. Finished connection threads are joined and dropped each
 * time a new connection is accepted.
 */
#include "market/HttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::market {

namespace {

// A buffer past this size with no blank line yet gets 431; the check runs before each read, so up
// to one 64 KiB chunk more may arrive first.
constexpr std::size_t maxHeaderBlock = 64 * 1024;
// A Content-Length above 64 MiB gets 413 before any of the body is read.
constexpr std::size_t maxBody = 64u << 20;
// A connection that sends nothing for a minute while a request is awaited is closed without an
// answer.
constexpr int idleTimeoutMs = 60'000;
// Used by the ResetMidBody delivery between the half body and the reset.
constexpr int resetPauseMs = 50;

enum class Wait { Ready, Stopped, TimedOut };

// Waits for the socket (or, with socket -1, only for the time-out) unless the stop signal comes first.
Wait waitFor(int socket, short events, int stopSignal, int timeoutMs) {
    // The stop signal sits at index 0 so that, when both are ready, Stopped wins over Ready.
    pollfd fds[2] = {{stopSignal, POLLIN, 0}, {socket, events, 0}};
    // With socket -1 only the stop signal is polled, so the call is a sleep that stop can cut
    // short.
    const nfds_t count = socket >= 0 ? 2 : 1;
    for (;;) {
        const int ready = poll(fds, count, timeoutMs);
        // An interrupted poll restarts with the full time-out, so a wait may last longer than
        // timeoutMs.
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll failure counts as a stop; POLLHUP or POLLERR on the socket counts as Ready and
        // surfaces in the following recv or send.
        if (ready < 0 || fds[0].revents != 0)
            return Wait::Stopped;
        return ready == 0 ? Wait::TimedOut : Wait::Ready;
    }
}

// Sleeps for the given time; false when the server stopped meanwhile.
bool pauseFor(int stopSignal, int ms) {
    // Only TimedOut means the whole pause passed; a stop, or a poll failure, ends it early with
    // false.
    return waitFor(-1, 0, stopSignal, ms) == Wait::TimedOut;
}

// Returns false when the peer is gone, send fails or the server stops; a peer that never reads
// keeps it waiting, since the POLLOUT wait has no time limit.
bool sendAll(int socket, std::string_view data, int stopSignal) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would end the process.
        const ssize_t sent = send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            data.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (waitFor(socket, POLLOUT, stopSignal, -1) != Wait::Ready)
                return false;
        } else {
            // Reached for real errors and for a send that returned 0.
            return false;
        }
    }
    return true;
}

// Reads what the socket has into the buffer; false when the peer left, the wait timed out or the server
// stops.
bool receiveMore(int socket, std::string& buffer, int stopSignal) {
    // Returns after the first chunk it appends; callers loop until their condition on the buffer
    // holds.
    for (;;) {
        if (waitFor(socket, POLLIN, stopSignal, idleTimeoutMs) != Wait::Ready)
            return false;
        char chunk[64 * 1024];
        const ssize_t got = recv(socket, chunk, sizeof chunk, 0);
        if (got > 0) {
            buffer.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
        // recv returning 0 means an orderly close by the peer.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
    }
}

// Holds a connection open without answering until the server stops or the client closes it.
void holdUntilGone(int socket, int stopSignal) {
    for (;;) {
        if (waitFor(socket, POLLIN, stopSignal, -1) != Wait::Ready)
            return;
        char chunk[4096];
        const ssize_t got = recv(socket, chunk, sizeof chunk, 0);
        // Whatever the client sends meanwhile is read and dropped so the socket does not stay
        // readable and spin the poll.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return;
    }
}

// Strips spaces and tabs in front, plus a trailing '\r' at the back, around a header value.
std::string trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

// A substring search in the lower-cased value, so the token must be given in lower case:
// "Keep-Alive" matches "keep-alive".
bool containsToken(std::string_view value, std::string_view token) {
    std::string lower(value);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower.find(token) != std::string::npos;
}

// gmtime_r formats the current time in UTC for the Date header.
std::string httpDate() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

enum class ReadResult { Complete, Gone, HeadersTooLarge, BodyTooLarge, Malformed, Unsupported };

ReadResult readRequest(int socket, std::string& buffer, HttpRequest& request, int stopSignal) {
    std::size_t headerEnd;
    // Bytes of a pipelined request left in buffer by the previous call are used before anything
    // new is read.
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > maxHeaderBlock)
            return ReadResult::HeadersTooLarge;
        if (!receiveMore(socket, buffer, stopSignal))
            return ReadResult::Gone;
    }
    const std::string_view block(buffer.data(), headerEnd);
    std::size_t lineEnd = block.find("\r\n");
    const std::string_view requestLine = block.substr(0, lineEnd);
    // Method runs to the first space and version starts after the last, so a target containing
    // spaces still parses; a line with one space or none is Malformed.
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace)
        return ReadResult::Malformed;
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.target = std::string(requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1));
    request.version = std::string(requestLine.substr(lastSpace + 1));
    // Each pass takes the line after the previous one; a block holding only the request line skips
    // the loop.
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = block.find("\r\n", start);
        const std::string_view line =
            block.substr(start, lineEnd == std::string_view::npos ? block.npos : lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return ReadResult::Malformed;
        // The value is trimmed but the name is kept as sent.
        request.headers.emplace_back(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    std::size_t bodyLength = 0;
    const std::string lengthText = request.header("Content-Length");
    // An empty Content-Length counts as absent and gives a body of zero bytes.
    if (!lengthText.empty()) {
        const auto [end, error] =
            std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), bodyLength);
        // from_chars into an unsigned value rejects signs and leading spaces, and anything after
        // the digits makes the request Malformed: "12abc" or "+5" gives 400.
        if (error != std::errc() || end != lengthText.data() + lengthText.size())
            return ReadResult::Malformed;
        if (bodyLength > maxBody)
            return ReadResult::BodyTooLarge;
    }
    const std::string coding = request.header("Transfer-Encoding");
    // Only "identity" (any case) is accepted; chunked bodies get 501.
    if (!coding.empty() && !sameHeaderName(coding, "identity"))
        return ReadResult::Unsupported;
    const std::size_t bodyStart = headerEnd + 4;
    // 100 Continue is sent only while the announced body is not yet all in the buffer, since a
    // client that sent it already is not waiting.
    if (buffer.size() < bodyStart + bodyLength && containsToken(request.header("Expect"), "100-continue"))
        sendAll(socket, "HTTP/1.1 100 Continue\r\n\r\n", stopSignal);
    while (buffer.size() < bodyStart + bodyLength)
        if (!receiveMore(socket, buffer, stopSignal))
            return ReadResult::Gone;
    request.body = buffer.substr(bodyStart, bodyLength);
    // Only this request's bytes are removed, so a following pipelined request stays at the front
    // of buffer.
    buffer.erase(0, bodyStart + bodyLength);
    return ReadResult::Complete;
}

bool wantsKeepAlive(const HttpRequest& request) {
    const std::string connection = request.header("Connection");
    // HTTP/1.0 closes unless keep-alive is asked for; any other version string is treated as 1.1,
    // which keeps the connection unless close is asked for.
    if (request.version == "HTTP/1.0")
        return containsToken(connection, "keep-alive");
    return !containsToken(connection, "close");
}

std::string responseHead(const HttpResponse& response, bool keepAlive) {
    // The handler's headers go between Date and Content-Length.
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) +
                       "\r\nServer: Tengine\r\nDate: " + httpDate() + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // Taken from the full body even for HEAD, whose body serve then leaves out, so HEAD reports
    // the length a GET would get.
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
}

// Always sent with Connection: close, and serve returns right after it.
void sendError(int socket, int status, int stopSignal) {
    HttpResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", "text/html");
    response.body =
        "<html><body><h1>" + std::to_string(status) + " " + reasonPhrase(status) + "</h1></body></html>";
    sendAll(socket, responseHead(response, false) + response.body, stopSignal);
}

// A reset instead of an orderly close: the client sees its read fail mid-body.
void resetConnection(int socket) {
    // A zero linger time makes the later close send a reset instead of an orderly close; the close
    // itself happens after serve returns.
    linger option{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &option, sizeof option);
}

} // namespace

// Only ASCII letters are folded; names of different lengths never match.
bool sameHeaderName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Returns the first header of that name, so a repeated header's later values are never seen here.
std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameHeaderName(key, name))
            return value;
    return {};
}

// Statuses outside this switch are sent with the phrase "Unknown".
const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    default:
        return "Unknown";
    }
}

HttpServer::HttpServer(HttpHandler handler) : handler_(std::move(handler)) {}

// Joins every thread before the object goes, since the threads use this.
HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::start(std::uint16_t port) {
    // Calling start again while running changes nothing and keeps the first port.
    if (listenSocket_ >= 0)
        return true;
    // The listening socket is non-blocking so accept4 after a ready poll returns EAGAIN, rather
    // than blocking, if the pending connection vanished.
    listenSocket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenSocket_ < 0)
        return false;
    const int on = 1;
    setsockopt(listenSocket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Only the loopback address is bound, so other machines cannot connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname reads back the port the kernel chose, which is how port 0 yields a free port in
    // port_.
    if (bind(listenSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenSocket_, 128) != 0 ||
        getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Listening socket closed and reset to -1 so a later start can try again.
        close(listenSocket_);
        listenSocket_ = -1;
        return false;
    }
    stopSignal_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopSignal_ < 0) {
        close(listenSocket_);
        listenSocket_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    // Started last, when the listening socket and the stop signal both exist.
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void HttpServer::stop() {
    if (listenSocket_ < 0)
        return;
    const std::uint64_t one = 1;
    // Once written, the eventfd stays readable, so every present and future wait in every thread
    // returns Stopped.
    if (write(stopSignal_, &one, sizeof one) != sizeof one)
        return; // an eventfd write of 8 bytes cannot fail short of a broken descriptor
    // The accept thread is joined first so no connection is added while the list is joined below.
    acceptThread_.join();
    {
        std::lock_guard lock(connectionsMutex_);
        // Joining under the lock cannot deadlock: connection threads never take it, and
        // reapFinished runs only on the accept thread, already joined.
        for (auto& connection : connections_)
            connection->thread.join();
        connections_.clear();
    }
    close(listenSocket_);
    close(stopSignal_);
    // Resetting the members makes a second stop, as from the destructor, return at once, and lets
    // start run again.
    listenSocket_ = -1;
    stopSignal_ = -1;
    port_ = 0;
}

void HttpServer::reapFinished() {
    std::lock_guard lock(connectionsMutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void HttpServer::acceptLoop() {
    for (;;) {
        if (waitFor(listenSocket_, POLLIN, stopSignal_, -1) != Wait::Ready)
            return;
        // The client socket is non-blocking, which sendAll and receiveMore rely on when they wait
        // with poll.
        const int client = accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            // Out of descriptors or the like: let it pass rather than spin on a listening socket that stays
            // ready.
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED && !pauseFor(stopSignal_, 10))
                return;
            continue;
        }
        const int on = 1;
        // Disabling Nagle's algorithm lets small writes, such as the single bytes of a Drip, leave
        // at once.
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        reapFinished();
        auto connection = std::make_unique<Connection>();
        // The raw pointer stays valid while the thread runs, because connections_ owns the
        // Connection until the thread is joined.
        Connection* raw = connection.get();
        // Ids start at 1 and grow by one per accepted connection; the handler gets the id with
        // each request.
        const int id = ++nextConnectionId_;
        // The lock lasts to the end of the iteration, covering both the thread's assignment and
        // the push into the list.
        std::lock_guard lock(connectionsMutex_);
        raw->thread = std::thread([this, raw, client, id] {
            serve(client, id);
            close(client);
            raw->finished = true;
        });
        connections_.push_back(std::move(connection));
    }
}

void HttpServer::serve(int socket, int id) {
    // Kept across requests so bytes of a pipelined request survive between readRequest calls.
    std::string buffer;
    for (;;) {
        HttpRequest request;
        switch (readRequest(socket, buffer, request, stopSignal_)) {
        case ReadResult::Complete:
            break;
        case ReadResult::Gone:
            return;
        case ReadResult::HeadersTooLarge:
            sendError(socket, 431, stopSignal_);
            return;
        case ReadResult::BodyTooLarge:
            sendError(socket, 413, stopSignal_);
            return;
        case ReadResult::Malformed:
            sendError(socket, 400, stopSignal_);
            return;
        case ReadResult::Unsupported:
            sendError(socket, 501, stopSignal_);
            return;
        }
        // The handler runs on this connection's thread, so handler calls from different
        // connections can run at once.
        const HttpReply reply = handler_(request, id);
        // A stop during the delay closes the connection without sending anything.
        if (reply.delayMs > 0 && !pauseFor(stopSignal_, reply.delayMs))
            return;
        const bool keepAlive = wantsKeepAlive(request);
        const std::string head = responseHead(reply.response, keepAlive);
        // HEAD gets the same head, Content-Length included, but no body bytes.
        const std::string_view body = request.method == "HEAD" ? std::string_view() : reply.response.body;
        switch (reply.delivery) {
        case Delivery::Whole:
            // Head and body go in one buffer, so a small answer usually leaves in one send.
            if (!sendAll(socket, head + std::string(body), stopSignal_))
                return;
            break;
        case Delivery::Stall:
            holdUntilGone(socket, stopSignal_);
            return;
        case Delivery::Drip:
            if (!sendAll(socket, head, stopSignal_))
                return;
            // The pause comes between bytes, not before the first: an 11-byte body takes 10
            // intervals, and a stop in any of them closes the connection.
            for (std::size_t i = 0; i < body.size(); ++i)
                if ((i > 0 && !pauseFor(stopSignal_, reply.dripIntervalMs)) ||
                    !sendAll(socket, body.substr(i, 1), stopSignal_))
                    return;
            break;
        case Delivery::CutShort:
            // Content-Length promised the whole body; the close comes before it.
            sendAll(socket, head + std::string(body.substr(0, reply.cutAt)), stopSignal_);
            return;
        case Delivery::ResetMidBody:
            // A short pause before the reset lets the client read the part that was sent.
            if (sendAll(socket, head + std::string(body.substr(0, body.size() / 2)), stopSignal_) &&
                pauseFor(stopSignal_, resetPauseMs))
                resetConnection(socket);
            return;
        }
        // A close-wanting request ends the loop after its answer; otherwise the next request is
        // read on the same socket.
        if (!keepAlive)
            return;
    }
}

} // namespace velmora::market
