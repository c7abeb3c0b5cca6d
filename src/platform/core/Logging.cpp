/*
 * Writes the process's Qt messages to an optional log file and switches the tavro categories by
 * rules, on top of what the host set up. configureLogging stores the parsed rules, installs
 * filterCategory and, once the file opens, toFile; both hooks also call the filter or handler
 * found before them. Qt calls the hooks later, so their state lives in two function-local statics,
 * each with its own mutex. stopLogging undoes both, after which configureLogging can install them
 * afresh.
 */
#include "Logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <cstdio>

namespace platform {

// The module's rules reach a category only if its name starts with "tavro.", the prefix
// filterCategory tests.
Q_LOGGING_CATEGORY(lcSql, "tavro.sql", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPrint, "tavro.print", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLabels, "tavro.labels", QtWarningMsg)

namespace {

// State of the handler toFile. installed stays true when only the file is closed, so a later
// configureLogging changes files without installing the handler twice.
struct FileLog
{
    QMutex mutex;
    QFile file;
    QtMessageHandler previous = nullptr;
    bool installed = false;
    QSet<QString> told; // log files already said to be unwritable
};
FileLog& fileLog()
{
    static FileLog log;
    return log;
}

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

// Runs on whichever thread logs, so the mutex keeps lines from mixing. The lock ends before the
// earlier handler is called; with no file open the message is only passed on.
void toFile(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    FileLog& log = fileLog();
    {
        QMutexLocker lock(&log.mutex);
        if (log.file.isOpen()) {
            const QString line = QStringLiteral("%1 %2 %3 [%4] %5\n")
                                     .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                                          QString::fromLatin1(levelName(type)),
                                          QString::fromLatin1(context.category ? context.category : "default"),
                                          QString::number(quintptr(QThread::currentThreadId()), 16), message);
            log.file.write(line.toUtf8());
            // Each line leaves QFile's buffer at once, so it is not lost when a fatal message ends
            // the process.
            log.file.flush();
        }
    }
    if (log.previous)
        log.previous(type, context, message);
}

// The module's rules apply to its own categories only, on top of whatever the host's
// filter decided; the host's rules and categories are left as they are.
struct Rule
{
    QString pattern; // a category name, "*" standing for any start and/or end
    int type;        // a QtMsgType, or -1 for every type
    bool enabled;
};

struct ModuleFilter
{
    QMutex mutex;
    QList<Rule> rules;
    QList<Rule> environment; // QT_LOGGING_RULES, which has the last word
    QLoggingCategory::CategoryFilter previous = nullptr;
    bool installed = false;
};
ModuleFilter& moduleFilter()
{
    static ModuleFilter filter;
    return filter;
}

// Turns "tavro.*.debug=true" into the pattern "tavro.*" with type QtDebugMsg; without a known
// suffix the type stays -1. Entries with no '=', nothing before it, or a value other than true or
// false are dropped without a message.
QList<Rule> parseRules(QString text)
{
    text.replace(u';', u'\n');
    QList<Rule> rules;
    static const QList<std::pair<QLatin1StringView, QtMsgType>> types{{QLatin1StringView(".debug"), QtDebugMsg},
                                                                      {QLatin1StringView(".info"), QtInfoMsg},
                                                                      {QLatin1StringView(".warning"), QtWarningMsg},
                                                                      {QLatin1StringView(".critical"), QtCriticalMsg}};
    for (const QString& raw : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        const int eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString value = line.mid(eq + 1).trimmed().toLower();
        if (value != QLatin1String("true") && value != QLatin1String("false"))
            continue;
        QString pattern = line.left(eq).trimmed();
        int type = -1;
        for (const auto& [suffix, msgType] : types)
            if (pattern.endsWith(suffix)) {
                pattern.chop(suffix.size());
                type = msgType;
            }
        rules.append({pattern, type, value == QLatin1String("true")});
    }
    return rules;
}

// A star counts only at the ends: "tavro.*" tests the start of the name, "*.sql" its end and
// "*print*" any part of it. A star in the middle is compared as a plain character.
bool matches(const QString& pattern, QLatin1StringView name)
{
    const bool anyStart = pattern.startsWith(u'*');
    const bool anyEnd = pattern.size() > 1 && pattern.endsWith(u'*');
    if (pattern == QLatin1String("*"))
        return true;
    const QString core = pattern.mid(anyStart ? 1 : 0, pattern.size() - (anyStart ? 1 : 0) - (anyEnd ? 1 : 0));
    if (anyStart && anyEnd)
        return name.contains(core);
    if (anyStart)
        return name.endsWith(core);
    if (anyEnd)
        return name.startsWith(core);
    return name == core;
}

// A later rule overrides an earlier one for the types it covers: "tavro.*=true" then
// "tavro.sql.debug=false" leaves tavro.sql with debug off and the other three types on.
void apply(const QList<Rule>& rules, QLoggingCategory* category, QLatin1StringView name)
{
    for (const Rule& rule : rules) {
        if (!matches(rule.pattern, name))
            continue;
        for (const QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            if (rule.type < 0 || rule.type == type)
                category->setEnabled(type, rule.enabled);
    }
}

void filterCategory(QLoggingCategory* category)
{
    ModuleFilter& filter = moduleFilter();
    if (filter.previous)
        filter.previous(category);
    const QLatin1StringView name(category->categoryName());
    if (!name.startsWith(QLatin1StringView("tavro.")))
        return;
    QMutexLocker lock(&filter.mutex);
    apply(filter.rules, category, name);
    // The host's filter may have applied these rules already, but filter.rules can have overridden
    // them since, so they are applied again last.
    apply(filter.environment, category, name);
}

} // namespace

void configureLogging(const QString& rules, const QString& file)
{
    ModuleFilter& filter = moduleFilter();
    {
        // This lock must end before installFilter, which calls filterCategory on this same thread;
        // that locks the mutex too, and a QMutex is not recursive, so it would deadlock.
        QMutexLocker lock(&filter.mutex);
        filter.rules = parseRules(rules);
        filter.environment = parseRules(qEnvironmentVariable("QT_LOGGING_RULES"));
    }
    // Installing (again) runs the filter over every category there is.
    const QLoggingCategory::CategoryFilter before = QLoggingCategory::installFilter(filterCategory);
    // On a repeated call `before` is filterCategory itself; storing it as previous would make the
    // filter call itself without end.
    if (!filter.installed) {
        filter.previous = before;
        filter.installed = true;
    }
    FileLog& log = fileLog();
    QMutexLocker lock(&log.mutex);
    log.file.close();
    if (file.isEmpty())
        return;
    log.file.setFileName(file);
    // The folder is made when this user may make it; otherwise why the log cannot be
    // written is said once per file on standard error, where the log goes meanwhile.
    const QFileInfo info(file);
    QString why;
    if (!info.absoluteDir().exists() && !QDir().mkpath(info.absolutePath()))
        why = QStringLiteral("its folder %1 does not exist and cannot be created").arg(info.absolutePath());
    else if (!log.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        why = log.file.errorString();
    if (!why.isEmpty()) {
        if (!log.told.contains(file)) {
            log.told.insert(file);
            // log.mutex is held here, so a Qt message instead of fprintf would enter toFile, once
            // installed, and wait for the same mutex forever.
            std::fprintf(stderr, "conferencia: cannot write the log file %s: %s; logging to standard error\n", qPrintable(file),
                         qPrintable(why));
        }
        return;
    }
    if (!log.installed) {
        log.previous = qInstallMessageHandler(toFile);
        log.installed = true;
    }
}

void stopLogging()
{
    ModuleFilter& filter = moduleFilter();
    // Clearing installed and previous lets a later configureLogging record the filter the host has
    // by then; the handler below is treated the same way.
    if (filter.installed) {
        // The host's filter back, and the categories as it has them.
        QLoggingCategory::installFilter(filter.previous);
        filter.installed = false;
        filter.previous = nullptr;
    }
    FileLog& log = fileLog();
    QMutexLocker lock(&log.mutex);
    if (log.installed) {
        qInstallMessageHandler(log.previous);
        log.installed = false;
        log.previous = nullptr;
    }
    log.file.close();
}

// The words match anywhere in the name and in any case, so "SenhaUsuario" is masked and so is
// "keyboard". This test comes before the null test, so a masked value does not show whether it was
// null.
QString loggedValue(const QString& name, const QVariant& value)
{
    static const QRegularExpression secret(QStringLiteral("pass|senha|pwd|secret|segredo|token|chave_privada|key"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (secret.match(name).hasMatch())
        return QStringLiteral("****");
    if (value.isNull() || !value.isValid())
        return QStringLiteral("null");
    return value.toString();
}

} // namespace platform
