#pragma once
// A limit on how long one statement may wait for the server. The server's own
// statement_timeout ends a statement that runs or waits too long on a server that still
// answers; a server that has stopped answering altogether (a frozen process, a host that
// went away without closing the connection) cannot end anything, and the client library
// would wait for ever. While a deadline is armed, a watcher thread shuts the connection's
// socket down once it passes, so the waiting call returns with an error at once; the
// connection is lost then, as after any broken connection.

namespace platform {

class StatementDeadline
{
public:
    // Arms a deadline `ms` milliseconds from now on the socket; nothing is armed when
    // `ms` <= 0 or `socket` < 0.
    StatementDeadline(int socket, int ms);
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline&) = delete;
    StatementDeadline& operator=(const StatementDeadline&) = delete;

    // Disarms the deadline; true when it had passed and the socket was shut down.
    bool expired();

private:
    unsigned long long id_ = 0;
};

} // namespace platform
