/*
 * Tests that writing a proposal gives back its file byte for byte, that it lays out each record as
 * the fixtures show, and that a failed save leaves the user's file and folder as they were. Sample
 * wraps a Proposal so a test can go from bytes to a Proposal through readProposal and back through
 * proposalBytes. writtenLines decodes the result as Windows-1252 and splits it into records on CR
 * LF. Every field is followed by a bar, which fields relies on. The last test has sweepWorkFolders
 * remove the folders that killed processes left, while the folder of a live WorkFolder stays.
 */
#include "CoreTestMain.h"
#include "Fixtures.h"
#include "proposal/FileFailure.h"
#include "proposal/Proposal.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalReader.h"
#include "proposal/ProposalWriter.h"
#include "proposal/Windows1252.h"
#include "proposal/WorkFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <utime.h>

namespace {

struct Sample : Proposal
{
    // Wraps the bytes in a read-only QBuffer so readProposal can take them as a device; the buffer
    // points into this by-value copy, which lives until the call returns.
    void read(QByteArray bytes)
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        readProposal(buffer, *this);
    }
    QByteArray written() const { return proposalBytes(*this); }
    // Decodes before splitting, so accented names compare as QString text rather than as
    // Windows-1252 bytes.
    QStringList writtenLines() const
    {
        QStringList lines = Windows1252::decode(written()).split(QStringLiteral("\r\n"));
        lines.removeLast(); // the last line ends with CR LF too
        return lines;
    }
};

// Reads the named fixture into a fresh Sample returned by value, so each call gives a proposal
// that other tests cannot change.
Sample fixture(const char *name)
{
    Sample p;
    p.read(TestSupport::readFile(TestSupport::fixturePath(QString::fromLatin1(name))));
    return p;
}

// Each field ends with a bar, so "C|00012345|" splits into "C", "00012345" and an empty last
// piece; dropping that piece makes each index match the field's place in the record.
QStringList fields(const QString &record)
{
    QStringList f = record.split(u'|');
    f.removeLast();
    return f;
}

// Sets only lot, code and quantity; every other field keeps ItemRow's own default.
ItemRow item(int lot, int code, const QString &quantity)
{
    ItemRow row;
    row.NO_LOTE = lot;
    row.CD_ITEM = code;
    row.QT_ITEM = quantity;
    return row;
}

LotRow lot(int number)
{
    LotRow row;
    row.NO_LOTE = number;
    return row;
}

} // namespace

class TestWriting : public QObject
{
    Q_OBJECT

private slots:
    void aFileInWrittenFormComesBackByteForByte_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("value pricing") << "proposta_valor.txt";
        QTest::newRow("discount pricing, after a save") << "proposta_desconto.txt";
    }
    // The value fixture is already in written form and is compared as it is. The discount fixture
    // is first put through one save, so its row checks that written output survives another read
    // and write unchanged.
    void aFileInWrittenFormComesBackByteForByte()
    {
        QFETCH(QString, name);
        QByteArray original = TestSupport::readFile(TestSupport::fixturePath(name));
        if (name != QStringLiteral("proposta_valor.txt")) // the body's file: save it once
            original = fixture("proposta_desconto.txt").written();
        Sample p;
        p.read(original);
        QCOMPARE(p.written(), original);
    }

    // Pins the written layout of each record kind in the discount fixture: the header C with 26
    // fields, lot records H and item records A, with their padding, zero-filled widths and decimal
    // commas.
    void theBodysRecordsInWrittenForm()
    {
        const QStringList lines = fixture("proposta_desconto.txt").writtenLines();
        QCOMPARE(lines.size(), 7); // one header, two lots, four items
        const QStringList header = fields(lines[0]);
        QCOMPARE(header.size(), 26);
        QCOMPARE(header[0], QStringLiteral("C"));
        QCOMPARE(header[1], QStringLiteral("00012345"));
        // Names are left-justified to 50 characters; the accented letters survive because they
        // exist in Windows-1252.
        QCOMPARE(header[2], QStringLiteral("Comércio Ñandu").leftJustified(50));
        QCOMPARE(header[3], QStringLiteral("cpf12345678909"));
        QCOMPARE(header[5], QStringLiteral("1234567890")); // street number cut to 10
        QCOMPARE(header[19], QStringLiteral("00/00/0000"));
        QCOMPARE(header[24], QStringLiteral("Obs").leftJustified(300));
        QCOMPARE(header[25], QStringLiteral("-3"));

        // The single pricing mode in every lot record.
        QVERIFY(lines[1].startsWith(QStringLiteral("H|Concorrencia Publica|2021|00012|00005|")));
        QVERIFY(lines[1].endsWith(QStringLiteral("|1|")));
        QVERIFY(lines[4].endsWith(QStringLiteral("|1|")));

        // Items in ascending code after their lot record; field 10 holds the lot number.
        QVERIFY(lines[2].startsWith(QStringLiteral("A|000003|")));
        const QStringList card = fields(lines[3]);
        // An item record has a fixed length of 2187 characters, so this one check covers the
        // padding of every field.
        QCOMPARE(lines[3].size(), 2187);
        QCOMPARE(card[1], QStringLiteral("000007"));
        // Quantity and unit value carry four decimals and the total two: 1500 × 2,5 gives 3750,00.
        QCOMPARE(card.mid(3, 3),
                 (QStringList{"000000001500,0000", "000000000002,5000", "000000003750,00"}));
        // The figures agree with each other: 12,5 percent of the unit value 2,5 is 0,3125. The
        // last field is the item's lot.
        QCOMPARE(card.mid(8, 3), (QStringList{"012,5000", "000000000000,3125", "00005"}));
        const QStringList banner = fields(lines[5]);
        QCOMPARE(banner[1], QStringLiteral("000001"));
        QCOMPARE(banner.mid(3, 3),
                 (QStringList{"000001000000,0000", "000000000000,0000", "000000000000,00"}));
        // A percentage of 100,0000 written next to a zero unit value and a zero total.
        QCOMPARE(banner[8], QStringLiteral("100,0000"));
        QCOMPARE(banner[10], QStringLiteral("00006"));
    }

    void observationsAndTextsKeepTheRecordWhole_data()
    {
        QTest::addColumn<QString>("observations");
        QTest::addColumn<QString>("written");
        QTest::newRow("two lines") << "a\r\nb"
                                   << "a b";
        QTest::newRow("as a Qt memo gives them") << "a\nb"
                                                 << "a b";
        QTest::newRow("bar") << "x|y"
                             << "x y";
    }
    // A CR LF, a bare LF as a QPlainTextEdit gives, or a bar inside a value would add a line or a
    // field to the record, so each one is written as a single space. The supplier name is treated
    // in the same way.
    void observationsAndTextsKeepTheRecordWhole()
    {
        QFETCH(QString, observations);
        QFETCH(QString, written);
        Sample p;
        p.values.observacoes = observations;
        p.values.nmFornecedor = QStringLiteral("A|B");
        const QStringList header = fields(p.writtenLines().at(0));
        // Observations are field 24, left-justified to 300 characters.
        QCOMPARE(header[24], written.leftJustified(300));
        QCOMPARE(header[2], QStringLiteral("A B").leftJustified(50));
    }

    void aLongSupplierCodeStaysWhole()
    {
        // Cut to its width it would name another supplier.
        Sample p;
        // Nine digits, more than the eight the fixture's code uses, are written in full. The short
        // street number is zero-filled to its width of 10.
        p.values.cdFornecedor = QStringLiteral("123456789");
        p.values.numRua = QStringLiteral("12");
        const QStringList header = fields(p.writtenLines().at(0));
        QCOMPARE(header[1], QStringLiteral("123456789"));
        QCOMPARE(header[5], QStringLiteral("0000000012"));
    }

    // Lots are added as 1, 2, 3 and the items of lot 3 in mixed code order. The output puts each
    // lot record before its items sorted by code. Lot 2 has no items and the item of lot 7 is left
    // out.
    void lotsWithTheirItemsAndProgress()
    {
        Sample p;
        p.values.flVlrPerc = QStringLiteral("0");
        for (int n : {1, 2, 3})
            p.addLot(lot(n));
        for (int code : {5, 1, 4, 2, 3})
            p.addItem(item(3, code, QStringLiteral("1")));
        p.addItem(item(1, 9, QStringLiteral("1")));
        p.addItem(item(1, 8, QStringLiteral("1")));
        p.addItem(item(7, 1, QStringLiteral("1"))); // no lot record: not written

        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QList<QPair<int, int>> steps;
        // The callback receives (written, total). The total is 7, the items that have a lot
        // record, not the 8 added, and the eight calls run from (0, 7) to (7, 7).
        writeProposal(buffer, p, [&](int written, int total) { steps.append({written, total}); });
        QCOMPARE(steps.size(), 8);
        QCOMPARE(steps.first(), qMakePair(0, 7));
        QCOMPARE(steps.last(), qMakePair(7, 7));

        QStringList kinds;
        // Splitting leaves an empty piece after the last CR LF, which the isEmpty check skips.
        for (const QString &line : Windows1252::decode(bytes).split(QStringLiteral("\r\n"))) {
            if (!line.isEmpty())
                kinds << line.left(1) + fields(line).value(1).right(1);
        }
        QCOMPARE(kinds,
                 (QStringList{"C0", "H ", "A8", "A9", "H ", "H ", "A1", "A2", "A3", "A4", "A5"}));
    }

    // Two lot records share number 1. The item is written only after the first, and the second H
    // still follows, which gives header, H, A, H.
    void aLotNumberInTwoLotRecordsWritesItsItemsOnce()
    {
        Sample p;
        p.addLot(lot(1));
        p.addLot(lot(1));
        p.addItem(item(1, 1, QStringLiteral("1")));
        const QStringList lines = p.writtenLines();
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[2].startsWith(u'A') && lines[3].startsWith(u'H'));
        // Read again and saved again, the file stays the same.
        Sample again;
        // A round trip must not multiply the item under the duplicate lot number.
        again.read(p.written());
        QCOMPARE(again.written(), p.written());
    }

    void failuresLeaveTheFileAlone_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<double>("unitValue");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("message");
        // Each row fails on the item of lot 2 with code 8, and the message names that place.
        QTest::newRow("quantity") << "abc" << 1.0 << ""
                                  << "Lote 2, item 8: a quantidade \"abc\" não é um número válido.";
        QTest::newRow("empty quantity")
            << "" << 1.0 << ""
            << "Lote 2, item 8: a quantidade \"\" não é um número válido.";
        // The value that does not fit is shown with Brazilian thousands grouping.
        QTest::newRow("too large") << "1" << 1e13 << ""
                                   << "Lote 2, item 8: o campo \"valor unitário\" "
                                      "(10.000.000.000.000) não cabe no arquivo.";
        QTest::newRow("character")
            << "1" << 1.0 << "Marca→"
            << "Lote 2, item 8: o caractere \"→\" não pode ser gravado no arquivo.";
    }
    // Three good items of lot 1 come before the bad item of lot 2, so the writing has already
    // produced some records when it fails.
    void failuresLeaveTheFileAlone()
    {
        QFETCH(QString, quantity);
        QFETCH(double, unitValue);
        QFETCH(QString, brand);
        QFETCH(QString, message);
        Sample p;
        p.addLot(lot(1));
        p.addLot(lot(2));
        for (int n = 1; n <= 3; ++n)
            p.addItem(item(1, n, QStringLiteral("1")));
        ItemRow bad = item(2, 8, quantity);
        bad.VL_UNITARIO = unitValue;
        bad.DS_MARCA = brand;
        p.addItem(bad);

        // Written in one pass into the save's temporary file: the user's file stays as it was.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("proposta.txt"));
        // Content the failed save must leave untouched.
        TestSupport::writeFile(path, "old");
        try {
            saveProposalFile(path, p);
            QFAIL("no error");
        } catch (const ProposalError &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(TestSupport::readFile(path), QByteArray("old"));
        // Only the user's file remains: no temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"proposta.txt"});
    }

    // The emoji has no Windows-1252 form; the error names the header as the place.
    void headerCharacterTheFileCannotHold()
    {
        Sample p;
        p.values.observacoes = QStringLiteral("ok 😀");
        try {
            p.written();
            QFAIL("no error");
        } catch (const ProposalError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Cabeçalho: o caractere \"😀\" não pode ser gravado no "
                                    "arquivo."));
        }
    }

    // The first save writes the fixture identically. A bad quantity must then throw and leave that
    // saved file unchanged, and a path inside a missing folder must throw as well.
    void savingKeepsTheOldFileWhenItFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("proposta.txt"));
        Sample p = fixture("proposta_valor.txt");
        saveProposalFile(path, p);
        const QByteArray saved = TestSupport::readFile(path);
        QCOMPARE(saved, TestSupport::readFile(TestSupport::fixturePath("proposta_valor.txt")));

        p.items[0].QT_ITEM = QStringLiteral("x");
        QVERIFY_THROWS_EXCEPTION(ProposalError, saveProposalFile(path, p));
        QCOMPARE(TestSupport::readFile(path), saved);
        QVERIFY_THROWS_EXCEPTION(
            ProposalError, saveProposalFile(dir.filePath(QStringLiteral("no/such/dir.txt")), p));
    }

    // What the user reads when a save fails: the file named, the system's reason in
    // Portuguese (the system's own texts are English, and Qt says "Unknown error" where it
    // has none).
    void failedSaveIsToldInPortuguese_data()
    {
        QTest::addColumn<QString>("target"); // "@" stands for a temporary folder
        QTest::addColumn<QString>("reason");
        QTest::newRow("no space left") << "/dev/full"
                                       << "não há espaço livre no disco";
        QTest::newRow("missing folder") << "@/nao-existe/PROPOSTA.TXT"
                                        << "a pasta não existe";
        QTest::newRow("a folder") << "@"
                                  << "o caminho informado é uma pasta, não um arquivo";
        QTest::newRow("folder without permission")
            << "@/trancada/PROPOSTA.TXT"
            << "não há permissão para gravar nesta pasta ou neste arquivo";
    }
    // Each target fails for its own reason. The "@" row uses the temporary folder itself as the
    // file path.
    void failedSaveIsToldInPortuguese()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        target.replace(u'@', dir.path());
        const Sample p = fixture("proposta_valor.txt");
        // The folder is left with only read and execute for its owner. If it stays writable, as it
        // does for a user with full access, the save could succeed, so the row is skipped.
        if (QFileInfo(target).path().endsWith(u"/trancada")) {
            QVERIFY(QDir().mkpath(QFileInfo(target).path()));
            QFile::setPermissions(QFileInfo(target).path(), QFile::ReadOwner | QFile::ExeOwner);
            if (QFileInfo(QFileInfo(target).path()).isWritable())
                QSKIP("running as a user who writes anywhere");
        }
        QString message;
        try {
            // Writes straight to the device through writeProposal rather than through
            // saveProposalFile.
            if (target == u"/dev/full") {
                if (QSysInfo::productType() == u"windows")
                    QSKIP("Windows has no device that is always full");
                // A device that takes no byte: the same write as a save's, unbuffered so that
                // the failure comes from the write itself.
                QFile full(target);
                if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                    QSKIP("no /dev/full here");
                writeProposal(full, p);
            } else {
                saveProposalFile(target, p);
            }
            QFAIL("no error");
        } catch (const ProposalError &e) {
            message = e.message();
        }
        // The path in the message uses native separators.
        QCOMPARE(message,
                 QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.")
                     .arg(QDir::toNativeSeparators(target), reason));
    }

    // The temporary copies a killed program left go at the next start; the folder of an
    // export under way stays, however long it takes.
    void leftTemporaryFoldersSwept()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("temporarios"));
        // A live WorkFolder under base stands for an export under way; it and its file must
        // survive the sweep.
        const WorkFolder live(base);
        QVERIFY(live.isValid());
        TestSupport::writeFile(live.filePath(QStringLiteral("planilha.xlsx")), "em uso");

        // A folder left with a lock file that names a process that no longer runs.
        const QString killed = base + QStringLiteral("/deixada");
        QVERIFY(QDir().mkpath(killed));
        TestSupport::writeFile(killed + QStringLiteral("/planilha.xlsx"), "preços");
        // The lock of a process that is gone.
        TestSupport::writeFile(killed + QStringLiteral("/.em-uso.lock"),
                               "2147483000\nofertix\n" + QSysInfo::machineHostName().toUtf8()
                                   + "\n");
        // Killed before it took its lock, a while ago.
        const QString unlocked = base + QStringLiteral("/sem-trava");
        QVERIFY(QDir().mkpath(unlocked));
        const qint64 hourAgo = QDateTime::currentSecsSinceEpoch() - 3600;
        // Both the access time and the modification time are set an hour back, so the unlocked
        // folder looks as if it was left a while ago.
        utimbuf times{time_t(hourAgo), time_t(hourAgo)};
        if (::utime(QFile::encodeName(unlocked).constData(), &times) != 0)
            QSKIP("this system does not set a folder's time");

        // Two folders go, the one with the dead lock and the old one without a lock; only the live
        // folder remains, with its file intact.
        QCOMPARE(sweepWorkFolders(base), 2);
        QCOMPARE(QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(live.path()).fileName()});
        QCOMPARE(TestSupport::readFile(live.filePath(QStringLiteral("planilha.xlsx"))),
                 QByteArray("em uso"));
    }
};

OFERTIX_CORE_TEST_MAIN(TestWriting)
#include "tst_writing.moc"
