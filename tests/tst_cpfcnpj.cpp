#include "proposal/CpfCnpj.h"
#include "proposal/ProposalValues.h"
#include "TestMain.h"

#include <QApplication>

// The valid numbers below are published examples or were worked out by hand with the
// usual left-to-right weights (10..2 and 11..2 for a CPF; 5..2 9..2 and 6..2 9..2 for
// a CNPJ), not with the code under test.
class TestCpfCnpj : public QObject
{
    Q_OBJECT

private slots:
    void checkDigit_data();
    void checkDigit();
    void validNumber_data();
    void validNumber();
    void leavingDocumentBox_data();
    void leavingDocumentBox();
    void storedToShown_data();
    void storedToShown();
};

void TestCpfCnpj::checkDigit_data()
{
    QTest::addColumn<int>("minWeight");
    QTest::addColumn<int>("maxWeight");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("expected");

    QTest::newRow("empty") << 2 << 11 << "" << 0;
    QTest::newRow("blank") << 2 << 11 << "   " << 0;
    QTest::newRow("remainder 1 gives 0") << 2 << 9 << "6" << 0;
    QTest::newRow("remainder 10 gives 1") << 2 << 9 << "5" << 1;
    QTest::newRow("cpf first digit") << 2 << 11 << "123456789" << 0;
    QTest::newRow("cpf second digit") << 2 << 11 << "1234567890" << 9;
    QTest::newRow("cnpj first digit") << 2 << 9 << "112223330001" << 8;
    QTest::newRow("cnpj second digit") << 2 << 9 << "1122233300018" << 1;
    QTest::newRow("weights start again after max") << 2 << 9 << "111111111" << 9;
    QTest::newRow("no restart below max") << 2 << 11 << "111111111" << 1;
    QTest::newRow("surrounding spaces ignored") << 2 << 9 << "  112223330001  " << 8;
    QTest::newRow("non-digit counts zero") << 2 << 9 << "1a3" << 1;
}

void TestCpfCnpj::checkDigit()
{
    QFETCH(int, minWeight);
    QFETCH(int, maxWeight);
    QFETCH(QString, digits);
    QFETCH(int, expected);

    QCOMPARE(funCalculaModulo(minWeight, maxWeight, digits), expected);
}

void TestCpfCnpj::validNumber_data()
{
    QTest::addColumn<DocumentType>("type");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");

    using enum DocumentType;
    // clang-format off
    QTest::newRow("CPF published example")        << Cpf << "52998224725"    << true;
    QTest::newRow("CPF another example")          << Cpf << "11144477735"    << true;
    QTest::newRow("CPF first check digit 0")      << Cpf << "12345678909"    << true;
    QTest::newRow("CPF both check digits 0")      << Cpf << "89922557800"    << true;
    QTest::newRow("CPF leading zeros")            << Cpf << "00000000191"    << true;
    QTest::newRow("CPF all zeros: no document")   << Cpf << "00000000000"    << true;
    QTest::newRow("CPF first check digit wrong")  << Cpf << "52998224715"    << false;
    QTest::newRow("CPF second check digit wrong") << Cpf << "52998224726"    << false;
    QTest::newRow("CPF check digits swapped")     << Cpf << "52998224752"    << false;
    QTest::newRow("CPF body digit changed")       << Cpf << "52998224825"    << false;
    QTest::newRow("CPF empty")                    << Cpf << ""               << false;
    QTest::newRow("CPF one digit short")          << Cpf << "5299822472"     << false;
    QTest::newRow("CPF trailing digit")           << Cpf << "529982247250"   << false;
    QTest::newRow("CPF given a CNPJ")             << Cpf << "11222333000181" << false;
    QTest::newRow("CPF punctuated")               << Cpf << "529.982.247-25" << false;
    QTest::newRow("CPF leading space")            << Cpf << " 52998224725"   << false;
    QTest::newRow("CPF letter for check digit")   << Cpf << "5299822472a"    << false;
    QTest::newRow("CPF letter in the body")       << Cpf << "a0000000000"    << false;

    QTest::newRow("CNPJ published example")        << Cnpj << "11222333000181"     << true;
    QTest::newRow("CNPJ another example")          << Cnpj << "11444777000161"     << true;
    QTest::newRow("CNPJ leading zeros")            << Cnpj << "00000000000191"     << true;
    QTest::newRow("CNPJ both check digits 0")      << Cnpj << "52205169071100"     << true;
    QTest::newRow("CNPJ all zeros: no document")   << Cnpj << "00000000000000"     << true;
    QTest::newRow("CNPJ first check digit wrong")  << Cnpj << "11222333000191"     << false;
    QTest::newRow("CNPJ second check digit wrong") << Cnpj << "11222333000182"     << false;
    QTest::newRow("CNPJ check digits swapped")     << Cnpj << "11222333000118"     << false;
    QTest::newRow("CNPJ branch changed")           << Cnpj << "11222333000281"     << false;
    QTest::newRow("CNPJ empty")                    << Cnpj << ""                   << false;
    QTest::newRow("CNPJ one digit short")          << Cnpj << "1122233300018"      << false;
    QTest::newRow("CNPJ trailing digit")           << Cnpj << "112223330001810"    << false;
    QTest::newRow("CNPJ given a CPF")              << Cnpj << "52998224725"        << false;
    QTest::newRow("CNPJ punctuated")               << Cnpj << "11.222.333/0001-81" << false;
    QTest::newRow("CNPJ letter for check digit")   << Cnpj << "1122233300018a"     << false;
    QTest::newRow("CNPJ letter in the body")       << Cnpj << "a0000000000000"     << false;
    // clang-format on

    // One digit repeated passes the modulus-11 rule and must still be refused.
    for (char digit = '1'; digit <= '9'; ++digit) {
        QTest::addRow("CPF repeated %c", digit) << Cpf << QString(11, QLatin1Char(digit)) << false;
        QTest::addRow("CNPJ repeated %c", digit)
            << Cnpj << QString(14, QLatin1Char(digit)) << false;
    }
}

void TestCpfCnpj::validNumber()
{
    QFETCH(DocumentType, type);
    QFETCH(QString, number);
    QFETCH(bool, valid);

    QCOMPARE(type == DocumentType::Cpf ? funValidaCPF(number) : funValidaCNPJ(number), valid);
}

void TestCpfCnpj::leavingDocumentBox_data()
{
    QTest::addColumn<DocumentType>("type");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("warning");

    const QString badCpf = QStringLiteral("O CPF informado é inválido! Verifique.");
    const QString badCnpj = QStringLiteral("O CNPJ informado é inválido! Verifique.");

    using enum DocumentType;
    // clang-format off
    QTest::newRow("valid CPF")
        << Cpf << "529.982.247-25" << "529.982.247-25" << "cpf52998224725" << "";
    QTest::newRow("repeated CPF")
        << Cpf << "111.111.111-11" << "111.111.111-11" << "" << badCpf;
    QTest::newRow("empty CPF box")
        << Cpf << "   .   .   -  " << "000.000.000-00" << "cpf00000000000" << "";
    QTest::newRow("valid CNPJ")
        << Cnpj << "11.222.333/0001-81" << "11.222.333/0001-81" << "11222333000181" << "";
    QTest::newRow("repeated CNPJ")
        << Cnpj << "99.999.999/9999-99" << "99.999.999/9999-99" << "" << badCnpj;
    QTest::newRow("empty CNPJ box")
        << Cnpj << "  .   .   /    -  " << "00.000.000/0000-00" << "00000000000000" << "";
    QTest::newRow("check digits left out")
        << Cnpj << "11.222.333/0001-  " << "11.222.333/0001-00" << "" << badCnpj;
    QTest::newRow("check digits left out, both 0")
        << Cnpj << "52.205.169/0711-  " << "52.205.169/0711-00" << "52205169071100" << "";
    QTest::newRow("mask blanks as shown")
        << Cnpj << "__.___.___/____-__" << "00.000.000/0000-00" << "00000000000000" << "";
    // A CNPJ-shaped text left in the box after switching to CPF must not be stored as an
    // overlong "cpf" document, even though its first eleven digits are a valid CPF.
    QTest::newRow("CPF type, CNPJ-length text")
        << Cpf << "52.998.224/7250-00" << "52.998.224/7250-00" << "" << badCpf;
    // clang-format on
}

void TestCpfCnpj::leavingDocumentBox()
{
    QFETCH(DocumentType, type);
    QFETCH(QString, boxText);
    QFETCH(QString, shownAfter);
    QFETCH(QString, stored);
    QFETCH(QString, warning);

    const DocumentCheck check = checkDocumentBox(type, boxText);
    QCOMPARE(check.boxText, shownAfter);
    QCOMPARE(check.stored, stored);
    QCOMPARE(check.warning, warning);
    QCOMPARE(check.accepted(), warning.isEmpty());
    if (check.accepted())
        QCOMPARE(check.stored.size(), 14);
}

void TestCpfCnpj::storedToShown_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<DocumentType>("type");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("noDocument");

    using enum DocumentType;
    // clang-format off
    QTest::newRow("no document")     << "00000000000000" << Cnpj << ""                   << true;
    QTest::newRow("empty CPF")       << "cpf00000000000" << Cpf  << "000.000.000-00"     << true;
    QTest::newRow("CPF")             << "cpf52998224725" << Cpf  << "529.982.247-25"     << false;
    QTest::newRow("CNPJ")            << "11222333000181" << Cnpj << "11.222.333/0001-81" << false;
    QTest::newRow("CNPJ, leading 0") << "00000000000191" << Cnpj << "00.000.000/0001-91" << false;
    // A damaged file may hold a short field; it shows what there is.
    QTest::newRow("short CPF field") << "cpf1234"        << Cpf  << "123.4.-"            << false;
    // clang-format on
}

void TestCpfCnpj::storedToShown()
{
    QFETCH(QString, stored);
    QFETCH(DocumentType, type);
    QFETCH(QString, shown);
    QFETCH(bool, noDocument);

    // As loading derives them from the file.
    QCOMPARE(ProposalParticipant::documentType(stored),
             type == DocumentType::Cpf ? QStringLiteral("CPF") : QStringLiteral("CNPJ"));
    QCOMPARE(ProposalParticipant::formattedDocument(stored), shown);
    QCOMPARE(isNoDocument(stored), noDocument);

    // A loaded document left in its box unchanged keeps its stored form.
    if (stored.size() == 14 && !shown.isEmpty())
        QCOMPARE(checkDocumentBox(type, shown).stored, stored);
}

OFERTIX_TEST_MAIN(TestCpfCnpj)

#include "tst_cpfcnpj.moc"
