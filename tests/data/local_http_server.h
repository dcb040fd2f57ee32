/*
 * Runs an accept loop on a thread of its own, started by the constructor and joined by the
 * destructor. A connection is read up to the blank line that ends the request's headers, the path
 * is cut from the request line and looked up in the routes, and the raw response goes back before
 * the connection is closed. The serving thread and the test share the stop flag, which is atomic,
 * and the last request, which a mutex guards. Waiting is done in short polls, so a silent client
 * cannot hold up the destructor.
 */
#pragma once
// A tiny HTTP server on 127.0.0.1 for the update check's tests: each path answers with a fixed
// raw response, or never answers at all. Connections are served one at a time.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace tallyport::fixture {

// The few socket calls under the names each system gives them.
#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket NO_SOCKET = INVALID_SOCKET;
inline void close_socket(Socket s) { ::closesocket(s); }
inline int poll_sockets(WSAPOLLFD* p, ULONG n, int ms) { return ::WSAPoll(p, n, ms); }
using PollEntry = WSAPOLLFD;
inline constexpr int SEND_FLAGS = 0;
#else
using Socket = int;
inline constexpr Socket NO_SOCKET = -1;
inline void close_socket(Socket s) { ::close(s); }
inline int poll_sockets(pollfd* p, nfds_t n, int ms) { return ::poll(p, n, ms); }
using PollEntry = pollfd;
// Sending to a client that has already closed would otherwise raise SIGPIPE and end the whole test
// program; with this flag send() returns an error instead.
inline constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#endif

class LocalHttpServer {
public:
    static constexpr const char* NO_ANSWER = "";

    explicit LocalHttpServer(std::map<std::string, std::string> routes) : routes_(std::move(routes)) {
#ifdef _WIN32
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // getsockname() below reads back the port chosen, which url() needs.
        address.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0)
            throw std::runtime_error("the test server cannot listen on the loopback address");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, once the socket listens and the port is known. The members declared after
        // thread_ are already constructed when this body runs.
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalHttpServer() {
        // The flag must be set before the join, or serve() would never return. The listener is
        // closed after it, so the thread never polls a closed socket.
        stop_ = true;
        thread_.join();
        close_socket(listener_);
#ifdef _WIN32
        ::WSACleanup();
#endif
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::string last_request() {
        std::lock_guard lock(mutex_);
        return last_request_;
    }

    // A complete answer with the given status and body.
    static std::string answer(const std::string& body, const std::string& status = "200 OK",
                              const std::string& extra_headers = "") {
        // Content-Length counts the body's bytes. Each header in extra_headers must end with its
        // own \r\n, because the blank line that ends the headers follows directly.
        return "HTTP/1.1 " + status +
               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
    }

private:
    std::map<std::string, std::string> routes_;
    Socket listener_ = NO_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::string last_request_;

    // Waits for the socket to become readable; false when stopping.
    bool wait_readable(Socket fd) {
        while (!stop_) {
            // A poll that times out after 50 ms goes round again, which is how a change of stop_
            // gets noticed.
            PollEntry p{fd, POLLIN, 0};
            if (poll_sockets(&p, 1, 50) > 0) return true;
        }
        return false;
    }

    void serve() {
        while (wait_readable(listener_)) {
            const Socket client = ::accept(listener_, nullptr, nullptr);
            if (client == NO_SOCKET) continue;
            handle(client);
            close_socket(client);
        }
    }

    void handle(Socket client) {
        std::string request;
        char buffer[4096];
        // The blank line may arrive split over two reads, so the whole text gathered so far is
        // searched each time.
        while (request.find("\r\n\r\n") == std::string::npos && wait_readable(client)) {
            const auto n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, size_t(n));
        }
        {
            std::lock_guard lock(mutex_);
            last_request_ = request;
        }
        // For "GET /a HTTP/1.1" start is 4 and the next space is at 6, so the path is "/a". A
        // query string stays part of the path and must be in the route's key.
        const size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        const auto route = routes_.find(path);
        const std::string response =
            route == routes_.end() ? answer("not found", "404 Not Found") : route->second;
        if (response.empty()) {
            // Never answer: hold the connection until the client gives up.
            while (wait_readable(client) && ::recv(client, buffer, sizeof buffer, 0) > 0) {
            }
            return;
        }
        // send() may take only part of the data, so the rest is sent from where it stopped.
        for (size_t sent = 0; sent < response.size();) {
            const auto n = ::send(client, response.data() + sent, int(response.size() - sent), SEND_FLAGS);
            if (n <= 0) return;
            sent += size_t(n);
        }
    }
};

}  // namespace tallyport::fixture
