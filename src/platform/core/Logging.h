#pragma once
// The module's logging categories, quiet below warnings until a rule switches them on
// (QT_LOGGING_RULES, or the rules of the settings file):
//   tavro.sql     every statement, its parameters and its time (debug)
//   tavro.print   port resolution, bytes sent and failures (info / warning)
//   tavro.labels  label runs and how their labels ended (info / warning)

#include <QLoggingCategory>
#include <QString>
#include <QVariant>

namespace platform {

Q_DECLARE_LOGGING_CATEGORY(lcSql)
Q_DECLARE_LOGGING_CATEGORY(lcPrint)
Q_DECLARE_LOGGING_CATEGORY(lcLabels)

// Applies filter rules ("tavro.*.debug=true", lines or ';'-separated) to the module's own
// categories (QT_LOGGING_RULES still has the last word), leaving the host's rules as they
// are, and, when `file` is given, appends every message to it as well as passing it on to
// the message handler that was there. Calling it again replaces both.
void configureLogging(const QString& rules, const QString& file);
// Puts the host's category filter and message handler back (before the code that holds
// the module's is unloaded).
void stopLogging();

// A value as a log may show it: masked when its name looks like a secret (password,
// "senha", token, key).
QString loggedValue(const QString& name, const QVariant& value);

} // namespace platform
