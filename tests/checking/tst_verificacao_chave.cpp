// Access keys whose check digit is right but whose structure is impossible, and keys
// already recorded on other purchase orders: what the user is told and what the answer
// does.
#include "DataBaseFixture.h"
#include "TextRoutines.h"
#include "VerificacaoChave.h"
#include "ui/Messages.h"

#include <QSqlQuery>
#include <QtTest>

using namespace platform;

namespace {
// A key from its fields, with its right check digit.
QString chave(const QString& uf, const QString& aamm, const QString& emitente, const QString& modelo = QStringLiteral("55"),
              const QString& serie = QStringLiteral("001"))
{
    // The parts must add up to 43 digits: 2 + 4 + 14 + 2 + 3, then two fixed blocks of 9. The
    // issuer therefore always takes 14 places, and a shorter CPF has to come padded with zeros.
    const QString first43 = uf + aamm + emitente + modelo + serie + QStringLiteral("000000123") + QStringLiteral("100003153");
    // The digit is worked out by the application's own routine, so whatever fields a test picks,
    // the key differs from a good one only in its structure.
    return first43 + QString::number(data::DigitoChaveAcesso(first43));
}
// A fixed "today" keeps the month cases stable: 2612 is the current month and 2701 the one after
// it.
const QDate kHoje(2026, 12, 15);
} // namespace

// Message boxes never wait for a person here: a responder records each text and gives back a
// prepared answer. Unlike the statement tests, the database is opened inside the tests that need
// it, so impossibleKeys() runs without one.
class TestVerificacaoChave : public QObject
{
    Q_OBJECT
    testsupport::DataBaseFixture fixture;
    // Shared by all tests and rows, so messages is cleared and answer set before each call to
    // ConfirmaChaveAcesso().
    QStringList messages;
    int answer = mrYes;

private Q_SLOTS:
    void initTestCase()
    {
        // The comma operator does two things in one return: it appends the text to messages, then
        // yields answer as the button pressed.
        setMessageResponder([this](const QString& text, MsgType, int) { return messages << text, answer; });
    }
    // The responder holds a pointer to this object, so it is taken out before the object goes
    // away.
    void cleanupTestCase() { setMessageResponder({}); }

    void impossibleKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("problems");
        const QString cnpj = QStringLiteral("12345678000195");
        // An 11-digit CPF, 529.982.247-25, with three zeros in front to fill the 14 places.
        const QString cpf = QStringLiteral("00052998224725");
        QTest::newRow("plausible") << chave("43", "2612", cnpj) << QStringList();
        QTest::newRow("consumer invoice") << chave("35", "2601", cnpj, "65") << QStringList();
        // Together with the 0512 row below this pins the limit: January 2006 is accepted, December
        // 2005 is not.
        QTest::newRow("first year of electronic invoices") << chave("53", "0601", cnpj) << QStringList();
        // Series 920 makes the issuer field be read as a CPF. Read as a CNPJ, the same 14 digits
        // would be reported.
        QTest::newRow("an individual's series with a CPF") << chave("43", "2611", cpf, "55", "920") << QStringList();
        QTest::newRow("not a state") << chave("99", "2612", cnpj) << QStringList{"o código de UF 99 não é de um estado brasileiro"};
        QTest::newRow("month 13") << chave("43", "2613", cnpj) << QStringList{"o mês de emissão 13 não existe"};
        QTest::newRow("next month") << chave("43", "2701", cnpj) << QStringList{"a emissão em 01/2027 é posterior ao mês atual"};
        QTest::newRow("before electronic invoices") << chave("43", "0512", cnpj)
                                                     << QStringList{"a emissão em 12/2005 é anterior à existência da NF-e"};
        QTest::newRow("model 57") << chave("43", "2612", cnpj, "57")
                                  << QStringList{"o modelo 57 não é de NF-e (55) nem de NFC-e (65)"};
        QTest::newRow("CNPJ digits") << chave("43", "2612", "12345678000196")
                                     << QStringList{"o CNPJ do emitente 12.345.678/0001-96 tem dígitos verificadores inválidos"};
        // Zeros satisfy the check digit arithmetic, since a sum of 0 gives digits 0 and 0, so this
        // number has to be refused separately.
        QTest::newRow("CNPJ of zeros") << chave("43", "2612", "00000000000000")
                                       << QStringList{"o CNPJ do emitente 00.000.000/0000-00 tem dígitos verificadores inválidos"};
        QTest::newRow("CPF digits") << chave("43", "2612", "00052998224726", "55", "920")
                                    << QStringList{"o CPF do emitente 529.982.247-26 tem dígitos verificadores inválidos"};
        // In series 969 only the last 11 of the 14 digits are read: 12345678000195 becomes
        // 456.780.001-95, which fails as a CPF although the CNPJ is valid.
        QTest::newRow("a CNPJ in an individual's series") << chave("43", "2612", cnpj, "55", "969")
                                                           << QStringList{"o CPF do emitente 456.780.001-95 tem dígitos verificadores inválidos"};
        // Problems are listed in the order of the fields in the key. Month 00 is reported once, as
        // not existing, with no further remark about the date.
        QTest::newRow("several at once") << chave("00", "2600", cnpj, "01")
                                         << QStringList{"o código de UF 00 não é de um estado brasileiro", "o mês de emissão 00 não existe",
                                                        "o modelo 01 não é de NF-e (55) nem de NFC-e (65)"};
    }
    void impossibleKeys()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, problems);
        // An empty answer means the ordinary validation accepts the key, so the problems compared
        // next come from the structure check alone.
        QCOMPARE(data::ValidaChaveAcesso(key, 0, QString(), kHoje, 55, 0, 0, QString()), QString()); // the digit is right
        QCOMPARE(checking::problemasChaveAcesso(key, kHoje), problems);
    }

    // The key recorded on releases and checks of other orders: the user is shown them
    // and decides; the order being worked on does not count.
    void recordedOnOtherOrders_data()
    {
        QTest::addColumn<QString>("recorded"); // SQL recording the key elsewhere
        QTest::addColumn<int>("resposta");
        QTest::addColumn<QString>("message");  // "" none
        QTest::addColumn<bool>("kept");
        const int ano = QDate::currentDate().year();
        // Both templates take id, year, order number and key, in that order, and end in a
        // semicolon so that several can be joined into one script.
        const QString liberacao = QStringLiteral(
            "insert into tavro_mat.liberacao_confere_fisica (id_liberacao_confere_fisica, ano_ordem_compra, numero_ordem_compra,"
            " chave_acesso_nfe) values (%1, %2, %3, '%4');");
        const QString conferencia = QStringLiteral(
            "insert into tavro_mat.conferencia_fisica_oc (id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, situacao,"
            " chave_acesso_nfe) values (%1, %2, %3, 'A', '%4');");
        // Uses the present month because ConfirmaChaveAcesso() is given no date; a key with a
        // structural problem would bring up the other warning. recordedOnOtherOrders() builds the
        // same key again, and the two must stay identical.
        const QString key = chave("43", QDate::currentDate().toString(QStringLiteral("yyMM")), QStringLiteral("12345678000195"));
        const QString pergunta = QStringLiteral("\r\nUma nota fiscal pode atender a mais de uma Ordem de Compra; confira se não é a "
                                                "mesma nota recebida outra vez.\r\nDeseja usar esta Chave de Acesso mesmo assim?");
        // The prepared answer is "No", yet the key is kept: that can only happen if no question is
        // asked. The next row uses the same trick for a key recorded on order 1 itself.
        QTest::newRow("nowhere") << QString() << int(mrNo) << QString() << true;
        QTest::newRow("only on this order") << liberacao.arg(9001).arg(ano).arg(1).arg(key) << int(mrNo) << QString() << true;
        QTest::newRow("one other order, kept")
            << liberacao.arg(9001).arg(ano).arg(2).arg(key) << int(mrYes)
            << QStringLiteral("Atenção! Esta Chave de Acesso já está registrada na Ordem de Compra %1/2 (liberação).").arg(ano) + pergunta
            << true;
        QTest::newRow("one other order, corrected")
            << liberacao.arg(9001).arg(ano).arg(2).arg(key) << int(mrNo)
            << QStringLiteral("Atenção! Esta Chave de Acesso já está registrada na Ordem de Compra %1/2 (liberação).").arg(ano) + pergunta
            << false;
        // Order 9 is inserted first, but order 2 is expected first in the message. The two records
        // of order 9 are merged into one entry naming both sources. The single arg(ano) fills both
        // %1 marks.
        QTest::newRow("several orders")
            << liberacao.arg(9001).arg(ano).arg(9).arg(key) + conferencia.arg(9001).arg(ano).arg(9).arg(key) +
                   conferencia.arg(9002).arg(ano).arg(2).arg(key)
            << int(mrYes)
            << QStringLiteral("Atenção! Esta Chave de Acesso já está registrada nas Ordens de Compra %1/2 (conferência física), "
                              "%1/9 (liberação e conferência física).")
                       .arg(ano) +
                   pergunta
            << true;
    }
    void recordedOnOtherOrders()
    {
        QFETCH(QString, recorded);
        QFETCH(int, resposta);
        QFETCH(QString, message);
        QFETCH(bool, kept);
        // Opened and closed for each row because the rows insert different records under the same
        // id, 9001.
        fixture.open();
        if (!recorded.isEmpty())
            fixture.server->admin(recorded);
        messages.clear();
        answer = resposta;
        const QString key = chave("43", QDate::currentDate().toString(QStringLiteral("yyMM")), QStringLiteral("12345678000195"));
        QCOMPARE(checking::ConfirmaChaveAcesso(key, QDate::currentDate().year(), 1), kept);
        // Comparing the whole list also catches a second message that should not have appeared.
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
        fixture.close();
    }

    // An impossible key is one warning listing everything; answering "No" corrects it.
    void impossibleKeyWarning()
    {
        fixture.open();
        messages.clear();
        answer = mrNo;
        // Two faults at once, state 99 and model 57, to show that they share one warning.
        const QString key = chave("99", "2612", QStringLiteral("12345678000195"), "57");
        // "No" means the key is to be corrected, so the function answers false. The comparison
        // below also proves that no second question follows.
        QVERIFY(!checking::ConfirmaChaveAcesso(key, 2026, 1));
        QCOMPARE(messages, QStringList{QStringLiteral(
                               "Atenção! O dígito da Chave de Acesso confere, mas a chave parece impossível:\r\n"
                               "- o código de UF 99 não é de um estado brasileiro;\r\n"
                               "- o modelo 57 não é de NF-e (55) nem de NFC-e (65).\r\n"
                               "Deseja manter esta Chave de Acesso?")});
        fixture.close();
    }
};

// Unlike the other two tests, this one runs with a GUI application object, as the code under test
// shows its questions through ui/Messages.h.
QTEST_MAIN(TestVerificacaoChave)
#include "tst_verificacao_chave.moc"
