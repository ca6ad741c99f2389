/*
 * Tests NumberReader, which turns typed or pasted text into an optional double plus an error
 * message. The data tables cover four cases. The first is the Brazilian form with an explicit
 * count of allowed decimals. The second passes other locales to the reader. The third uses
 * per-field readers from forField, checked against what the proposal file can hold. The last sets
 * an English default locale, under which a text readable two ways is refused. Every test compares
 * whether a value came out and, if so, the value; a NaN in the value column stands for no value.
 * All tests but otherLocales also compare the exact error text.
 */
#include "CoreTestMain.h"
#include "proposal/NumberReader.h"

#include <QLocale>
#include <QScopeGuard>

#include <cmath>

namespace {

// No value: a blank text, or a refused one.
const double none = std::nan("");

// Expected message when a "." is not a thousands mark followed by exactly three digits.
QString grouping(const QString &typed)
{
    return QStringLiteral("O valor \"%1\" não pôde ser lido: o \".\" separa os milhares e vem "
                          "sempre antes de três algarismos, como em 1.234,50. Para os decimais, "
                          "use \",\".")
        .arg(typed);
}

// Expected message when the text holds characters other than digits, marks and a leading currency
// sign.
QString notANumber(const QString &typed)
{
    return QStringLiteral("O valor \"%1\" não é um número: use só algarismos, \".\" para os "
                          "milhares e \",\" para os decimais, como em 1.234,50.")
        .arg(typed);
}

// Expected message for exponent forms. The reader must name the notation rather than convert it.
QString scientific(const QString &typed)
{
    return QStringLiteral("O valor \"%1\" está em notação científica: escreva o número por "
                          "extenso, como em 1.234,50.")
        .arg(typed);
}

} // namespace

class TestNumbers : public QObject
{
    Q_OBJECT

private slots:
    void brazilianTexts_data();
    void brazilianTexts();
    void otherLocales_data();
    void otherLocales();
    void whatTheFileHolds_data();
    void whatTheFileHolds();
    void englishDesktop_data();
    void englishDesktop();
};

// decimals is the most decimal places the reader accepts. For example, "1,23456" with 4 is
// refused, while "1,234500" passes because only zeros follow the fourth place.
void TestNumbers::brazilianTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("error");

    // As Brazilians write money, typed or pasted.
    QTest::newRow("thousands and cents") << "1.234,50" << 4 << 1234.5 << "";
    QTest::newRow("twelve thousand") << "12.000" << 4 << 12000.0 << "";
    QTest::newRow("millions, four decimals") << "1.234.567,8901" << 4 << 1234567.8901 << "";
    QTest::newRow("ungrouped") << "1234,5" << 4 << 1234.5 << "";
    QTest::newRow("half") << "0,5" << 4 << 0.5 << "";
    QTest::newRow("half without zero") << ",5" << 4 << 0.5 << "";
    QTest::newRow("decimal mark last") << "12," << 4 << 12.0 << "";
    QTest::newRow("leading zeros") << "000012,5" << 4 << 12.5 << "";
    QTest::newRow("currency") << "R$ 45,00" << 4 << 45.0 << "";
    QTest::newRow("currency glued, lower case") << "  r$1.000  " << 4 << 1000.0 << "";
    QTest::newRow("pasted with no-break space") << "R$\u00a01.234,56\t" << 4 << 1234.56 << "";
    QTest::newRow("zeros past the decimals") << "1,234500" << 4 << 1.2345 << "";
    // The largest accepted value. One more unit in the integer part reaches the trillion row
    // below, which is refused with the limit in its message.
    QTest::newRow("largest") << "999.999.999.999,9999" << 4 << 999999999999.9999 << "";
    QTest::newRow("percent, seven decimals") << "12,1234567" << 7 << 12.1234567 << "";
    // Blank text gives no value and no error, so ok() holds with nothing read.
    QTest::newRow("blank is no value") << "   " << 4 << none << "";

    // A "." that is not followed by a group of three digits is not guessed at.
    QTest::newRow("point and two digits") << "1.23" << 4 << none << grouping("1.23");
    QTest::newRow("point and four digits") << "1.2345" << 4 << none << grouping("1.2345");
    QTest::newRow("short group before the decimals") << "1.23,5" << 4 << none << grouping("1.23,5");
    QTest::newRow("point first") << ".5" << 4 << none << grouping(".5");
    QTest::newRow("long first group") << "1234.567" << 4 << none << grouping("1234.567");
    QTest::newRow("two points") << "1..234" << 4 << none << grouping("1..234");
    QTest::newRow("point last") << "R$ 12." << 4 << none << grouping("R$ 12.");
    // A comma followed later by a point is refused with its own message, not with the grouping
    // one.
    QTest::newRow("english form")
        << "1,234.5" << 4 << none
        << "O valor \"1,234.5\" não pôde ser lido: depois do \",\" vêm só os decimais, sem \".\".";
    QTest::newRow("two decimal marks")
        << "1,2,3" << 4 << none
        << "O valor \"1,2,3\" tem mais de um \",\": ele separa os decimais e aparece uma só vez.";

    QTest::newRow("negative") << "-3" << 4 << none << "O valor não pode ser negativo.";
    QTest::newRow("negative money") << "R$ -3,00" << 4 << none << "O valor não pode ser negativo.";
    QTest::newRow("unit after the number") << "3 kg" << 4 << none << notANumber("3 kg");
    // A space between groups of three is a thousands mark too, the no-break ones of pasted
    // numbers as well; any other space is not guessed at.
    QTest::newRow("space as thousands mark") << "1 234,50" << 4 << 1234.5 << "";
    QTest::newRow("no-break space") << "1\u00a0234,50" << 4 << 1234.5 << "";
    QTest::newRow("narrow no-break spaces") << "R$ 1\u202f234\u202f567,8" << 4 << 1234567.8 << "";
    QTest::newRow("space before two digits") << "1 23,5" << 4 << none << notANumber("1 23,5");
    QTest::newRow("space in the decimals") << "1,234 5" << 4 << none << notANumber("1,234 5");
    QTest::newRow("space and point mixed") << "1 234.567" << 4 << none << notANumber("1 234.567");
    QTest::newRow("exponent") << "1e3" << 4 << none << scientific("1e3");
    QTest::newRow("negative exponent") << "1E-20" << 4 << none << scientific("1E-20");
    // 1e-400 is below what a double holds, yet it is reported as scientific notation, so the form
    // is judged before any conversion.
    QTest::newRow("exponent past a double") << "1e-400" << 4 << none << scientific("1e-400");
    QTest::newRow("currency after the number") << "45,00 R$" << 4 << none << notANumber("45,00 R$");
    QTest::newRow("only the currency") << "R$" << 4 << none << "O valor \"R$\" não é um número.";
    QTest::newRow("only the decimal mark") << "," << 4 << none << "O valor \",\" não é um número.";
    QTest::newRow("fifth decimal")
        << "1,23456" << 4 << none << "O valor \"1,23456\" tem mais de 4 casas decimais.";
    QTest::newRow("eighth percent decimal")
        << "1,12345678" << 7 << none << "O valor \"1,12345678\" tem mais de 7 casas decimais.";
    QTest::newRow("a trillion")
        << "1.000.000.000.000" << 4 << none
        << "O valor \"1.000.000.000.000\" é grande demais: deve ser menor que 1.000.000.000.000.";
}

void TestNumbers::brazilianTexts()
{
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(QString, error);

    const NumberReading reading = NumberReader(decimals).read(text);
    QCOMPARE(reading.error, error);
    // ok() must be true exactly when the error is empty, including for blank text with no value.
    QCOMPARE(reading.ok(), error.isEmpty());
    QCOMPARE(reading.value.has_value(), !std::isnan(value));
    if (reading.value)
        QCOMPARE(*reading.value, value);
}

void TestNumbers::otherLocales_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    // The program follows the system's locale: the same rules with that locale's marks, and
    // the Brazilian form besides where the marks differ (englishDesktop below).
    QTest::newRow("en_US grouped") << "en_US"
                                   << "1,234.5" << 1234.5;
    QTest::newRow("en_US point is decimal") << "en_US"
                                            << "12.5" << 12.5;
    // In en_US "12.000" reads as twelve thousand or as twelve, so it is refused. Only the refusal
    // is checked here, not its wording.
    QTest::newRow("en_US twelve thousand or twelve") << "en_US"
                                                     << "12.000" << none;
    QTest::newRow("en_US Brazilian form read") << "en_US"
                                               << "1.234,5" << 1234.5;
    QTest::newRow("en_US comma as Brazilian decimals") << "en_US"
                                                       << "1,23" << 1.23;
    QTest::newRow("de_DE") << "de_DE"
                           << "1.234,5" << 1234.5;
    QTest::newRow("fr_FR typed space") << "fr_FR"
                                       << "1 234,5" << 1234.5;
    QTest::newRow("fr_FR narrow no-break space") << "fr_FR"
                                                 << "1\u202f234,5" << 1234.5;
    QTest::newRow("C") << "C"
                       << "1234.5" << 1234.5;
    QTest::newRow("pt_PT Brazilian thousands") << "pt_PT"
                                               << "1.234,5" << 1234.5;
}

void TestNumbers::otherLocales()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(double, value);
    const NumberReading reading
        = NumberReader(4, NumberReader::defaultLimit, QLocale(locale)).read(text);
    QCOMPARE(reading.value.has_value(), !std::isnan(value));
    // A text without a value must always come with an error, and a text with a value never with
    // one.
    QCOMPARE(reading.error.isEmpty(), !std::isnan(value));
    if (reading.value)
        QCOMPARE(*reading.value, value);
}

// A field's reader takes only what the save writes back as typed: the file keeps 12 digits
// and the field's written decimals (4, even for the percentage typed with 7).
void TestNumbers::whatTheFileHolds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("field");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("error");
    const int unit = int(ItemField::VL_UNITARIO);
    const int percent = int(ItemField::PERC_DESC);
    const auto tooManyDigits = [](const char *typed) {
        return QStringLiteral("O valor \"%1\" tem algarismos demais: o arquivo da proposta "
                              "guarda até 12, inteiros e decimais juntos.")
            .arg(QString::fromUtf8(typed));
    };
    QTest::newRow("twelve integer digits") << "999.999.999.999" << unit << 999999999999.0 << "";
    QTest::newRow("twelve digits in all") << "12.345.678,1234" << unit << 12345678.1234 << "";
    // 12 integer digits plus 4 decimals make 16 digits, over the file's 12, even though the value
    // is within the default limit.
    QTest::newRow("rounds past the twelve")
        << "999.999.999.999,9999" << unit << none << tooManyDigits("999.999.999.999,9999");
    QTest::newRow("thirteen digits")
        << "123.456.789,1234" << unit << none << tooManyDigits("123.456.789,1234");
    // Trailing zeros are dropped before counting: 9 integer digits plus "12" make 11 digits, so
    // the text is accepted.
    QTest::newRow("trailing zeros do not count")
        << "123.456.789,1200" << unit << 123456789.12 << "";
    // Written with 4 decimals, 0,00001 would become 0,0000, so it is refused. 0,00005 rounds up to
    // 0,0001 and is accepted, while the value returned stays unrounded.
    QTest::newRow("percentage written as zero")
        << "0,00001" << percent << none
        << "O valor \"0,00001\" é pequeno demais: com 4 casas decimais, seria gravado como zero.";
    QTest::newRow("percentage rounded up") << "0,00005" << percent << 0.00005 << "";
    QTest::newRow("zero is zero") << "0" << unit << 0.0 << "";
}

void TestNumbers::whatTheFileHolds()
{
    QFETCH(QString, text);
    QFETCH(int, field);
    QFETCH(double, value);
    const NumberReading reading = NumberReader::forField(ItemField(field)).read(text);
    // QTEST fetches the "error" column itself, so this test needs no QFETCH for it.
    QTEST(reading.error, "error");
    QCOMPARE(reading.value.has_value(), !std::isnan(value));
    if (reading.value)
        QCOMPARE(*reading.value, value);
}

// A Brazilian supplier on a computer set to English: a text that is a number in one form only
// is read in it; one that is a number in both, with other values, is refused naming both.
void TestNumbers::englishDesktop_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("field");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("error");
    const int unit = int(ItemField::VL_UNITARIO);
    const int percent = int(ItemField::PERC_DESC);
    const auto twoReadings = [](const char *typed, const char *brazilian, const char *english) {
        return QStringLiteral("O valor \"%1\" tem duas leituras: %2, na forma brasileira, ou %3, "
                              "na forma do idioma do computador. Para não haver engano, digite-o "
                              "na forma brasileira, com vírgula nos decimais, como em 1.234,50.")
            .arg(
                QString::fromUtf8(typed), QString::fromUtf8(brazilian), QString::fromUtf8(english));
    };

    QTest::newRow("Brazilian thousands and cents") << "1.234,50" << unit << 1234.5 << "";
    QTest::newRow("Brazilian decimals") << "45,5" << unit << 45.5 << "";
    QTest::newRow("Brazilian money") << "R$ 12,00" << unit << 12.0 << "";
    QTest::newRow("Brazilian millions") << "1.234.567,89" << unit << 1234567.89 << "";
    QTest::newRow("Brazilian half") << ",5" << unit << 0.5 << "";
    QTest::newRow("Brazilian percentage") << "12,1234567" << percent << 12.1234567 << "";
    // A point before two digits is refused in the Brazilian form, so only the English reading is
    // left and it is used.
    QTest::newRow("English decimals") << "12.50" << unit << 12.5 << "";
    QTest::newRow("English grouped") << "$1,234.50" << unit << 1234.5 << "";
    QTest::newRow("English four decimals") << "1.2345" << unit << 1.2345 << "";
    QTest::newRow("English millions") << "1,234,567" << unit << 1234567.0 << "";
    // Both forms give 1234, so no ambiguity is raised.
    QTest::newRow("the same either way") << "1234" << unit << 1234.0 << "";
    QTest::newRow("zero either way") << "0,000" << unit << 0.0 << "";

    // Brazilian "1,234" is one point two three four; English "1,234" is 1234. Each reading appears
    // in the message written in the other form's marks.
    QTest::newRow("comma and three digits")
        << "1,234" << unit << none << twoReadings("1,234", "1,234", "1.234,00");
    QTest::newRow("point and three digits")
        << "1.234" << unit << none << twoReadings("1.234", "1.234,00", "1,234");
    // The currency sign stays in the quoted text, while the two readings are shown without it:
    // 12000 and 12.
    QTest::newRow("twelve thousand or twelve")
        << "R$ 12.000" << unit << none << twoReadings("R$ 12.000", "12.000,00", "12,00");
    // A field's own limits come after the form: a percentage of 1.234 is still two readings.
    QTest::newRow("percentage either way")
        << "1.234" << percent << none << twoReadings("1.234", "1.234,00", "1,234");

    // Refused in both forms: told the Brazilian way, which the program asks for.
    QTest::newRow("fifth Brazilian decimal")
        << "1,23456" << unit << none << "O valor \"1,23456\" tem mais de 4 casas decimais.";
    QTest::newRow("unit after the number") << "3,5 kg" << unit << none << notANumber("3,5 kg");
    QTest::newRow("negative") << "-3" << unit << none << "O valor não pode ser negativo.";
}

void TestNumbers::englishDesktop()
{
    QFETCH(QString, text);
    QFETCH(int, field);
    QFETCH(double, value);
    QFETCH(QString, error);
    // The reader built by forField is expected to follow QLocale's default. The scope guard
    // restores pt_BR even when a QCOMPARE returns early, so later tests keep the Brazilian
    // default.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto brazilianAgain
        = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); });

    const NumberReading reading = NumberReader::forField(ItemField(field)).read(text);
    QCOMPARE(reading.error, error);
    QCOMPARE(reading.value.has_value(), !std::isnan(value));
    if (reading.value)
        QCOMPARE(*reading.value, value);
}

// The class is declared in this .cpp, so its moc output is included here.
OFERTIX_CORE_TEST_MAIN(TestNumbers)
#include "tst_numbers.moc"
