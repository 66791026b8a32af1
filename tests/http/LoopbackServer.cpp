/*
 * Runs a throwaway HTTP/1.1 server on the loopback address for tests, either plain or over TLS
 * with a certificate that a checking client refuses, and also provides a port that refuses
 * connections. The constructor binds and listens, then starts an acceptor thread that gives each
 * accepted socket its own worker thread. Each worker wraps its socket in a Channel, sends the
 * greeting, and then loops: read a request, record it, ask the handler for a Reply, send it. The
 * recorded requests, the connection counter and the set of open sockets are shared under one
 * mutex. The destructor sets the stop flag first, then shuts sockets down to wake blocked threads
 * before joining them.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace velmora {

namespace {

// Binding to port 0 lets the kernel choose a free port, and getsockname then reads the chosen
// number back into "port". The descriptor is closed before throwing, so a failed bind leaks
// nothing.
int boundSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Searches a lowercased copy for the header at a line start, so any letter case matches. 17 is the
// length of "\r\ncontent-length:", and strtoul skips the spaces after the colon. A head without
// the header, or with a value that does not parse, gives 0.
std::size_t contentLength(const std::string& head) {
    std::string lowered = head;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t at = lowered.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return 0;
    }
    return std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

// Turns an OpenSSL free function into a unique_ptr deleter, so each object is released on every
// exit path, including the throws below.
template <auto Free> struct FreeWith {
    template <typename T> void operator()(T* object) const { Free(object); }
};

} // namespace

// The server's TLS identity: a key and a self-signed certificate made for the test run, issued
// for another name and expired yesterday, so a client checking certificates refuses it.
struct LoopbackServer::TlsContext {
    TlsContext() {
        const std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY_free>> key(EVP_EC_gen("P-256"));
        const std::unique_ptr<X509, FreeWith<X509_free>> certificate(X509_new());
        if (!key || !certificate) {
            throw std::runtime_error("tls key");
        }
        // The value 2 means X.509 version 3.
        X509_set_version(certificate.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
        // 86400 seconds is one day, so the certificate runs from two days ago until one day ago
        // and its whole validity lies in the past.
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -2 * 86400);
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), -86400);
        X509_set_pubkey(certificate.get(), key.get());
        X509_NAME* name = X509_get_subject_name(certificate.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("elsewhere.test"), -1, -1, 0);
        // Issuer and subject are the same name, which makes the certificate self-signed.
        X509_set_issuer_name(certificate.get(), name);
        context.reset(SSL_CTX_new(TLS_server_method()));
        // Signing comes after every field is set, because the signature covers them. The context
        // keeps its own references to the certificate and key, so the local owners can free theirs
        // when the constructor returns.
        if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0 || !context ||
            SSL_CTX_use_certificate(context.get(), certificate.get()) != 1 ||
            SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1) {
            throw std::runtime_error("tls context");
        }
    }

    std::unique_ptr<SSL_CTX, FreeWith<SSL_CTX_free>> context;
};

// One accepted connection, plain or TLS.
class LoopbackServer::Channel {
public:
    // The TLS handshake runs here and blocks until the client completes it. A failure only marks
    // the channel broken, so serve skips it and closes the socket.
    Channel(int socket, SSL_CTX* tls) : socket_(socket) {
        if (tls != nullptr) {
            ssl_.reset(SSL_new(tls));
            if (!ssl_ || SSL_set_fd(ssl_.get(), socket) != 1 || SSL_accept(ssl_.get()) != 1) {
                ERR_clear_error();
                broken_ = true;
            }
        }
    }

    bool usable() const { return !broken_; }

    // Up to `size` bytes; 0 or less when the peer left or the connection broke.
    long receive(char* buffer, std::size_t size) {
        if (ssl_) {
            const int got = SSL_read(ssl_.get(), buffer, static_cast<int>(size));
            if (got <= 0) {
                // Clearing this thread's OpenSSL error queue after a failed read keeps a stale
                // error from surfacing in a later call on the same thread.
                ERR_clear_error();
            }
            return got;
        }
        return ::recv(socket_, buffer, size, 0);
    }

    // Loops because send and SSL_write may take only part of the bytes. MSG_NOSIGNAL makes a write
    // to a closed peer fail with an error instead of raising SIGPIPE. Returns false at the first
    // failed write.
    bool sendAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const long sent = ssl_ ? SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size()))
                                   : ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                ERR_clear_error();
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Reads one request: the head up to its blank line, then Content-Length bytes of body.
    bool readRequest(std::string& pending, ReceivedRequest& request) {
        // "pending" outlives one call, so bytes read past the end of one request are kept for the
        // next request on the connection. For example, with "POST / HTTP/1.1\r\nContent-Length:
        // 3\r\n\r\nabcGET ..." buffered, the head ends after the blank line, the body is "abc",
        // and "GET ..." stays pending.
        char buffer[16384];
        std::size_t headEnd = std::string::npos;
        while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            const long got = receive(buffer, sizeof(buffer));
            if (got <= 0) {
                return false;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
        }
        request.head = pending.substr(0, headEnd + 4);
        pending.erase(0, headEnd + 4);
        const std::size_t length = contentLength(request.head);
        // A peer that leaves before the body is complete yields false, so a partial request is
        // never recorded.
        while (pending.size() < length) {
            const long got = receive(buffer, sizeof(buffer));
            if (got <= 0) {
                return false;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
        }
        request.body = pending.substr(0, length);
        pending.erase(0, length);
        return true;
    }

    // Keeps the connection silent until the client leaves or the server stops.
    void holdUntilClosed() {
        char buffer[4096];
        // Ends when receive returns 0 or less, which happens when the client closes or when the
        // destructor shuts the socket down.
        while (receive(buffer, sizeof(buffer)) > 0) {
        }
    }

private:
    int socket_;
    std::unique_ptr<SSL, FreeWith<SSL_free>> ssl_;
    bool broken_ = false;
};

// Content-Length is always appended last and computed from the body, so callers never list it. For
// body "hello" the header block ends with "Content-Length: 5\r\n\r\n".
Reply httpReply(std::string_view status, const std::vector<std::string>& headerLines, std::string_view body) {
    Reply reply;
    reply.bytes = "HTTP/1.1 ";
    reply.bytes += status;
    reply.bytes += "\r\n";
    for (const std::string& line : headerLines) {
        reply.bytes += line;
        reply.bytes += "\r\n";
    }
    reply.bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    reply.bytes += body;
    return reply;
}

LoopbackServer::LoopbackServer(Handler handler, ServerOptions options)
    : handler_(std::move(handler)), options_(std::move(options)) {
    // The TLS context is built before any socket exists, so a failure here throws with no
    // descriptor to close.
    if (options_.tls) {
        tls_ = std::make_unique<TlsContext>();
    }
    listener_ = boundSocket(port_);
    if (::listen(listener_, 64) != 0) {
        ::close(listener_);
        throw std::runtime_error("listen");
    }
    // The acceptor starts last, once listener_, port_ and tls_ hold their final values, because
    // the acceptor and its workers read them.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    // The flag is set before the shutdown, so the accept call that then fails sees it and returns
    // instead of retrying.
    stopping_ = true;
    // Shutting a socket down wakes the thread blocked on it.
    ::shutdown(listener_, SHUT_RDWR);
    // Joining the acceptor first means no worker or socket can be added while workers_ is walked
    // below without the lock. The listener is closed only once no thread can still be blocked on
    // it.
    acceptor_.join();
    ::close(listener_);
    {
        std::lock_guard lock(mutex_);
        // Shutting down each open connection wakes its worker from a blocking read. The worker
        // still closes its own descriptor.
        for (const int socket : openSockets_) {
            ::shutdown(socket, SHUT_RDWR);
        }
    }
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

std::string LoopbackServer::url(std::string_view target, std::string_view host) const {
    return (options_.tls ? "https://" : "http://") + std::string(host) + ":" + std::to_string(port_) +
           std::string(target);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int LoopbackServer::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

// The predicate form returns at once if enough requests have already arrived and survives spurious
// wake-ups. On time-out it returns the predicate's last value.
bool LoopbackServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void LoopbackServer::acceptLoop() {
    for (;;) {
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is retried unless the server is stopping, which is how the destructor's
        // shutdown ends this loop.
        if (socket < 0) {
            if (stopping_) {
                return;
            }
            continue;
        }
        const int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        std::lock_guard lock(mutex_);
        // Checking the flag again under the lock covers a connection accepted just as stopping
        // began: it is closed instead of getting a worker.
        if (stopping_) {
            ::close(socket);
            return;
        }
        openSockets_.insert(socket);
        // Connections are numbered from 1 in accept order, and each request the worker records
        // carries that number.
        const int connection = ++connections_;
        workers_.emplace_back([this, socket, connection] { serve(socket, connection); });
    }
}

void LoopbackServer::serve(int socket, int connection) {
    {
        // The channel lives in its own scope, so its SSL object is freed before the descriptor is
        // closed.
        Channel channel(socket, tls_ ? tls_->context.get() : nullptr);
        // An empty greeting sends nothing and counts as success. A failed handshake or greeting
        // ends the connection without reading any request.
        if (channel.usable() && channel.sendAll(options_.greeting)) {
            answer(channel, connection);
        }
    }
    // Removing and closing the socket under the same lock keeps the destructor from shutting down
    // a descriptor number that was already closed and perhaps reused.
    std::lock_guard lock(mutex_);
    openSockets_.erase(socket);
    ::close(socket);
}

bool LoopbackServer::sendReply(Channel& channel, const Reply& reply) const {
    if (reply.drip.count() <= 0) {
        return channel.sendAll(reply.bytes);
    }
    const std::string_view bytes = reply.bytes;
    const std::size_t blankLine = bytes.find("\r\n\r\n");
    // With no blank line in the bytes, headEnd is 0 and every byte is dripped. For example, a
    // 200-byte body at 20 ms per byte takes about 4 s after the head.
    const std::size_t headEnd = blankLine == std::string_view::npos ? 0 : blankLine + 4;
    if (!channel.sendAll(bytes.substr(0, headEnd))) {
        return false;
    }
    for (std::size_t at = headEnd; at < bytes.size(); ++at) {
        std::this_thread::sleep_for(reply.drip);
        // Checking stopping_ between bytes lets the destructor cut a long drip short.
        if (stopping_ || !channel.sendAll(bytes.substr(at, 1))) {
            return false;
        }
    }
    return true;
}

void LoopbackServer::answer(Channel& channel, int connection) {
    std::string pending;
    for (;;) {
        ReceivedRequest request;
        request.connection = connection;
        if (!channel.readRequest(pending, request)) {
            return;
        }
        {
            // The request is recorded and waiters are woken before the handler runs, so a waiting
            // test is released even when the reply stalls or drips.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        arrived_.notify_all();
        const Reply reply = handler_(request);
        // After a Close reply this returns and serve closes the socket. KeepOpen loops to read the
        // next request, starting with any bytes still pending.
        if (!sendReply(channel, reply) || reply.then == Reply::Then::Close) {
            return;
        }
        // Stall reads and answers nothing more but leaves the connection open until the client or
        // the destructor ends it.
        if (reply.then == Reply::Then::Stall) {
            channel.holdUntilClosed();
            return;
        }
    }
}

// The socket is bound but never listened on, so connection attempts to it are refused while the
// object lives.
RefusingPort::RefusingPort() : socket_(boundSocket(port_)) {}

RefusingPort::~RefusingPort() {
    ::close(socket_);
}

} // namespace velmora
