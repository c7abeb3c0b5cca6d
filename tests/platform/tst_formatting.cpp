// Formatting, edit masks, the named-parameter rewriting and clause finding: pure functions, no database.
#include "core/DateTimeValue.h"
#include "core/EditMask.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "db/SqlText.h"

#include <QtTest>

using namespace platform;

class TestFormatting : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formatFloat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quantity") << ",0.0000;-,0.0000" << 1234.5 << "1.234,5000";
        QTest::newRow("quantity negative") << ",0.0000;-,0.0000" << -2.0 << "-2,0000";
        QTest::newRow("footer count") << "Total:,0" << 1234567.0 << "Total:1.234.567";
        QTest::newRow("footer zero") << "Total:,0" << 0.0 << "Total:0";
        QTest::newRow("rounds") << "0" << 3.6 << "4";
        QTest::newRow("optional decimals") << "0.##" << 2.5 << "2,5";
        QTest::newRow("no integer digit") << "#.##" << 0.25 << ",25";
        QTest::newRow("quoted text") << "0 'kg'" << 7.0 << "7 kg";
        QTest::newRow("zero section") << "0;-0;'zero'" << 0.0 << "zero";
        QTest::newRow("empty format") << "" << 1.5 << "1,5";
        // Literal characters stay between the digit groups they separate.
        QTest::newRow("literal between groups") << "000-000" << 12345.0 << "012-345";
        QTest::newRow("literal, more digits than places") << "000-000" << 12345678.0 << "12345-678";
        QTest::newRow("optional places around a literal") << "##-##" << 5.0 << "-5";
        QTest::newRow("quoted dots and a slash") << "00'.'000'.'000'/'0000" << 123456780001.0 << "12.345.678/0001";
        QTest::newRow("literal and thousands") << "#,##0' cx'" << 1234.0 << "1.234 cx";
        // A required place makes every place between it and the decimal point required.
        QTest::newRow("required left of optional") << "0###" << 5.0 << "0005";
        QTest::newRow("required left of optional, wider value") << "0#####" << 1234567.0 << "1234567";
        QTest::newRow("required left of optional, zero") << "0###" << 0.0 << "0000";
        QTest::newRow("optional left of required") << "##0" << 0.0 << "0";
        QTest::newRow("optional decimal before a required one") << "0.#0" << 1.5 << "1,50";
        QTest::newRow("required then optional decimals") << "0.0#" << 2.0 << "2,0";
    }
    void formatFloat()
    {
        QFETCH(QString, format);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(platform::formatFloat(format, value), expected);
    }

    void strToFloat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << "1,5" << true << 1.5;
        QTest::newRow("dot") << "1.5" << true << 1.5;
        QTest::newRow("grouped") << "1.234,5" << true << 1234.5;
        QTest::newRow("negative") << "-0,25" << true << -0.25;
        QTest::newRow("letters") << "12a" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("two commas") << "1,2,3" << false << 0.0;
    }
    void strToFloat()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double parsed = -1;
        QCOMPARE(tryStrToFloat(text, parsed), ok);
        if (ok)
            QCOMPARE(parsed, value);
        else
            QVERIFY_THROWS_EXCEPTION(EConvertError, platform::strToFloat(text));
    }

    void formatDateTime()
    {
        const QDateTime dt(QDate(2026, 3, 7), QTime(14, 5, 9));
        QCOMPARE(platform::formatDateTime(QStringLiteral("dd/mm/yyyy hh:mm"), dt), QStringLiteral("07/03/2026 14:05"));
        QCOMPARE(platform::formatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), dt), QStringLiteral("07/03/2026 14:05:09"));
        QCOMPARE(platform::formatDateTime(QStringLiteral("d/m/yy"), dt), QStringLiteral("7/3/26"));
        QCOMPARE(dateTimeToStr(dt), QStringLiteral("07/03/2026 14:05:09"));
        QCOMPARE(dateTimeToStr(QDateTime(QDate(2026, 3, 7), QTime(0, 0))), QStringLiteral("07/03/2026"));
        QCOMPARE(strToDateTime(QStringLiteral("07/03/2026 14:05")), QDateTime(QDate(2026, 3, 7), QTime(14, 5)));
        QVERIFY_THROWS_EXCEPTION(EConvertError, strToDateTime(QStringLiteral("31/02/2026")));
    }

    void formatDateTimeOfNoDate_data()
    {
        QTest::addColumn<QString>("format");
        for (const char* format : {"mmm", "mmmm", "ddd", "dddd", "dd 'de' mmmm 'de' yyyy", "ddddd", "c"})
            QTest::newRow(format) << QString::fromLatin1(format);
    }
    void formatDateTimeOfNoDate()
    {
        QFETCH(QString, format);
        QCOMPARE(platform::formatDateTime(format, QDateTime()), QString());
        QCOMPARE(platform::formatDateTime(format, QDateTime(QDate(2026, 2, 31), QTime(10, 0))), QString());
    }

    void dayCounts()
    {
        QCOMPARE(toDays(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
        QCOMPARE(toDays(QDateTime(QDate(1900, 1, 1), QTime(6, 0))), 2.25);
        const QDateTime dt(QDate(2026, 12, 15), QTime(3, 0, 1));
        QCOMPARE(fromDays(toDays(dt)), dt);
    }

    void editMask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("qtMask");
        const QString key = QStringLiteral("99-9999-99.999.999/9999-99-99-999-999999999-999999999-9;0;_");
        QTest::newRow("access key") << key << QStringLiteral("43261212345678000195550010000045011000031534")
                                    << QStringLiteral("43-2612-12.345.678/0001-95-55-001-000004501-100003153-4")
                                    << QStringLiteral("00-0000-00.000.000/0000-00-00-000-000000000-000000000-0;_");
        QTest::newRow("access key short") << key << QStringLiteral("4326")
                                          << QStringLiteral("43-26__-__.___.___/____-__-__-___-_________-_________-_")
                                          << QString();
        QTest::newRow("plate") << QStringLiteral("LLL 0A00") << QStringLiteral("ABC 1D23")
                               << QStringLiteral("ABC 1D23") << QStringLiteral("AAA 9N99;_");
        QTest::newRow("upper case") << QStringLiteral(">LLL;0;_") << QStringLiteral("abc")
                                    << QStringLiteral("ABC") << QStringLiteral(">AAA;_");
    }
    void editMask()
    {
        QFETCH(QString, mask);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, qtMask);
        const EditMask m(mask);
        QCOMPARE(m.format(stored), shown);
        if (!qtMask.isEmpty())
            QCOMPARE(m.toQtInputMask(), qtMask);
        if (m.saveLiterals())
            QCOMPARE(m.strip(shown), stored);
        else
            QCOMPARE(m.strip(shown), stored.toUpper());
    }

    void namedParameters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("positional");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("repeated name") << "select :A, :b, :a" << "select $1, $2, $3" << QStringList{"A", "b"};
        QTest::newRow("numeric name") << "select f(:1) m" << "select f($1) m" << QStringList{"1"};
        QTest::newRow("cast") << "select :X::numeric" << "select $1::numeric" << QStringList{"X"};
        QTest::newRow("literal") << "select ':NOT', \"a:b\" from t where c = :C"
                                 << "select ':NOT', \"a:b\" from t where c = $1" << QStringList{"C"};
        QTest::newRow("quote escape") << "select 'it''s :no' || :Y" << "select 'it''s :no' || $1" << QStringList{"Y"};
        QTest::newRow("comments") << "select /*PRG# 0000 :X*/ 1 -- :Y\n, :Z"
                                  << "select /*PRG# 0000 :X*/ 1 -- :Y\n, $1" << QStringList{"Z"};
        QTest::newRow("dollar body") << "do $$ begin x := :v; end $$" << "do $$ begin x := :v; end $$" << QStringList{};
        QTest::newRow("assignment escape") << "begin x ::= :V; end" << "begin x ::= $1; end" << QStringList{"V"};
        QTest::newRow("named argument") << "select f(\"p\" => :P)" << "select f(\"p\" => $1)" << QStringList{"P"};
    }
    void namedParameters()
    {
        QFETCH(QString, sql);
        QFETCH(QString, positional);
        QFETCH(QStringList, names);
        const ParsedSql parsed = parseNamedParameters(sql);
        QCOMPARE(parsed.positional, positional);
        QCOMPARE(parsed.names, names);
    }

    void clauses_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("clause");
        QTest::addColumn<QString>("from"); // the statement from the clause on; empty: not found
        QTest::newRow("plain") << "select a from t where b = 1 order by a" << "where" << "where b = 1 order by a";
        QTest::newRow("two words, any space") << "select a from t ORDER\n   By a" << "order by" << "ORDER\n   By a";
        QTest::newRow("part of a name") << "select somewhere, nowhere_x from t" << "where" << "";
        QTest::newRow("window ordering") << "select row_number() over (order by a) n from t" << "order by" << "";
        QTest::newRow("subquery") << "select * from (select a from t where x order by a) s where y order by 1"
                                  << "where" << "where y order by 1";
        QTest::newRow("subquery ordering") << "select * from (select a from t order by a) s order by 1" << "order by"
                                           << "order by 1";
        QTest::newRow("literal, name and comments") << "select 'where', \"order by\" /* where */ from t -- where" << "where"
                                                    << "";
        QTest::newRow("parameter") << "select a from t, u where u.x = :where" << "where" << "where u.x = :where";
        QTest::newRow("only a parameter") << "select :where from t" << "where" << "";
        QTest::newRow("order without by") << "select ordered, by_x from t order  by_x" << "order by" << "";
    }
    void clauses()
    {
        QFETCH(QString, sql);
        QFETCH(QString, clause);
        QFETCH(QString, from);
        const SqlSpan span = findClause(sql, clause);
        QCOMPARE(span.found() ? sql.mid(span.start) : QString(), from);
        if (span.found())
            QVERIFY(sql.mid(span.start, span.end - span.start).simplified().compare(clause, Qt::CaseInsensitive) == 0);
    }
};

QTEST_GUILESS_MAIN(TestFormatting)
#include "tst_formatting.moc"
