#pragma once
// A limit on how long one statement may wait for the server. The server's own
// statement_timeout ends a statement that runs or waits too long on a server that still
// answers; a server that has stopped answering altogether (a frozen process, a host that
// went away without closing the connection) cannot end anything, and the client library
// would wait for ever. While a deadline is armed, a watcher thread shuts the connection's
// socket down once it passes, so the waiting call returns with an error at once; the
// connection is lost then, as after any broken connection.
//
// A session whose server-side settings are not ours to change (the launcher's) has no
// statement_timeout of ours: its deadline first asks the server to cancel the statement
// (a cancel request, as a user's interrupt), so a server that still answers ends it and
// the session goes on, and shuts the socket down only when the statement has not
// returned a grace period later.

#include <functional>

namespace platform {

class StatementDeadline
{
public:
    // Arms a deadline `ms` milliseconds from now on the socket; nothing is armed when
    // `ms` <= 0 or `socket` < 0. With `cancel`, the deadline runs it (on a thread of its
    // own: it may wait on the network) and shuts the socket down `graceMs` later.
    StatementDeadline(int socket, int ms, std::function<void()> cancel = {}, int graceMs = 0);
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline&) = delete;
    StatementDeadline& operator=(const StatementDeadline&) = delete;

    // Disarms the deadline; true when it had passed (the statement was cancelled or the
    // socket shut down). A cancel sent for a statement that returned meanwhile is waited
    // for (at most until the grace ends, the socket being shut down then), so that it
    // never reaches the session's next statement.
    bool expired();

private:
    unsigned long long id_ = 0;
};

} // namespace platform
