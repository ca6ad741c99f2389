/*
 * Tests for reading the proposal text file: "|"-separated records, one per line, whose first field
 * gives the kind. In the data, C carries the supplier header, H a lot, and any other kind, even an
 * empty one, is read as an item. readProposalFile takes a path and readProposal a QIODevice.
 * readBytes feeds bytes through an in-memory buffer, and FailingDevice makes reads fail after its
 * bytes run out. The cases cover values taken from fixture files, error messages with line
 * numbers, last records that are cut off, which lot an item joins, Ctrl-Z as an end marker, and
 * failures to open or read.
 */
#include "CoreTestMain.h"
#include "Fixtures.h"
#include "proposal/Proposal.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalReader.h"

#include <QBuffer>

#include <algorithm>

namespace {

// The bytes are taken by value so that the buffer can point at a local, non-const copy. Errors
// thrown by readProposal pass to the caller.
void readBytes(Proposal &p, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    readProposal(buffer, p);
}

// Hands out its bytes in small reads, then fails as a disk or network share can.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {}

protected:
    // Hands out at most 8 bytes per call, so the reader sees many partial reads. Once all bytes
    // are out it returns -1 with an error string, not 0 (end of file). The 36 bytes used below
    // arrive as 8, 8, 8, 8 and 4, and the next read fails.
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_pos >= m_bytes.size()) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 n = std::min<qint64>({maxSize, 8, m_bytes.size() - m_pos});
        memcpy(data, m_bytes.constData() + m_pos, n);
        m_pos += n;
        return n;
    }
    // Writes are refused; the device is only opened for reading.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    // Offset of the next byte to hand out.
    qint64 m_pos = 0;
};

// Returns the first item with the code. qFatal stops the run when none matches, so a missing item
// fails loudly instead of yielding a bad reference.
const ItemRow &itemWithCode(const Proposal &p, int code)
{
    for (const ItemRow &item : p.items) {
        if (item.CD_ITEM == code)
            return item;
    }
    qFatal("no item %d", code);
}

} // namespace

class TestReading : public QObject
{
    Q_OBJECT

private slots:
    // Reads a fixture file by path and checks that header fields, lot rows and item rows are
    // filled as stored.
    void readsAFileInWrittenForm()
    {
        Proposal p;
        readProposalFile(TestSupport::fixturePath("proposta_valor.txt"), p);
        const ProposalValues &v = p.values;
        QCOMPARE(v.cdFornecedor, QStringLiteral("00000000"));
        QCOMPARE(v.documento, QStringLiteral("00000000000000"));
        QCOMPARE(v.tipoDocumento, QStringLiteral("CNPJ"));
        QVERIFY(v.cpfCnpj.isEmpty());
        // 0 here with CNPJ; the next test reads 1 with CPF.
        QCOMPARE(v.intPosCpf, 0);
        // Kept exactly as read, padding included.
        QCOMPARE(v.nmFornecedor, QStringLiteral("Papelaria São João Ltda").leftJustified(50));
        QCOMPARE(v.numRua, QStringLiteral("0000000045"));
        QCOMPARE(v.objeto.trimmed(),
                 QStringLiteral("Aquisição de material de expediente – “lote único”"));
        QCOMPARE(v.observacoes.trimmed(), QStringLiteral("Entrega no almoxarifado €"));
        QCOMPARE(v.dtValidade, QStringLiteral("31/12/2020"));
        QCOMPARE(v.dtPrazo, QStringLiteral("15/04/2020"));
        QCOMPARE(v.ugCNPJ, QStringLiteral("11222333000181"));
        QVERIFY(v.codPorte.isEmpty() && v.porteEmpresarial.isEmpty());
        // This is the lot number of the last H record, not a lot the items are tied to.
        QCOMPARE(v.noLote, QStringLiteral("00003")); // the lot record read last
        QCOMPARE(v.flVlrPerc, QStringLiteral("0"));

        QCOMPARE(int(p.lots.size()), 3);
        QCOMPARE(p.lots.at(1).NO_LOTE, 2);
        QCOMPARE(p.lots.at(0).NO_LICITACAO, 7);
        // Fields are fixed width, so lot descriptions keep their full padded length.
        QCOMPARE(p.lots.at(0).DS_LOTE.size(), 100);
        QCOMPARE(int(p.items.size()), 4);
        const ItemRow &pen = itemWithCode(p, 1);
        // The quantity stays text with its leading zeros; the total of 1500 × 2.5 = 3750 is read
        // from the file.
        QCOMPARE(pen.QT_ITEM, QStringLiteral("000000001500,0000"));
        QCOMPARE(pen.VL_UNITARIO, 2.5);
        QCOMPARE(pen.VL_TOTAL, 3750.0);
        QCOMPARE(pen.CD_LCTO, 1);
        QCOMPARE(pen.DS_ITEM.size(), 2000);
        QCOMPARE(pen.DS_MARCA, QStringLiteral("Bic").leftJustified(40));
        QCOMPARE(pen.PERC_DESC, 0.0);
        QCOMPARE(p.itemsOfLot(3).size(), size_t(1));
        // The lot 3 item is reached through the lot index, and its lot fields are copied from its
        // lot record.
        const ItemRow &soap = p.items[size_t(p.itemsOfLot(3).front())];
        QCOMPARE(soap.DS_ITEM.trimmed(), QStringLiteral("Sabão em pó"));
        QCOMPARE(soap.NO_LOTE, 3);
        QCOMPARE(soap.DS_LOTE.trimmed(), QStringLiteral("Limpeza"));
    }

    // Goes through readBytes, so the same reader runs on an in-memory copy without opening the
    // file.
    void readsTheBodysFile()
    {
        Proposal p;
        readBytes(p, TestSupport::readFile(TestSupport::fixturePath("proposta_desconto.txt")));
        const ProposalValues &v = p.values;
        QCOMPARE(v.cdFornecedor, QStringLiteral("00012345"));
        QCOMPARE(v.nmFornecedor, QStringLiteral("Comércio Ñandu"));
        QCOMPARE(v.tipoDocumento, QStringLiteral("CPF"));
        QCOMPARE(v.cpfCnpj, QStringLiteral("123.456.789-09"));
        QCOMPARE(v.intPosCpf, 1);
        QCOMPARE(v.codPorte, QStringLiteral("-3"));
        QCOMPARE(v.porteEmpresarial, QStringLiteral("Empresa de pequeno porte (EPP)"));
        QCOMPARE(v.dtValidade, QStringLiteral("00/00/0000"));
        QCOMPARE(v.avaliacao, QStringLiteral("por Item"));
        // The last lot record decides the pricing mode; each row keeps its own flag.
        QCOMPARE(v.flVlrPerc, QStringLiteral("1"));
        QCOMPARE(p.lots.at(0).FL_VLRPERC, QStringLiteral("0"));
        QCOMPARE(p.lots.at(0).TP_MODALIDADE, QStringLiteral("Concorrencia Publica"));

        QCOMPARE(int(p.items.size()), 4); // blank lines hold no item
        const ItemRow &card = itemWithCode(p, 7);
        QCOMPARE(card.QT_ITEM, QStringLiteral("1.500,0000"));
        QCOMPARE(card.CD_LCTO, 99);
        QCOMPARE(card.PERC_DESC, 12.5);
        QCOMPARE(card.VLR_DESC, 0.3125);
        QCOMPARE(card.NO_LOTE, 5);
        QVERIFY(!itemWithCode(p, 3).CD_LCTO); // short record: missing fields are empty

        const ItemRow &banner = itemWithCode(p, 1);
        QCOMPARE(banner.NO_LOTE, 6);
        QCOMPARE(banner.DS_LOTE, QStringLiteral("Banners"));
        QVERIFY(!banner.VL_UNITARIO && !banner.VL_TOTAL);
        // Neither value is set, yet the discount is 100.
        QCOMPARE(banner.PERC_DESC, 100.0);
        // Its last field lacks the closing "|": read as empty.
        const ItemRow &sticker = itemWithCode(p, 2);
        QCOMPARE(sticker.VLR_DESC, 0.0);
        QVERIFY(!sticker.CD_LCTO);
    }

    void malformedFileStopsWithTheLineAndField()
    {
        Proposal p;
        try {
            readProposalFile(TestSupport::fixturePath("proposta_invalida.txt"), p);
            QFAIL("no error");
        } catch (const ProposalError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Linha 4: O campo \"valor unitário\" contém \"abc\", que "
                                    "não é um número válido."));
        }
        // What was read before the failing line stays.
        QCOMPARE(int(p.lots.size()), 1);
        QCOMPARE(int(p.items.size()), 1);
        QCOMPARE(p.values.nmFornecedor, QStringLiteral("Fornecedor"));
    }

    // Each row gives the file bytes and the exact message the refusal must carry.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        // 21 separators after "b|" put "x" in the 26th field of the header, the company-size code.
        QTest::newRow("company size")
            << QByteArray("C|1|a|b|") + QByteArray(21, '|') + "x|\r\n"
            << "Linha 1: O código do porte empresarial \"x\" não é um número inteiro.";
        // The fifth field of an H record is the lot number and must be an integer.
        QTest::newRow("lot number")
            << QByteArray("C|1|\r\nH|P|2019|1|1a|\r\n")
            << "Linha 2: O campo \"número do lote\" contém \"1a\", que não é um número inteiro "
               "válido.";
        // The unit value is refused when it uses "." grouping.
        QTest::newRow("grouped real")
            << QByteArray("H|P|2019|1|1|\r\nX|1|d|1|1.000,5|\r\n")
            << "Linha 2: O campo \"valor unitário\" contém \"1.000,5\", que não é um número "
               "válido.";
        QTest::newRow("item code")
            << QByteArray("H|P|2019|1|1|\r\nX|1,5|\r\n")
            << "Linha 2: O campo \"código do item\" contém \"1,5\", que não é um número "
               "inteiro válido.";
        // Items nobody would see and the next save would drop.
        const QString orphan = QStringLiteral(
            "O item está antes do primeiro lote do arquivo e não pertence a nenhum lote.");
        // An item is refused even when a C header comes before it.
        QTest::newRow("item above the first lot")
            << QByteArray("C|1|\r\nX|1|d|1|\r\nH|P|2019|1|1|\r\nX|2|d|1|\r\n")
            << "Linha 2: " + orphan;
        QTest::newRow("empty kind above the first lot")
            << QByteArray("|1|d|1|\nH|P|2019|1|1|\n") << "Linha 1: " + orphan;
        QTest::newRow("blank lines count as lines")
            << QByteArray("\r\n\r\nA|1|\r\n") << "Linha 3: " + orphan;
        const QString noLot = QStringLiteral("O arquivo não contém nenhum lote.");
        QTest::newRow("header only") << QByteArray("C|1|Nome|\r\n") << noLot;
        QTest::newRow("empty file") << QByteArray() << noLot;
        QTest::newRow("blank lines only") << QByteArray("\r\n\n  \r\n") << noLot;
        // Ctrl-Z (0x1A) ends reading, so the lot after it is never seen.
        QTest::newRow("lot after Ctrl-Z")
            << QByteArray("C|1|Nome|\r\n\x1aH|P|2019|1|1|\r\n") << noLot;
        // A file cut while it was copied or written: the last record has no line end and
        // not all of its fields.
        const QByteArray lot = "H|P|2019|1|1|Lote|D|0|\r\n";
        const QString cut
            = QStringLiteral("o arquivo parece cortado; o último registro está incompleto.");
        // The first item is whole; the cut one, without a line end, is reported at its own line.
        QTest::newRow("cut inside an item")
            << lot + "X|1|Caneta|10|2,5|25|UN|Bic|0|0|1|\r\nX|2|Lápis|10|1,5"
            << "Linha 3: " + cut;
        // A last record without a line end that lacks its final "|" is cut, though the same record
        // with a line end would be read.
        QTest::newRow("cut before an item's last separator")
            << lot + "X|2|Lápis|10|1,5|15|UN||0|0|2"
            << "Linha 2: " + cut;
        // A bare kind with no line end is cut too.
        QTest::newRow("cut after the kind") << lot + "X|1|d|1|||UN||0|0|1|\r\nX"
                                            << "Linha 3: " + cut;
        QTest::newRow("cut inside a lot") << lot + "H|P|2019|1|2|Lo"
                                          << "Linha 2: " + cut;
    }

    // The last record without its line end is whole when it holds every field of its kind,
    // and a record cut short with its line end is read as the body wrote it.
    void lastRecordWithoutLineEnd_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("items");
        const QByteArray lot = "H|P|2019|1|1|Lote|D|0|\r\n";
        // A whole item record has eleven fields, each closed by "|".
        QTest::newRow("whole item") << lot + "X|1|d|1|2|2|UN|Bic|0|0|1|" << 1;
        // Spaces after the last separator do not make the record cut.
        QTest::newRow("whole item, spaces after") << lot + "X|1|d|1|2|2|UN|Bic|0|0|1|  " << 1;
        QTest::newRow("whole lot") << lot + "H|P|2019|1|2|Lote|D|0|" << 0;
        QTest::newRow("short item with its line end") << lot + "X|1|d|1|\r\n" << 1;
        // A trailing line of spaces holds no record.
        QTest::newRow("blank last line") << lot + "X|1|d|1|\r\n  " << 1;
    }
    void lastRecordWithoutLineEnd()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, items);
        Proposal p;
        readBytes(p, file);
        QCOMPARE(int(p.items.size()), items);
    }
    // The macro checks the exception type; the second read then compares the message.
    void refusals()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        Proposal p;
        QVERIFY_THROWS_EXCEPTION(ProposalError, readBytes(p, file));
        try {
            readBytes(p, file);
        } catch (const ProposalError &e) {
            QCOMPARE(e.message(), message);
        }
    }

    // A short header fills what it has, and clears values from an earlier read, such as rua,
    // instead of keeping them.
    void shortHeaderRecord()
    {
        Proposal p;
        p.values.rua = QStringLiteral("left by an earlier file");
        readBytes(p, "C|00000001|Nome|\r\nH|P|2019|1|1|\r\n");
        QCOMPARE(p.values.cdFornecedor, QStringLiteral("00000001"));
        QCOMPARE(p.values.nmFornecedor, QStringLiteral("Nome"));
        QVERIFY(p.values.documento.isEmpty());
        QVERIFY(p.values.rua.isEmpty());
        QVERIFY(p.values.codPorte.isEmpty());
        QCOMPARE(int(p.lots.size()), 1);
    }

    // Each item takes the lot fields of the nearest H record above it, so a repeated lot 1 brings
    // its new description. Ctrl-Z right after item 3 still lets that record be read, but item 4
    // after it is dropped, leaving 2 items.
    void itemsBelongToTheNearestLotAbove()
    {
        Proposal p;
        p.values.noLote = QStringLiteral("42"); // left by an earlier file: not this file's lot
        readBytes(p,
                  "H|Pregao|2019|12|1|Lote 1|Desc|0|\n"
                  "H|Leilao|2020|13|2|Lote 2|Desc|0|\n"
                  "X|2|d|1|\n"
                  "H|Pregao|2019|12|1|Lote 1 again|Desc|0|\n"
                  "X|3|d|1|\x1a"
                  "X|4|after the end|1|\n");
        QCOMPARE(int(p.items.size()), 2);
        const ItemRow &second = itemWithCode(p, 2);
        QCOMPARE(second.TP_MODALIDADE, QStringLiteral("Leilao"));
        QCOMPARE(second.AA_LICITACAO, 2020);
        QCOMPARE(second.NO_LICITACAO, 13);
        QCOMPARE(second.NO_LOTE, 2);
        QCOMPARE(second.DS_LOTE, QStringLiteral("Lote 2"));
        QCOMPARE(itemWithCode(p, 3).DS_LOTE, QStringLiteral("Lote 1 again"));
    }

    // A missing path and a directory each get their own reason in the message.
    void unopenableFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "/nonexistent/x.txt"
                                 << "o arquivo não existe";
        QTest::newRow("directory") << QString::fromLatin1(OFERTIX_FIXTURES_DIR)
                                   << "o caminho informado é uma pasta, não um arquivo";
    }
    void unopenableFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        Proposal p;
        try {
            readProposalFile(path, p);
            QFAIL("no error");
        } catch (const ProposalError &e) {
            // The message quotes the path as given, followed by the reason.
            QCOMPARE(
                e.message(),
                QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(path, reason));
        }
    }

    // A failing read must not pass for the end of the file: the part read would open as the
    // whole proposal and the next save would write the rest away.
    void failingReadIsAnError()
    {
        Proposal p;
        FailingDevice device("C|1|Nome|\r\nH|P|2019|1|1|\r\nX|1|d|1|\r\n");
        // Unbuffered mode sends each read straight to readData, so the 8-byte pieces and the final
        // -1 reach the reader unchanged.
        QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        try {
            readProposal(device, p);
            QFAIL("no error");
        } catch (const ProposalError &e) {
            // The device's own text is no Portuguese: it is not shown.
            QCOMPARE(e.message(), QStringLiteral("Não foi possível ler o arquivo."));
        }
    }

    // Loads the example file and counts its lots and items.
    void theExampleLoads()
    {
        // The file the README offers to try the program with.
        const QString path
            = QStringLiteral(OFERTIX_FIXTURES_DIR "/../../examples/"
                                                  "PROPOSTA_PREGAO_00027_2025_00000000000000.TXT");
        Proposal p;
        readProposalFile(path, p);
        QCOMPARE(int(p.lots.size()), 3);
        QCOMPARE(int(p.items.size()), 11);
        QCOMPARE(p.values.cdFornecedor, QStringLiteral("00000000"));
        // At least one description must hold "ç" or "ã", showing that accented text is decoded
        // into those characters.
        QVERIFY(std::any_of(p.items.begin(), p.items.end(), [](const ItemRow &item) {
            return item.DS_ITEM.contains(u'ç') || item.DS_ITEM.contains(u'ã');
        }));
    }
};

// As in the other test file, this macro and the moc include set up the test's main and meta-object
// code.
OFERTIX_CORE_TEST_MAIN(TestReading)
#include "tst_reading.moc"
