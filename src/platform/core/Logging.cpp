#include "Logging.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>

namespace platform {

Q_LOGGING_CATEGORY(lcSql, "tavro.sql", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPrint, "tavro.print", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLabels, "tavro.labels", QtWarningMsg)

namespace {

struct FileLog
{
    QMutex mutex;
    QFile file;
    QtMessageHandler previous = nullptr;
    bool installed = false;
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
            log.file.flush();
        }
    }
    if (log.previous)
        log.previous(type, context, message);
}

} // namespace

void configureLogging(const QString& rules, const QString& file)
{
    QString lines = rules;
    lines.replace(u';', u'\n');
    QLoggingCategory::setFilterRules(lines);
    FileLog& log = fileLog();
    QMutexLocker lock(&log.mutex);
    log.file.close();
    if (file.isEmpty())
        return;
    log.file.setFileName(file);
    if (!log.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        std::fprintf(stderr, "conferencia: cannot write the log file %s\n", qPrintable(file));
        return;
    }
    if (!log.installed) {
        log.previous = qInstallMessageHandler(toFile);
        log.installed = true;
    }
}

void stopFileLogging()
{
    FileLog& log = fileLog();
    QMutexLocker lock(&log.mutex);
    if (log.installed) {
        qInstallMessageHandler(log.previous);
        log.installed = false;
        log.previous = nullptr;
    }
    log.file.close();
}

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
