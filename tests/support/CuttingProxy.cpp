/*
 * Accepts clients on a loopback port and gives each a relay thread, which opens its own connection
 * to the server socket and copies bytes both ways until an end closes, a call fails or the proxy
 * stops. cutAnswerTo arms one statement under the mutex; the first relay that sees it disarms it
 * and cuts its own connection, before or after the server gets the statement.
 */
#include "CuttingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

CuttingProxy::CuttingProxy(QString unixSocket) : unixSocket_(std::move(unixSocket))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then tells which, before the acceptor
    // starts.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the proxy cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept(); });
}

CuttingProxy::~CuttingProxy()
{
    // Set before the shutdown that wakes accept, so that the acceptor returns. It is joined before
    // relays_ is walked, because it alone appends to that vector.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    for (std::thread& relay : relays_)
        relay.join();
}

void CuttingProxy::cutAnswerTo(const QByteArray& statement, bool passOn)
{
    const std::lock_guard lock(mutex_);
    statement_ = statement;
    passOn_ = passOn;
}

void CuttingProxy::accept()
{
    for (;;) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0 || stopping_) {
            if (client >= 0)
                ::close(client);
            return;
        }
        relays_.emplace_back([this, client] { relay(client); });
    }
}

void CuttingProxy::relay(int client)
{
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = unixSocket_.toLocal8Bit();
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    bool cutNext = false; // the statement went through: its answer is not passed on
    char buffer[65536];
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (!stopping_) {
        // The 100 ms limit lets an idle relay notice stopping_, so the destructor's join ends.
        if (::poll(fds, 2, 100) < 0)
            break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            // A simple query: 'Q', its length, the text and a NUL.
            const QByteArray data = QByteArray::fromRawData(buffer, n);
            {
                const std::lock_guard lock(mutex_);
                // The message must fill the read exactly: for "commit" that is 1 type byte, 4
                // length bytes, 6 of text and a NUL, 12 in all.
                if (!statement_.isEmpty() && data.size() == 5 + statement_.size() + 1 && data.at(0) == 'Q' &&
                    data.mid(5, statement_.size()) == statement_) {
                    statement_.clear();
                    cutNext = true;
                    if (!passOn_) {
                        ++cuts_;
                        break;
                    }
                }
            }
            if (::write(server, buffer, size_t(n)) != n)
                break;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            // The server side is readable after the armed statement: what it sent is left unread
            // and the connection closed.
            if (cutNext) {
                ++cuts_;
                break;
            }
            const ssize_t n = ::read(server, buffer, sizeof buffer);
            if (n <= 0 || ::write(client, buffer, size_t(n)) != n)
                break;
        }
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    ::close(server);
}

} // namespace testsupport
