#pragma once
// A loopback TCP proxy in front of the test server's Unix socket that can lose the
// server's answer to one statement: the statement reaches the server and is carried out,
// then the connection is cut before its answer reaches the client, as when a network
// fails at the worst moment. Runs on threads of its own, since the client waits on the
// connection in the test's thread.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class CuttingProxy
{
public:
    explicit CuttingProxy(QString unixSocket); // the server socket's path
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    int port() const { return port_; }
    // The next simple-protocol statement with exactly this text (say "commit") is passed
    // on, and the connection cut as soon as the server answers it; or, without passOn,
    // the connection is cut before the statement reaches the server.
    void cutAnswerTo(const QByteArray& statement, bool passOn = true);
    // How many answers were cut so far.
    int cuts() const { return cuts_; }

private:
    void accept();
    void relay(int client);

    QString unixSocket_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> cuts_{0};
    std::mutex mutex_;
    QByteArray statement_;
    bool passOn_ = true;
    std::thread acceptor_;
    std::vector<std::thread> relays_;
};

} // namespace testsupport
