/*
 * Checks the proposal file's text forms: zero and side padding, fixed-point numbers with a decimal
 * comma, reading numbers back, splitting and composing bar-separated records, field-safe text, the
 * Windows-1252 codec and the byte line reader, plus participant document and company size codes.
 * Most tests are Qt data-driven: a _data slot adds named rows of columns, and the slot of the same
 * name fetches them by name and compares. Several tests check that two routes agree, such as the
 * text and byte scanners, or a written number and its reading back.
 */
#include "CoreTestMain.h"
#include "proposal/ProposalFormat.h"
#include "proposal/ProposalValues.h"
#include "proposal/Windows1252.h"

#include <QBuffer>

using namespace ProposalFormat;

class TestFormat : public QObject
{
    Q_OBJECT

private slots:
    // Width is a minimum. Shorter text gains leading zeros, longer text is kept whole, and width 0
    // leaves the text as it is.
    void strZeros_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << "12" << 5 << "00012";
        QTest::newRow("longer is kept whole") << "1234567" << 5 << "1234567";
        QTest::newRow("exact") << "12345" << 5 << "12345";
        QTest::newRow("empty") << "" << 8 << "00000000";
        QTest::newRow("zero width") << "7" << 0 << "7";
    }
    void strZeros()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(StrZeros(text, width), expected);
    }

    // Pads to width with the given character. Padding goes before the text when side is "L" in
    // either case, and after it for any other side. Text longer than width is cut to its first
    // width characters, whichever the side.
    void lrPad_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("pad");
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("expected");
        QTest::newRow("right") << "ab" << 5 << "."
                               << "R"
                               << "ab...";
        QTest::newRow("left") << "ab" << 5 << "0"
                              << "L"
                              << "000ab";
        QTest::newRow("left, lower case") << "ab" << 5 << "0"
                                          << "l"
                                          << "000ab";
        QTest::newRow("any other side pads after") << "ab" << 4 << " "
                                                   << "x"
                                                   << "ab  ";
        QTest::newRow("cut, right") << "abcdefg" << 5 << " "
                                    << "R"
                                    << "abcde";
        QTest::newRow("cut, left") << "abcdefg" << 5 << "0"
                                   << "L"
                                   << "abcde";
        QTest::newRow("street number") << "45" << 10 << "0"
                                       << "L"
                                       << "0000000045";
        QTest::newRow("empty") << "" << 3 << " "
                               << "R"
                               << "   ";
    }
    void lrPad()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, pad);
        QFETCH(QString, side);
        QFETCH(QString, expected);
        // Only the first character of the pad column is passed.
        QCOMPARE(LRPad(text, width, pad.at(0), side), expected);
    }

    // fixedForm keeps at most 12 significant digits and rounds a half up as the decimal value
    // reads. zeroFilledNumber then pads to width with zeros. Worked: 123456789.98765 has 9 integer
    // digits, so 3 decimals remain; 987.65 rounds to 988, and filling to 4 decimals gives ,9880.
    void fixedForm_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quantity") << 1500.0 << 4 << 17 << "000000001500,0000";
        QTest::newRow("total") << 37.5 << 2 << 15 << "000000000037,50";
        QTest::newRow("unit") << 2.5 << 4 << 17 << "000000000002,5000";
        QTest::newRow("zero") << 0.0 << 4 << 17 << "000000000000,0000";
        // Rounding to 2 decimals carries into the integer part: 0.9999 becomes 1,00.
        QTest::newRow("total of thirds") << 0.9999 << 2 << 15 << "000000000001,00";
        QTest::newRow("half rounds up") << 0.125 << 2 << 15 << "000000000000,13";
        QTest::newRow("half, as typed") << 1.00005 << 4 << 17 << "000000000001,0001";
        QTest::newRow("carry") << 9.99999 << 4 << 17 << "000000000010,0000";
        QTest::newRow("twelve digits") << 123456789012.0 << 4 << 17 << "123456789012,0000";
        QTest::newRow("twelve significant") << 12345678.123456 << 4 << 17 << "000012345678,1235";
        QTest::newRow("twelve significant, cut")
            << 123456789.98765 << 4 << 17 << "000123456789,9880";
        QTest::newRow("small") << 0.00004 << 4 << 17 << "000000000000,0000";
        // Width 17 counts the sign, so there is one leading zero fewer than for 2.5.
        QTest::newRow("negative keeps its sign first") << -2.5 << 4 << 17 << "-00000000002,5000";
        // A value that rounds to zero is written with no minus sign.
        QTest::newRow("negative zero") << -0.00001 << 2 << 15 << "000000000000,00";
    }
    void fixedForm()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(int, width);
        QFETCH(QString, expected);
        // fixedForm returns an optional, and zeroFilledNumber takes the text it holds.
        const auto written = ProposalFormat::fixedForm(value, decimals);
        QVERIFY(written);
        QCOMPARE(zeroFilledNumber(*written, width), expected);
        // What is written reads back.
        QVERIFY(ProposalFormat::numberFromText(expected).has_value());
    }

    // The integer part may have at most 12 digits, counted after rounding, so 999999999999.99999
    // is refused because it rounds up to 13 digits. Infinity and NaN have no fixed form.
    void fixedFormRefusesWhatTheFileCannotHold_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("13 digits") << 1234567890123.0;
        QTest::newRow("rounds to 13 digits") << 999999999999.99999;
        QTest::newRow("infinite") << qInf();
        QTest::newRow("not a number") << qQNaN();
    }
    void fixedFormRefusesWhatTheFileCannotHold()
    {
        QFETCH(double, value);
        QVERIFY(!ProposalFormat::fixedForm(value, 4));
    }

    // percentForm fills to 8 characters: 3 integer digits, the comma and 4 decimals. lotNumberForm
    // zero-fills to at least 5 digits, keeps longer numbers whole, and writes no lot as all zeros.
    void percentAndLotForms_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("12,5") << 12.5 << "012,5000";
        QTest::newRow("100") << 100.0 << "100,0000";
        QTest::newRow("0") << 0.0 << "000,0000";
        QTest::newRow("rounded") << 3.33335 << "003,3334";
    }
    void percentAndLotForms()
    {
        QFETCH(double, percent);
        QFETCH(QString, expected);
        // percentForm's optional is dereferenced without a check; every row here is a value it
        // accepts.
        QCOMPARE(zeroFilledNumber(*percentForm(percent), 8), expected);
        QCOMPARE(lotNumberForm(1), QStringLiteral("00001"));
        QCOMPARE(lotNumberForm(123456), QStringLiteral("123456"));
        QCOMPARE(lotNumberForm(std::nullopt), QStringLiteral("00000"));
    }

    // The point is read as a thousands mark and the comma as the decimal mark. Leading zeros, as
    // zeroFilledNumber writes them, are allowed, and a second comma makes the text unreadable.
    void numberFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("grouped") << "1.500,0000" << true << 1500.0;
        QTest::newRow("millions") << "1.000.000,0000" << true << 1000000.0;
        QTest::newRow("written") << "000000001500,0000" << true << 1500.0;
        QTest::newRow("plain") << "3" << true << 3.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("two separators") << "1,5,0" << false << 0.0;
    }
    void numberFromText()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        const auto read = ProposalFormat::numberFromText(text);
        QCOMPARE(read.has_value(), ok);
        if (ok)
            QCOMPARE(*read, value);
    }

    // Each field ends at a bar, and the first field is the record's kind. Text after the last bar
    // is not returned. Once the fields run out, each further call gives an empty string, so every
    // list reads past the last field.
    void scanning_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields"); // kind first
        QTest::newRow("complete") << "H|a|b|" << QStringList{"H", "a", "b", "", ""};
        QTest::newRow("last field without its bar") << "H|a|b" << QStringList{"H", "a", "", ""};
        QTest::newRow("empty fields") << "X|||c|" << QStringList{"X", "", "", "c", ""};
        // Without a bar there is no field at all, only empty strings.
        QTest::newRow("no bar") << "abc" << QStringList{"", "", ""};
        QTest::newRow("empty kind") << "|7|" << QStringList{"", "7", ""};
        QTest::newRow("spaces kept") << "C| 1 |" << QStringList{"C", " 1 ", ""};
        QTest::newRow("accents") << "A|Sabão € “x”|" << QStringList{"A", "Sabão € “x”", ""};
    }
    void scanning()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        RecordScanner scanner(line);
        for (const QString &expected : fields)
            QCOMPARE(scanner.nextField(), expected);
        // The reader splits the file's bytes the same way.
        const QByteArray bytes = Windows1252::encode(line);
        // The byte scanner gives back the same texts, accents, euro sign and curly quotes
        // included.
        EncodedRecordScanner encoded(bytes);
        for (const QString &expected : fields)
            QCOMPARE(encoded.nextField(), expected);
    }

    void composing()
    {
        // Every field, the kind included, is followed by a bar, so an empty field list still gives
        // the kind and its bar.
        QCOMPARE(composeRecord(u"A", {"1", "", "x"}), QStringLiteral("A|1||x|"));
        QCOMPARE(composeRecord(u"C", {}), QStringLiteral("C|"));
    }

    // Each line break, each bar and the paragraph separator becomes one space, and a CR LF pair
    // counts as one break. Other text is kept as it is.
    void fieldSafeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("CR LF") << "a\r\nb"
                               << "a b";
        QTest::newRow("LF") << "a\nb"
                            << "a b";
        QTest::newRow("CR") << "a\rb"
                            << "a b";
        QTest::newRow("bar") << "a|b"
                             << "a b";
        QTest::newRow("paragraph") << QStringLiteral("a\u2029b") << "a b";
        QTest::newRow("plain") << "ação"
                               << "ação";
    }
    void fieldSafeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ProposalFormat::fieldSafeText(text), expected);
        // The result always fits a field. The original fits only when nothing had to be replaced.
        QVERIFY(canHoldInField(expected));
        QCOMPARE(canHoldInField(text), text == expected);
    }

    // Decoding is one-to-one over all 256 byte values: it gives 256 characters, all of them
    // encodable, which encode back to the same bytes.
    void codecRoundTripsEveryByte()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = Windows1252::decode(all);
        QCOMPARE(text.size(), 256);
        QVERIFY(Windows1252::canEncode(text));
        QCOMPARE(Windows1252::encode(text), all);
    }

    void codec_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("accents") << QByteArray("\xe7\xe3o \xc9") << QStringLiteral("ção É");
        QTest::newRow("euro") << QByteArray("\x80") << QStringLiteral("€");
        QTest::newRow("quotes, dash") << QByteArray("\x93x\x94\x96") << QStringLiteral("“x”–");
        QTest::newRow("oe, Y diaeresis") << QByteArray("\x9c\x9f") << QStringLiteral("œŸ");
        // Bytes that have no character of their own decode to the code point of the same number,
        // and encode back to themselves.
        QTest::newRow("undefined bytes") << QByteArray("\x81\x8d\x8f\x90\x9d")
                                         << QStringLiteral("\u0081\u008d\u008f\u0090\u009d");
        QTest::newRow("longer than a block")
            << QByteArray("Caneta esferogr\xe1"
                          "fica azul \x93original\x94 \x96 caixa com 50")
            << QStringLiteral("Caneta esferográfica azul “original” – caixa com 50");
    }
    void codec()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(Windows1252::decode(bytes), text);
        QCOMPARE(Windows1252::encode(text), bytes);
    }

    // first is the UTF-16 index of the first character the code page lacks. An emoji is a
    // surrogate pair, and it counts from its first unit.
    void codecRefusesWhatTheFileCannotHold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("first");
        QTest::newRow("arrow") << QStringLiteral("a→b") << 1;
        // U+0080 is refused because byte 0x80 decodes to the euro sign, so no byte decodes to
        // U+0080.
        QTest::newRow("C1 taken by the euro") << QStringLiteral("x\u0080") << 1;
        QTest::newRow("emoji") << QStringLiteral("😀") << 0;
        QTest::newRow("cyrillic") << QStringLiteral("ok Ж") << 3;
    }
    void codecRefusesWhatTheFileCannotHold()
    {
        QFETCH(QString, text);
        QFETCH(int, first);
        QVERIFY(!Windows1252::canEncode(text));
        QCOMPARE(Windows1252::firstUnencodable(text), first);
        QVERIFY(!canHoldInField(text));
        // encode writes '?' in place of a character it cannot encode, at that character's index.
        QCOMPARE(Windows1252::encode(text).at(first), '?');
    }

    // The reader splits at LF and drops every CR, whether it comes before an LF or stands alone
    // inside a line. A 0x1A byte ends the input even in mid-line. A last line without LF is still
    // returned, and empty lines are kept.
    void lineReading_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("CR LF") << QByteArray("a|\r\nb|\r\n") << QList<QByteArray>{"a|", "b|"};
        QTest::newRow("LF, last line open")
            << QByteArray("a|\nb|") << QList<QByteArray>{"a|", "b|"};
        QTest::newRow("lone CR dropped") << QByteArray("a\r|b\r\n") << QList<QByteArray>{"a|b"};
        // Reading stops at the 0x1A byte: "b" is the last line, and "|c" and the lines after it
        // are never read.
        QTest::newRow("Ctrl-Z ends input")
            << QByteArray("a|\r\nb\x1a|c\r\nd|\r\n") << QList<QByteArray>{"a|", "b"};
        QTest::newRow("Ctrl-Z on its own line")
            << QByteArray("a|\r\n\x1a") << QList<QByteArray>{"a|"};
        QTest::newRow("empty lines") << QByteArray("\r\n\n") << QList<QByteArray>{"", ""};
        QTest::newRow("long line") << QByteArray(100000, 'x') + "\r\n"
                                   << QList<QByteArray>{QByteArray(100000, 'x')};
        QTest::newRow("CR at the end of the input")
            << QByteArray("a|\r") << QList<QByteArray>{"a|"};
        QTest::newRow("CR LF after a lone CR")
            << QByteArray("a\rb\r\n\r\n") << QList<QByteArray>{"ab", ""};
        // Lines that straddle the reader's buffer, and a line longer than the buffer after
        // many short ones.
        QByteArray many;
        QList<QByteArray> manyLines;
        // 40000 numbered short lines are followed by one line of 1 << 20 bytes with no final LF.
        for (int i = 0; i < 40000; ++i) {
            manyLines << QByteArray::number(i) + '|';
            many += manyLines.last() + "\r\n";
        }
        manyLines << QByteArray(1 << 20, 'y');
        many += manyLines.last();
        QTest::newRow("buffer boundaries") << many << manyLines;
    }
    void lineReading()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<QByteArray>, lines);
        QBuffer buffer(&input);
        buffer.open(QIODevice::ReadOnly);
        LineReader reader(buffer);
        QList<QByteArray> read;
        QByteArray line;
        // readLine returns false once the input ends; each line comes without its terminator.
        while (reader.readLine(line))
            read << line;
        QCOMPARE(read, lines);
        // lineNumber counts the lines returned, so at the end it equals their number.
        QCOMPARE(reader.lineNumber(), lines.size());
    }

    // A document of only zeros is typed CNPJ yet formats to empty. A "cpf" prefix makes a CPF,
    // formatted from the 11 digits that follow. Fourteen digits format as a CNPJ.
    void participantDocument_data()
    {
        QTest::addColumn<QString>("documento");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("none") << "00000000000000"
                              << "CNPJ"
                              << "";
        QTest::newRow("cpf") << "cpf12345678909"
                             << "CPF"
                             << "123.456.789-09";
        QTest::newRow("cnpj") << "11222333000181"
                              << "CNPJ"
                              << "11.222.333/0001-81";
    }
    void participantDocument()
    {
        QFETCH(QString, documento);
        QFETCH(QString, type);
        QFETCH(QString, formatted);
        QCOMPARE(ProposalParticipant::documentType(documento), type);
        QCOMPARE(ProposalParticipant::formattedDocument(documento), formatted);
    }

    // Codes "-1" to "-5" map to indexes 0 to 4, as index = -code - 1, so "-3" gives 2. Empty text
    // or any other number gives -1, and text that is no whole number gives no value.
    void companySize_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("index"); // -2: not a whole number
        QTest::newRow("first") << "-1" << 0;
        QTest::newRow("EPP") << "-3" << 2;
        QTest::newRow("fifth") << "-5" << 4;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("other number") << "7" << -1;
        QTest::newRow("not a number") << "x" << -2;
    }
    void companySize()
    {
        QFETCH(QString, code);
        QFETCH(int, index);
        const auto read = ProposalParticipant::companySizeIndex(code);
        QCOMPARE(read.value_or(-2), index);
        // Each code that maps to an index is given back by that index.
        if (index >= 0)
            QCOMPARE(ProposalParticipant::companySizeCode(index), code);
    }
};

OFERTIX_CORE_TEST_MAIN(TestFormat)
#include "tst_format.moc"
