#include "CoreTestMain.h"
#include "proposal/CpfCnpj.h"
#include "proposal/ProposalValues.h"

#include <QRandomGenerator>

#include <array>

namespace {

// The alphanumeric CNPJ's check digits as the revenue service publishes the rule, written
// left to right with fixed weights, apart from the code under test: each character counts
// its code minus 48, the sum times the weights modulo 11 gives 0 for a remainder below 2,
// else 11 minus the remainder.
QString withReferenceCheckDigits(const QString &body)
{
    const std::array<int, 13> weights{6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    const auto digit = [&](const QString &text) {
        int sum = 0;
        const int first = int(weights.size()) - int(text.size());
        for (int i = 0; i < int(text.size()); ++i)
            sum += (text.at(i).unicode() - 48) * weights[size_t(first + i)];
        const int remainder = sum % 11;
        return QChar(u'0' + (remainder < 2 ? 0 : 11 - remainder));
    };
    QString number = body;
    number += digit(number);
    number += digit(number);
    return number;
}

const QString cnpjAlphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

} // namespace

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
    void generatedCnpjAndMutations_data();
    void generatedCnpjAndMutations();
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
    // The alphanumeric CNPJ: a capital letter counts its code minus 48.
    QTest::newRow("A counts 17") << 2 << 9 << "A" << 0;          // 34 % 11 = 1
    QTest::newRow("Z counts 42") << 2 << 9 << "Z" << 4;          // 84 % 11 = 7
    QTest::newRow("letters and digits") << 2 << 9 << "1A3" << 5; // 4 + 51 + 6 = 61
    QTest::newRow("official example, first") << 2 << 9 << "12ABC34501DE" << 3;
    QTest::newRow("official example, second") << 2 << 9 << "12ABC34501DE3" << 5;
    QTest::newRow("accented capital counts zero") << 2 << 9 << "1\u00C13" << 1;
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

    // The alphanumeric CNPJ.
    QTest::newRow("CNPJ official alphanumeric")    << Cnpj << "12ABC34501DE35"     << true;
    QTest::newRow("CNPJ letters only in the body") << Cnpj << "ZZZZZZZZZZZZ62"     << true;
    QTest::newRow("CNPJ mixed body")               << Cnpj << "AB12CD34EF5602"     << true;
    QTest::newRow("CNPJ spelling CPF, capitals")   << Cnpj << "CPF00000000168"     << true;
    QTest::newRow("CNPJ capital A in the body")    << Cnpj << "A0000000000032"     << true;
    QTest::newRow("CNPJ alphanumeric, lower case") << Cnpj << "12abc34501de35"     << false;
    QTest::newRow("CNPJ alphanumeric, d1 wrong")   << Cnpj << "12ABC34501DE45"     << false;
    QTest::newRow("CNPJ alphanumeric, d2 wrong")   << Cnpj << "12ABC34501DE36"     << false;
    QTest::newRow("CNPJ letter as check digit")    << Cnpj << "12ABC34501DE3F"     << false;
    QTest::newRow("CNPJ letters counted as 0")     << Cnpj << "12ABC34501DE00"     << false;
    QTest::newRow("CNPJ accented capital")         << Cnpj << "12\u00C1BC34501DE35" << false;
    QTest::newRow("CNPJ alphanumeric punctuated")  << Cnpj << "12.ABC.345/01DE-35" << false;
    QTest::newRow("CNPJ alphanumeric, one short")  << Cnpj << "12ABC34501DE3"      << false;
    // A CPF stays digits only, even where a letter's value would give right check digits.
    QTest::newRow("CPF capital in the body")       << Cpf  << "A0000000060"        << false;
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
    QTest::newRow("alphanumeric CNPJ")
        << Cnpj << "12.ABC.345/01DE-35" << "12.ABC.345/01DE-35" << "12ABC34501DE35" << "";
    QTest::newRow("alphanumeric CNPJ in lower case")
        << Cnpj << "12.abc.345/01de-35" << "12.ABC.345/01DE-35" << "12ABC34501DE35" << "";
    QTest::newRow("alphanumeric CNPJ, wrong check digit")
        << Cnpj << "12.ABC.345/01DE-36" << "12.ABC.345/01DE-36" << "" << badCnpj;
    QTest::newRow("alphanumeric CNPJ, a letter left out")
        << Cnpj << "12.AB .345/01DE-35" << "12.AB0.345/01DE-35" << "" << badCnpj;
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
    QTest::newRow("alphanumeric")    << "12ABC34501DE35" << Cnpj << "12.ABC.345/01DE-35" << false;
    // Capitals spelling "CPF" do not make a CNPJ a CPF.
    QTest::newRow("capitals CPF")    << "CPF00000000168" << Cnpj << "CP.F00.000/0001-68" << false;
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

void TestCpfCnpj::generatedCnpjAndMutations_data()
{
    QTest::addColumn<QString>("number");

    QTest::newRow("official example") << QStringLiteral("12ABC34501DE35");
    QTest::newRow("numeric example") << QStringLiteral("11222333000181");
    // Same seed, same numbers: a failing row can be looked at again.
    QRandomGenerator random(20260701);
    for (int n = 0; n < 40; ++n) {
        // Every fourth body digits only: today's numbers follow the same rule.
        const bool numeric = n % 4 == 0;
        QString body;
        for (int i = 0; i < 12; ++i)
            body += cnpjAlphabet.at(random.bounded(numeric ? 10 : int(cnpjAlphabet.size())));
        QTest::addRow("generated %d %s", n, qPrintable(body)) << withReferenceCheckDigits(body);
    }
}

void TestCpfCnpj::generatedCnpjAndMutations()
{
    QFETCH(QString, number);
    QCOMPARE(withReferenceCheckDigits(number.left(12)), number);
    QVERIFY(funValidaCNPJ(number));

    // Every change of one character, judged by the published rule. Most are caught; the
    // rule itself lets a few through (two characters whose values differ by a multiple of
    // 11, such as "0" and "B"; or a remainder moving between 0 and 1, which both give the
    // check digit 0), and those must pass here too.
    int caught = 0;
    int changes = 0;
    for (int position = 0; position < 14; ++position) {
        const QString allowed = position < 12 ? cnpjAlphabet : cnpjAlphabet.left(10);
        for (const QChar c : allowed) {
            if (c == number.at(position))
                continue;
            QString mutated = number;
            mutated[position] = c;
            const bool expected = withReferenceCheckDigits(mutated.left(12)) == mutated;
            if (funValidaCNPJ(mutated) != expected)
                QFAIL(qPrintable(QStringLiteral("%1 gives %2").arg(mutated).arg(!expected)));
            ++changes;
            caught += expected ? 0 : 1;
            // A changed check digit is always caught.
            if (position >= 12)
                QVERIFY2(!expected, qPrintable(mutated));
        }
        // The same character in lower case is never the number.
        if (number.at(position).isLetter()) {
            QString lower = number;
            lower[position] = number.at(position).toLower();
            QVERIFY2(!funValidaCNPJ(lower), qPrintable(lower));
        }
    }
    QVERIFY2(caught * 10 >= changes * 9,
             qPrintable(QStringLiteral("%1 of %2").arg(caught).arg(changes)));
}

OFERTIX_CORE_TEST_MAIN(TestCpfCnpj)

#include "tst_cpfcnpj.moc"
