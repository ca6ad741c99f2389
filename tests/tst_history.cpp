#include "CoreTestMain.h"
#include "Fixtures.h"
#include "Waits.h"

#include "history/PriceHistory.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalReader.h"
#include "proposal/ProposalWriter.h"
#include "session/HistoryService.h"
#include "session/PendingRecordings.h"
#include "session/PriceSuggestions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#if OFERTIX_TEST_NETWORK
#include "Relay.h"

#include <QTcpServer>
#include <QTcpSocket>
#endif
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>

using namespace History;

// The same rules hold on both stores: every test that takes a backend runs on a SQLite file,
// and on PostgreSQL when OFERTIX_TEST_POSTGRES holds a server's URL (tools/with-postgres.sh
// starts one for the test command).
// PostgresWords is a server where pg_trgm could not be created: its own word ranking orders
// the similar descriptions.
enum class Backend { Sqlite, Postgres, PostgresWords };
Q_DECLARE_METATYPE(Backend)

namespace {

const char noServer[] = "OFERTIX_TEST_POSTGRES is not set: no PostgreSQL server to test against "
                        "(tools/test.sh starts one through tools/with-postgres.sh)";

const QString busyMessage = QStringLiteral("O histórico de preços está em uso por outra janela "
                                           "ou outro programa, que não o liberou a tempo. Tente "
                                           "de novo em instantes.");

QString serverUrl()
{
    return qEnvironmentVariable("OFERTIX_TEST_POSTGRES");
}

// A connection of the test's own, beside the store's: to hold a lock, tamper with the schema
// or end the store's connection.
class RawConnection
{
public:
    explicit RawConnection(const QString &location)
        : m_name(QUuid::createUuid().toString())
    {
        if (location.startsWith(u"postgresql://")) {
            const QUrl url(location);
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
            db.setHostName(url.host());
            db.setPort(url.port(5432));
            db.setDatabaseName(url.path().mid(1));
            db.setUserName(url.userName());
            db.setPassword(url.password());
        } else {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(location);
        }
        if (!database().open())
            qFatal("%s", qPrintable(database().lastError().text()));
    }
    ~RawConnection()
    {
        database().close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }
    void exec(const QString &sql) const
    {
        QSqlQuery query(database());
        if (!query.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    }

private:
    QString m_name;
};

RecordedItem item(const QString &description, const QString &unit, double value)
{
    RecordedItem row;
    row.lot = 1;
    row.code = 1;
    row.description = description;
    row.unit = unit;
    row.quantity = 10;
    row.brand = QStringLiteral("Marca");
    row.unitValue = value;
    return row;
}

RecordedProposal proposalOf(int tenderNumber,
                            const QDate &savedOn,
                            std::vector<RecordedItem> items,
                            const QString &participant = QStringLiteral("11222333000181"))
{
    RecordedProposal proposal;
    proposal.bodyCnpj = QStringLiteral("82892282000143");
    proposal.bodyName = QStringLiteral("Prefeitura Municipal de Exemplo");
    proposal.modality = QStringLiteral("Pregao");
    proposal.tenderNumber = tenderNumber;
    proposal.tenderYear = savedOn.year();
    proposal.participantDocument = participant;
    proposal.savedAt = QDateTime(savedOn, QTime(10, 0));
    proposal.items = std::move(items);
    return proposal;
}

// A body's file with one lot; `values` prices its items by unit value (0 leaves one unpriced).
Proposal bodyProposal(int tenderNumber,
                      const QList<QPair<QString, QString>> &items,
                      const QList<double> &values = {})
{
    Proposal proposal;
    ProposalValues &v = proposal.values;
    v.cdFornecedor = QStringLiteral("00000000");
    v.nmFornecedor = QStringLiteral("Papelaria Exemplo");
    v.documento = QStringLiteral("11222333000181");
    v.ugCNPJ = QStringLiteral("82892282000143");
    v.ugCidade = QStringLiteral("Prefeitura Municipal de Exemplo");
    v.ugEstado = QStringLiteral("Estado de Santa Catarina");
    v.tpModalidade = QStringLiteral("Pregao");
    v.anoLicitacao = QStringLiteral("2025");
    v.noLicitacao = QString::number(tenderNumber);
    v.noLote = QStringLiteral("1");
    v.flVlrPerc = QStringLiteral("0");
    LotRow lot;
    lot.TP_MODALIDADE = v.tpModalidade;
    lot.AA_LICITACAO = 2025;
    lot.NO_LICITACAO = tenderNumber;
    lot.NO_LOTE = 1;
    lot.DS_LOTE = QStringLiteral("Lote 1");
    lot.FL_VLRPERC = v.flVlrPerc;
    proposal.addLot(lot);
    for (qsizetype i = 0; i < items.size(); ++i) {
        ItemRow row = itemOfLot(lot);
        row.CD_ITEM = int(i) + 1;
        row.CD_LCTO = int(i) + 1;
        row.DS_ITEM = items[i].first;
        row.UN_MEDIDA = items[i].second;
        row.QT_ITEM = QStringLiteral("10");
        const double value = i < values.size() ? values[i] : 0;
        row.VL_UNITARIO = value;
        row.VL_TOTAL = value * 10;
        row.PERC_DESC = 0.0;
        if (value > 0)
            row.DS_MARCA = QStringLiteral("Marca");
        proposal.addItem(row);
    }
    return proposal;
}

std::vector<int> allItems(const Proposal &proposal)
{
    std::vector<int> ids;
    for (size_t i = 0; i < proposal.items.size(); ++i)
        ids.push_back(int(i));
    return ids;
}

QString failureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const ProposalError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // An empty store on the backend; false when that backend is not there to test.
    bool emptyLocation(Backend backend, QString &location)
    {
        if (backend == Backend::Sqlite) {
            location = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)
                                      + QStringLiteral("/historico.sqlite"));
            return true;
        }
        location = serverUrl();
        if (location.isEmpty())
            return false;
        const RawConnection server(location);
        server.exec(QStringLiteral("SET client_min_messages = warning"));
        server.exec(QStringLiteral(
            "DROP TABLE IF EXISTS item, proposta, versao_esquema, palavra, descricao CASCADE"));
        return true;
    }

    static void backendRows()
    {
        QTest::addColumn<Backend>("backend");
        QTest::newRow("sqlite") << Backend::Sqlite;
        QTest::newRow("postgresql") << Backend::Postgres;
    }

    // Proposal files in a folder of their own: `count` priced ones with tender numbers from 1.
    QString folderOfPricedFiles(int count)
    {
        const QString folder = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(folder);
        for (int n = 1; n <= count; ++n) {
            saveProposalFile(folder + QStringLiteral("/proposta_%1.txt").arg(n),
                             bodyProposal(n,
                                          {{QStringLiteral("Caneta azul"), QStringLiteral("UN")},
                                           {QStringLiteral("Papel A4"), QStringLiteral("RESMA")}},
                                          {1.5 + n, 20.0 + n}));
        }
        return folder;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Recordings kept for a server out of reach go to the tests' own data folder.
        QStandardPaths::setTestModeEnabled(true);
        // Run as another program by a test, this one shares the file with it.
        if (!qEnvironmentVariableIsSet("OFERTIX_TEST_CHILD"))
            QFile::remove(PendingRecordings::filePath());
    }

    void testFolded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("accents and case")
            << QStringLiteral("Papel  Sulfite A4 ÁGUA") << QStringLiteral("papel sulfite a4 agua");
        QTest::newRow("cedilla and tilde") << QStringLiteral("AÇÚCAR Refinado, São João")
                                           << QStringLiteral("acucar refinado, sao joao");
        QTest::newRow("blanks of every kind")
            << QStringLiteral("\t caneta\u00a0 esferográfica \n azul  ")
            << QStringLiteral("caneta esferografica azul");
        QTest::newRow("decomposed input")
            << QStringLiteral("cafe\u0301 moi\u0308do") << QStringLiteral("cafe moido");
        QTest::newRow("every letter of Latin-1")
            << QStringLiteral("ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß àáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ")
            << QStringLiteral("aaaaaaæceeeeiiiiðnooooo×øuuuuyþß aaaaaaæceeeeiiiiðnooooo÷øuuuuyþy");
        QTest::newRow("letters of the code page beyond Latin-1")
            << QStringLiteral("Šão Žé Ÿ") << QStringLiteral("sao ze y");
        QTest::newRow("symbols kept")
            << QStringLiteral("75 g/m² – nº 2") << QStringLiteral("75 g/m² – nº 2");
    }

    void testFolded()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(folded(text), expected);
    }

    // Every character of the planes a description may hold folds as decomposing it, dropping
    // its marks, lowering its case and simplifying its blanks would: the table's quick path
    // is checked against the rule it stands for.
    void testFoldedIsDecomposition()
    {
        const auto byTheRule = [](const QString &text) {
            QString kept;
            for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
                const QChar::Category category = c.category();
                if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
                    && category != QChar::Mark_Enclosing)
                    kept += c;
            }
            return kept.toLower().simplified();
        };
        for (char32_t c = 1; c < 0x3000; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const QString one = QString::fromUcs4(&c, 1);
            const QString text = u"  Ab" + one + u" x" + one + one + u"\t" + one + u"Z ";
            QCOMPARE(folded(text), byTheRule(text.trimmed()));
        }
    }

    void testRecordOf_data()
    {
        QTest::addColumn<QString>("pricing");
        QTest::addColumn<int>("recorded");
        QTest::addColumn<bool>("withDiscount");
        // Item 1 has a unit value only, item 2 a discount only, item 3 neither.
        QTest::newRow("unit value") << QStringLiteral("0") << 1 << false;
        QTest::newRow("discount") << QStringLiteral("1") << 1 << true;
    }

    void testRecordOf()
    {
        QFETCH(QString, pricing);
        QFETCH(int, recorded);
        QFETCH(bool, withDiscount);
        Proposal proposal = bodyProposal(27,
                                         {{QStringLiteral(" Caneta azul "), QStringLiteral("UN ")},
                                          {QStringLiteral("Lápis"), QStringLiteral("UN")},
                                          {QStringLiteral("Borracha"), QStringLiteral("UN")}});
        proposal.values.flVlrPerc = pricing;
        proposal.items[0].VL_UNITARIO = 2.5;
        proposal.items[0].QT_ITEM = QStringLiteral("1.500,0000");
        proposal.items[1].PERC_DESC = 12.5;
        const QDateTime savedAt(QDate(2025, 3, 4), QTime(15, 30));
        const RecordedProposal r = recordOf(proposal, savedAt);
        QCOMPARE(r.bodyCnpj, QStringLiteral("82892282000143"));
        QCOMPARE(r.bodyName, QStringLiteral("Prefeitura Municipal de Exemplo"));
        QCOMPARE(r.modality, QStringLiteral("Pregao"));
        QCOMPARE(r.tenderNumber, 27);
        QCOMPARE(r.tenderYear, 2025);
        QCOMPARE(r.participantDocument, QStringLiteral("11222333000181"));
        QCOMPARE(r.savedAt, savedAt);
        QCOMPARE(int(r.items.size()), recorded);
        const RecordedItem &first = r.items.front();
        if (withDiscount) {
            QCOMPARE(first.description, QStringLiteral("Lápis"));
            QCOMPARE(first.discount, std::optional<double>(12.5));
        } else {
            QCOMPARE(first.description, QStringLiteral("Caneta azul"));
            QCOMPARE(first.unit, QStringLiteral("UN"));
            QCOMPARE(first.quantity, 1500.0);
            QCOMPARE(first.unitValue, std::optional<double>(2.5));
            QVERIFY(!first.discount);
        }
    }

    void testRecordReplaces_data() { backendRows(); }

    void testRecordReplaces()
    {
        QFETCH(Backend, backend);
        QString location;
        if (!emptyLocation(backend, location))
            QSKIP(noServer);
        const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);
        const QDate day(2025, 5, 2);
        store->record(proposalOf(7,
                                 day,
                                 {item(QStringLiteral("Caneta azul"), QStringLiteral("UN"), 1.5),
                                  item(QStringLiteral("Papel A4"), QStringLiteral("RESMA"), 20)}));
        QCOMPARE(store->stats().proposals, 1);
        QCOMPARE(store->stats().items, 2);

        // The same proposal saved again: its rows are the new ones only.
        store->record(
            proposalOf(7, day, {item(QStringLiteral("Caneta azul"), QStringLiteral("UN"), 1.75)}));
        QCOMPARE(store->stats().proposals, 1);
        QCOMPARE(store->stats().items, 1);
        QCOMPARE(store->lastPrice(u"caneta AZUL", u"un")->unitValue, std::optional<double>(1.75));
        QVERIFY(!store->lastPrice(u"Papel A4", u"RESMA"));

        // Another participant, or another tender, is another proposal.
        store->record(proposalOf(7,
                                 day,
                                 {item(QStringLiteral("Caneta azul"), QStringLiteral("UN"), 1.6)},
                                 QStringLiteral("cpf12345678909")));
        store->record(
            proposalOf(8, day, {item(QStringLiteral("Caneta azul"), QStringLiteral("UN"), 1.7)}));
        QCOMPARE(store->stats().proposals, 3);
        QCOMPARE(store->stats().items, 3);

        // Reopened, everything is still there.
        const std::unique_ptr<PriceHistory> again = PriceHistory::open(location);
        QCOMPARE(again->stats().proposals, 3);
    }

    void testSuggest_data()
    {
        QTest::addColumn<Backend>("backend");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("tender");
        const struct
        {
            const char *name;
            const char *description;
            const char *unit;
            bool found;
            bool exact;
            double value;
            int tender;
        } cases[] = {
            {"exact, the latest of two saves",
             "caneta esferográfica azul",
             "UN",
             true,
             true,
             1.35,
             2},
            {"exact on the unit, before a later similar",
             "Papel Sulfite A4 Branco",
             "resma",
             true,
             true,
             20.0,
             1},
            {"other unit: similar, the latest",
             "Papel sulfite A4 branco",
             "PCT",
             true,
             false,
             95.0,
             2},
            {"similar words", "Detergente neutro 500 ml frasco", "FRASCO", true, false, 2.5, 1},
            // Quotes, a backslash and braces reach the server's searches as they are.
            {"quotes and braces",
             "Cabo \"HDMI\" 2 m, \\ {ultra} preto",
             "UN",
             true,
             false,
             35.0,
             1},
            {"below the threshold", "Sabão de coco em barra", "UN", false, false, 0, 0},
            {"nothing alike", "Grampeador de mesa", "UN", false, false, 0, 0},
        };
        const struct
        {
            Backend backend;
            const char *name;
        } backends[] = {{Backend::Sqlite, "sqlite"},
                        {Backend::Postgres, "postgresql"},
                        {Backend::PostgresWords, "postgresql without pg_trgm"}};
        for (const auto &[backend, backendName] : backends) {
            for (const auto &c : cases) {
                QTest::addRow("%s: %s", backendName, c.name)
                    << backend << QString::fromUtf8(c.description) << QString::fromUtf8(c.unit)
                    << c.found << c.exact << c.value << c.tender;
            }
        }
    }

    void testSuggest()
    {
        QFETCH(Backend, backend);
        QFETCH(QString, description);
        QFETCH(QString, unit);
        QFETCH(bool, found);
        QFETCH(bool, exact);
        QFETCH(double, value);
        QFETCH(int, tender);
        QString location;
        if (!emptyLocation(backend, location))
            QSKIP(noServer);
        if (backend == Backend::PostgresWords) {
            PriceHistory::open(location);
            RawConnection(location).exec(QStringLiteral("DROP EXTENSION pg_trgm"));
        }
        const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);
        // Recorded out of date order, so that "latest" is the save's date, not the order.
        store->record(proposalOf(
            2,
            QDate(2024, 3, 5),
            {item(QStringLiteral("CANETA  Esferografica AZUL"), QStringLiteral("UN"), 1.35),
             item(QStringLiteral("Papel sulfite A4 branco"), QStringLiteral("CX"), 95)}));
        store->record(proposalOf(
            1,
            QDate(2023, 1, 10),
            {item(QStringLiteral("Caneta esferográfica azul"), QStringLiteral("UN"), 1.1),
             item(QStringLiteral("Papel sulfite A4 branco"), QStringLiteral("RESMA"), 20),
             item(QStringLiteral("Detergente neutro 500 ml"), QStringLiteral("UN"), 2.5),
             item(QStringLiteral("Cabo \"HDMI\" 2 m, \\ {ultra}"), QStringLiteral("UN"), 35)}));
        store->record(
            proposalOf(3,
                       QDate(2022, 6, 1),
                       {item(QStringLiteral("Sabão em pó 1 kg"), QStringLiteral("KG"), 7)}));

        // The item asked about sits among others, as in an open proposal, searched in the same
        // statements: each must get its own answer.
        const Proposal open = bodyProposal(
            99,
            {{QStringLiteral("Grampeador"), QStringLiteral("UN")},
             {description, unit},
             {QStringLiteral("Detergente neutro frasco 500 ml"), QStringLiteral("FR")},
             {QStringLiteral("Sulfite A4 papel branco"), QStringLiteral("PCT")}});
        std::vector<Suggestion> suggestions;
        QHash<int, double> neighbours;
        for (const Suggestion &s : store->suggest(open, {0, 1, 2, 3})) {
            if (s.itemId == 1)
                suggestions.push_back(s);
            else
                neighbours.insert(s.itemId, s.unitValue.value_or(-1));
        }
        QCOMPARE(neighbours, (QHash<int, double>{{2, 2.5}, {3, 95.0}}));
        QCOMPARE(int(suggestions.size()), found ? 1 : 0);
        const std::optional<Suggestion> last = store->lastPrice(description, unit);
        QCOMPARE(last.has_value(), found && exact);
        if (!found)
            return;
        const Suggestion &s = suggestions.front();
        QCOMPARE(s.itemId, 1);
        QCOMPARE(s.exact, exact);
        QCOMPARE(s.unitValue, std::optional<double>(value));
        QCOMPARE(s.tenderNumber, tender);
        QCOMPARE(s.modality, QStringLiteral("Pregao"));
        QCOMPARE(s.brand, QStringLiteral("Marca"));
        QVERIFY(s.similarity >= similarityThreshold && s.similarity <= 1);
        QCOMPARE(s.date.year(), s.tenderYear);
        if (exact) {
            QCOMPARE(s.similarity, 1.0);
            QCOMPARE(last->unitValue, s.unitValue);
            QCOMPARE(last->tenderNumber, s.tenderNumber);
        }
    }

    void testSuggestProgress()
    {
        const std::unique_ptr<PriceHistory> store
            = PriceHistory::open(m_dir.filePath(QStringLiteral("progresso.sqlite")));
        store->record(proposalOf(
            1, QDate(2024, 1, 1), {item(QStringLiteral("Caneta azul"), QStringLiteral("UN"), 1)}));
        QList<QPair<QString, QString>> items;
        for (int i = 0; i < 300; ++i)
            items.append({QStringLiteral("Caneta azul"), QStringLiteral("UN")});
        const Proposal open = bodyProposal(2, items);
        qint64 lastDone = -1;
        const std::vector<Suggestion> all
            = store->suggest(open, allItems(open), [&](qint64 done, qint64 total) {
                  [&] {
                      QVERIFY(done >= lastDone && total == 300);
                  }();
                  lastDone = done;
                  return true;
              });
        QCOMPARE(int(all.size()), 300);
        QCOMPARE(lastDone, 300);
        const std::vector<Suggestion> cancelled
            = store->suggest(open, allItems(open), [](qint64 done, qint64) { return done < 100; });
        QVERIFY(cancelled.empty());
    }

    void testLocked_data() { backendRows(); }

    void testLocked()
    {
        QFETCH(Backend, backend);
        QString location;
        if (!emptyLocation(backend, location))
            QSKIP(noServer);
        const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);
        const RecordedProposal proposal = proposalOf(
            1, QDate(2024, 1, 1), {item(QStringLiteral("Caneta azul"), QStringLiteral("UN"), 1)});
        {
            // Another window in the middle of its own write.
            RawConnection other(location);
            if (backend == Backend::Sqlite) {
                other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
            } else {
                other.exec(QStringLiteral("BEGIN"));
                other.exec(QStringLiteral("LOCK TABLE proposta IN EXCLUSIVE MODE"));
            }
            store->setBusyTimeout(300);
            QElapsedTimer waited;
            waited.start();
            QCOMPARE(failureOf([&] { store->record(proposal); }), busyMessage);
            QVERIFY2(waited.elapsed() >= 250, qPrintable(QString::number(waited.elapsed())));
            // Reading does not wait for the writer.
            QCOMPARE(store->stats().proposals, 0);
            other.exec(QStringLiteral("ROLLBACK"));
        }
        // Once the other write is over, the same store records.
        store->record(proposal);
        QCOMPARE(store->stats().proposals, 1);
    }

    void testDamagedFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QByteArray garbage(8192, '\0');
        for (int i = 0; i < garbage.size(); ++i)
            garbage[i] = char((i * 7919 + 13) % 251);
        QTest::newRow("garbage") << garbage << QStringLiteral("ele não é um banco de dados SQLite");
        QTest::newRow("a proposal file")
            << TestSupport::readFile(TestSupport::fixturePath(QStringLiteral("proposta_valor.txt")))
            << QStringLiteral("ele não é um banco de dados SQLite");
        // Empty bytes stand for "a real history with its pages overwritten".
        QTest::newRow("damaged pages")
            << QByteArray() << QStringLiteral("sua estrutura interna está corrompida");
    }

    void testDamagedFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)
                                            + QStringLiteral(".sqlite"));
        if (bytes.isEmpty()) {
            {
                const std::unique_ptr<PriceHistory> store = PriceHistory::open(path);
                std::vector<RecordedItem> items;
                for (int i = 0; i < 2000; ++i)
                    items.push_back(item(
                        QStringLiteral("Item número %1 de teste").arg(i), QStringLiteral("UN"), i));
                store->record(proposalOf(1, QDate(2024, 1, 1), items));
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() > 64 * 1024);
            // Past the first page, which holds the table of tables.
            file.seek(8192);
            file.write(QByteArray(file.size() - 8192, '\x5a'));
        } else {
            TestSupport::writeFile(path, bytes);
        }
        const QString message = failureOf([&] {
            const std::unique_ptr<PriceHistory> store = PriceHistory::open(path);
            store->stats();
            store->lastPrice(u"Item número 1500 de teste", u"UN");
            Proposal open
                = bodyProposal(2, {{QStringLiteral("Item número 7"), QStringLiteral("UN")}});
            store->suggest(open, {0});
        });
        QCOMPARE(message,
                 QStringLiteral("O arquivo do histórico de preços \"%1\" está danificado: %2.")
                     .arg(QDir::toNativeSeparators(path), reason));
        // The file is left as it was, for whoever can mend it.
        if (!bytes.isEmpty())
            QCOMPARE(TestSupport::readFile(path), bytes);
    }

    void testNewerSchema_data() { backendRows(); }

    void testNewerSchema()
    {
        QFETCH(Backend, backend);
        QString location;
        if (!emptyLocation(backend, location))
            QSKIP(noServer);
        PriceHistory::open(location);
        RawConnection(location).exec(QStringLiteral("UPDATE versao_esquema SET versao = 7"));
        QCOMPARE(failureOf([&] { PriceHistory::open(location); }),
                 QStringLiteral("O histórico de preços foi criado por uma versão mais nova do "
                                "Ofertix (esquema 7); atualize o programa."));
    }

    void testImportFolder_data() { backendRows(); }

    void testImportFolder()
    {
        QFETCH(Backend, backend);
        QString location;
        if (!emptyLocation(backend, location))
            QSKIP(noServer);
        const QString folder = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/2024/salvas")));
        const auto copy = [&](const QString &fixture, const QString &name) {
            QVERIFY(QFile::copy(TestSupport::fixturePath(fixture), folder + u'/' + name));
        };
        // A body's file not priced yet, a saved one (in a subfolder, upper-case extension),
        // one that does not read, and a file that is no proposal at all by its name.
        copy(QStringLiteral("e2e_proposta.txt"), QStringLiteral("PROPOSTA_00000000000000.txt"));
        copy(QStringLiteral("e2e_proposta_salva.txt"),
             QStringLiteral("2024/salvas/PROPOSTA_45218763000141.TXT"));
        copy(QStringLiteral("proposta_invalida.txt"), QStringLiteral("2024/quebrada.txt"));
        copy(QStringLiteral("planilha_utf8.csv"), QStringLiteral("planilha.csv"));
        const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);

        QList<qint64> seen;
        const ImportCounts first = store->importFolder(folder, [&](qint64 done, qint64 total) {
            [&] {
                QCOMPARE(total, 3);
            }();
            seen << done;
            return true;
        });
        QCOMPARE(first.files, 3);
        QCOMPARE(first.recorded, 1);
        QCOMPARE(first.replaced, 0);
        QCOMPARE(first.withoutPrices, 1);
        QCOMPARE(first.unreadable.size(), 1);
        QVERIFY2(first.unreadable.first().startsWith(QDir::toNativeSeparators(
                     folder + QStringLiteral("/2024/quebrada.txt: Linha "))),
                 qPrintable(first.unreadable.first()));
        QVERIFY(!first.cancelled);
        QCOMPARE(seen.last(), 3);
        const Stats once = store->stats();
        QCOMPARE(once.proposals, 1);
        QVERIFY(once.items > 0);

        // Again: the same rows, replaced, never twice.
        const ImportCounts second = store->importFolder(folder);
        QCOMPARE(second.recorded, 0);
        QCOMPARE(second.replaced, 1);
        QCOMPARE(store->stats().items, once.items);

        // The saved file's prices are found for the body's file of the same tender.
        Proposal open;
        readProposalFile(folder + QStringLiteral("/PROPOSTA_00000000000000.txt"), open);
        QCOMPARE(int(store->suggest(open, allItems(open)).size()), int(once.items));

        // Cancelled before the first file: nothing recorded.
        const ImportCounts cancelled
            = store->importFolder(folder, [](qint64, qint64) { return false; });
        QVERIFY(cancelled.cancelled);
        QCOMPARE(cancelled.recorded + cancelled.replaced, 0);
    }

    void testCrowdedWordsStillFindTheClosest_data() { backendRows(); }

    // More recorded descriptions hold the rarest words of the one asked than the search
    // takes at once: the closest is still the one found, wherever it was recorded.
    void testCrowdedWordsStillFindTheClosest()
    {
        QFETCH(Backend, backend);
        QString location;
        if (!emptyLocation(backend, location))
            QSKIP(noServer);
        const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);
        std::vector<RecordedItem> items;
        for (int n = 1; n <= 80; ++n)
            items.push_back(item(QStringLiteral("Caneta azul ponta fina modelo%1 serie%1").arg(n),
                                 QStringLiteral("UN"),
                                 1 + n / 100.0));
        items.push_back(item(QStringLiteral("Caneta azul ponta fina"), QStringLiteral("UN"), 3.5));
        store->record(proposalOf(1, QDate(2024, 1, 10), std::move(items)));
        const Proposal open
            = bodyProposal(2, {{QStringLiteral("Caneta azul ponta fina grossa"), "UN"}});
        const std::vector<Suggestion> found = store->suggest(open, allItems(open));
        QCOMPARE(int(found.size()), 1);
        QCOMPARE(found[0].unitValue, std::optional<double>(3.5));
        QVERIFY(!found[0].exact);
    }

    void testSimilarPrefersTheUnit_data() { backendRows(); }

    // A pen per box at R$ 45,00 and per unit at R$ 1,20, the box saved later: a new item per
    // unit, described a little otherwise, is offered the price per unit; one per kit, which
    // no earlier price has, is offered the latest, and the preview says whose unit it was.
    void testSimilarPrefersTheUnit()
    {
        QFETCH(Backend, backend);
        QString location;
        if (!emptyLocation(backend, location))
            QSKIP(noServer);
        const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);
        store->record(proposalOf(1,
                                 QDate(2024, 1, 10),
                                 {item(QStringLiteral("Caneta esferográfica azul ponta fina"),
                                       QStringLiteral("UN"),
                                       1.2)}));
        store->record(proposalOf(2,
                                 QDate(2024, 6, 10),
                                 {item(QStringLiteral("Caneta esferográfica azul ponta fina"),
                                       QStringLiteral("CX"),
                                       45)}));
        const Proposal open = bodyProposal(
            3,
            {{QStringLiteral("Caneta esferográfica azul ponta"), QStringLiteral("UN")},
             {QStringLiteral("Caneta esferográfica azul ponta"), QStringLiteral("KIT")}});
        const std::vector<Suggestion> found = store->suggest(open, allItems(open));
        QCOMPARE(int(found.size()), 2);
        QCOMPARE(found[0].itemId, 0);
        QVERIFY(!found[0].exact);
        QCOMPARE(found[0].unitValue, std::optional<double>(1.2));
        QCOMPARE(found[0].unit, QStringLiteral("UN"));
        QCOMPARE(found[1].unitValue, std::optional<double>(45));
        const PriceSuggestions::Plan plan = PriceSuggestions::plan(open, found);
        QVERIFY(!plan.rows[0].otherUnit);
        QVERIFY(plan.rows[1].otherUnit);
        QVERIFY(!plan.rows[1].chosen);
        QVERIFY2(PriceSuggestions::matchText(found[1], true).endsWith(u", outra unidade: CX"),
                 qPrintable(PriceSuggestions::matchText(found[1], true)));
    }

    void testEveryRoleGetsTheSameAnswers_data()
    {
        QTest::addColumn<QString>("role"); // the environment variable with its address
        QTest::addColumn<bool>("mayWrite");
        QTest::newRow("owner") << "OFERTIX_TEST_POSTGRES" << true;
        QTest::newRow("member") << "OFERTIX_TEST_POSTGRES_MEMBRO" << true;
        QTest::newRow("reader") << "OFERTIX_TEST_POSTGRES_LEITOR" << false;
    }

    // A team's history answers every role alike: a member who owns no table (and cannot see
    // the server's statistics of it) and a reader whose transactions are read-only get the
    // owner's suggestions. A description whose last word was changed for two words the
    // history never saw still finds the one it came from.
    void testEveryRoleGetsTheSameAnswers()
    {
        QFETCH(QString, role);
        QFETCH(bool, mayWrite);
        QString owner;
        if (!emptyLocation(Backend::Postgres, owner))
            QSKIP(noServer);
        const QString location = qEnvironmentVariable(role.toLatin1().constData());
        if (location.isEmpty())
            QSKIP("no role of that kind on the test server");
        const QStringList recorded{QStringLiteral("Caneta esferográfica azul ponta fina"),
                                   QStringLiteral("Papel sulfite branco formato carta"),
                                   QStringLiteral("Grampeador de mesa metálico grande")};
        {
            const std::unique_ptr<PriceHistory> store = PriceHistory::open(owner);
            for (int n = 0; n < 60; ++n) {
                std::vector<RecordedItem> items;
                for (const QString &description : recorded)
                    items.push_back(item(description, QStringLiteral("UN"), 1 + n));
                // Common words everywhere, so that the rarest ones matter.
                items.push_back(
                    item(QStringLiteral("Caneta azul %1").arg(n), QStringLiteral("UN"), 9));
                store->record(proposalOf(n + 1, QDate(2024, 1, 1).addDays(n), items));
            }
        }
        const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);
        QList<QPair<QString, QString>> asked;
        for (const QString &description : recorded) {
            asked.append({description, QStringLiteral("UN")});
            QString changed = description.section(u' ', 0, -2) + QStringLiteral(" modelo novo");
            asked.append({changed, QStringLiteral("UN")});
        }
        const Proposal open = bodyProposal(999, asked);
        const std::vector<Suggestion> found = store->suggest(open, allItems(open));
        QCOMPARE(int(found.size()), int(asked.size()));
        for (const Suggestion &one : found) {
            QCOMPARE(one.exact, one.itemId % 2 == 0);
            QCOMPARE(one.description, recorded[one.itemId / 2]);
            QCOMPARE(one.unitValue, std::optional<double>(60));
        }
        QVERIFY(store->lastPrice(recorded[0], u"UN"));
        QCOMPARE(store->stats().proposals, 60);
        const QString refused = failureOf([&] {
            store->record(proposalOf(500, QDate(2024, 6, 1), {item(recorded[0], "UN", 2)}));
        });
        QCOMPARE(refused.isEmpty(), mayWrite);
    }

    void testManyNewDescriptions_data()
    {
        QTest::addColumn<QString>("role"); // the server's address; empty for SQLite
        QTest::newRow("sqlite") << QString();
        QTest::newRow("server, owner") << "OFERTIX_TEST_POSTGRES";
        // Allowed one connection: one does it all.
        QTest::newRow("server, reader") << "OFERTIX_TEST_POSTGRES_LEITOR";
    }

    // A large tender of descriptions new to the history (each a recorded one with its last
    // word changed for two others), more than one connection's round, as a server's search
    // splits between two connections: every one finds the one it came from, with its price,
    // the progress only moves forward, to the end; a search stopped half-way answers nothing
    // and the history answers the next one whole.
    void testManyNewDescriptions()
    {
        QFETCH(QString, role);
        QString location;
        if (!emptyLocation(role.isEmpty() ? Backend::Sqlite : Backend::Postgres, location))
            QSKIP(noServer);
        constexpr int count = 450;
        const auto described = [](int n, const char *end) {
            return QStringLiteral("Parafuso sextavado m%1 %2").arg(n).arg(QLatin1String(end));
        };
        {
            std::vector<RecordedItem> items;
            for (int n = 0; n < count; ++n)
                items.push_back(item(described(n, "zincado"), QStringLiteral("UN"), 1 + n));
            PriceHistory::open(location)->record(proposalOf(1, QDate(2024, 5, 2), items));
        }
        if (!role.isEmpty()) {
            location = qEnvironmentVariable(role.toLatin1().constData());
            if (location.isEmpty())
                QSKIP("no role of that kind on the test server");
        }
        QList<QPair<QString, QString>> asked;
        for (int n = 0; n < count; ++n)
            asked.append({described(n, "galvanizado novo"), QStringLiteral("UN")});
        const Proposal open = bodyProposal(2, asked);
        const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);

        const std::vector<Suggestion> stopped = store->suggest(
            open, allItems(open), [](qint64 done, qint64 total) { return done < total / 2; });
        QVERIFY(stopped.empty());

        QList<qint64> progress;
        qint64 totalSaid = 0;
        const std::vector<Suggestion> found
            = store->suggest(open, allItems(open), [&](qint64 done, qint64 total) {
                  totalSaid = total;
                  progress << done;
                  return true;
              });
        QCOMPARE(totalSaid, qint64(count));
        QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
        QCOMPARE(progress.last(), qint64(count));
        QCOMPARE(int(found.size()), count);
        for (const Suggestion &one : found) {
            QVERIFY(!one.exact);
            QCOMPARE(one.description, described(one.itemId, "zincado"));
            QCOMPARE(one.unitValue, std::optional<double>(1 + one.itemId));
        }
    }

    void testWordCountsAddedToAnEarlierHistory_data() { backendRows(); }

    // A history made by the version before the word counts gets them on opening, counted from
    // the items it holds, and its answers are the same.
    void testWordCountsAddedToAnEarlierHistory()
    {
        QFETCH(Backend, backend);
        QString location;
        if (!emptyLocation(backend, location))
            QSKIP(noServer);
        {
            const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);
            store->record(proposalOf(1,
                                     QDate(2024, 1, 10),
                                     {item(QStringLiteral("Caneta azul ponta fina"), "UN", 1.2),
                                      item(QStringLiteral("Papel sulfite A4"), "RESMA", 20)}));
        }
        {
            const RawConnection earlier(location);
            earlier.exec(QStringLiteral("DROP TABLE palavra"));
            earlier.exec(QStringLiteral("UPDATE versao_esquema SET versao = 1"));
            // The first version sought the words in the items themselves.
            if (backend != Backend::Sqlite) {
                earlier.exec(QStringLiteral("DROP TABLE descricao"));
                earlier.exec(
                    QStringLiteral("CREATE INDEX item_descricao_palavras ON item USING gin "
                                   "(to_tsvector('simple', descricao_dobrada))"));
            }
        }
        const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);
        {
            const RawConnection after(location);
            QSqlQuery counts(after.database());
            // On a server, the distinct descriptions take the items' word index's place.
            if (backend != Backend::Sqlite) {
                QVERIFY(counts.exec(QStringLiteral("SELECT COUNT(*), "
                                                   "to_regclass('item_descricao_palavras') IS NULL "
                                                   "FROM descricao")));
                QVERIFY(counts.next());
                QCOMPARE(counts.value(0).toInt(), 2);
                QCOMPARE(counts.value(1).toBool(), true);
            }
            QVERIFY(counts.exec(QStringLiteral("SELECT itens FROM palavra WHERE palavra IN ('', "
                                               "'caneta') ORDER BY palavra")));
            QVERIFY(counts.next());
            QCOMPARE(counts.value(0).toInt(), 2);
            QVERIFY(counts.next());
            QCOMPARE(counts.value(0).toInt(), 1);
        }
        const Proposal open = bodyProposal(2, {{QStringLiteral("Caneta azul ponta grossa"), "UN"}});
        const std::vector<Suggestion> found = store->suggest(open, allItems(open));
        QCOMPARE(int(found.size()), 1);
        QCOMPARE(found[0].unitValue, std::optional<double>(1.2));
    }

    void testService_data() { backendRows(); }

    // The service answers on the caller's thread, in order, whatever thread did the work; a
    // look-up asked again drops the one waiting; a recording asked for just before the
    // service goes is still made.
    void testService()
    {
        QFETCH(Backend, backend);
        QString location;
        if (!emptyLocation(backend, location))
            QSKIP(noServer);
        PriceHistory::open(location); // the schema, before two connections race to make it
        QStringList order;
        {
            HistoryService service;
            service.setLocation(location);
            const QThread *mine = QThread::currentThread();
            service.record(proposalOf(1, QDate(2024, 1, 10), {item("Caneta azul", "UN", 1.5)}),
                           [&](const QString &failure) {
                               QVERIFY(failure.isEmpty());
                               QCOMPARE(QThread::currentThread(), mine);
                               order << QStringLiteral("gravada");
                           });
            service.lookUpLastPrice(QStringLiteral("Caneta azul"),
                                    QStringLiteral("UN"),
                                    [&](const std::optional<Suggestion> &, bool) {
                                        order << QStringLiteral("primeira consulta");
                                    });
            service.lookUpLastPrice(QStringLiteral("Caneta azul"),
                                    QStringLiteral("UN"),
                                    [&](const std::optional<Suggestion> &price, bool failed) {
                                        QVERIFY(!failed);
                                        QVERIFY(price);
                                        QCOMPARE(price->unitValue, std::optional<double>(1.5));
                                        order << QStringLiteral("consulta");
                                    });
            service.stats([&](const Stats &stats, const QString &failure) {
                QVERIFY(failure.isEmpty());
                QCOMPARE(stats.proposals, 1);
                order << QStringLiteral("contagem");
            });
            QVERIFY(service.waitForIdle(60000));
            QCOMPARE(order,
                     (QStringList{QStringLiteral("gravada"),
                                  QStringLiteral("consulta"),
                                  QStringLiteral("contagem")}));
            // Asked for, and the service gone before it ran.
            service.record(proposalOf(2, QDate(2024, 2, 10), {item("Papel A4", "RESMA", 20)}),
                           [&](const QString &) { order << QStringLiteral("não respondida"); });
        }
        QTRY_COMPARE(PriceHistory::open(location)->stats().proposals, 2);
        QCOMPARE(order.size(), 3);
    }

    // A server that takes the connection and never answers: cancelling gives the caller back
    // at once and the next request is not held behind it; the service goes without waiting
    // for its connections, which wait on their own threads until the server drops them.
    void testServiceAndASilentServer()
    {
#if !OFERTIX_TEST_NETWORK
        QSKIP("this build of Qt has no network module");
#else
        QTcpServer quiet;
        QVERIFY(quiet.listen(QHostAddress::LocalHost));
        // Longer than any test: a connection gives up only when the server drops it.
        const QString location
            = QStringLiteral("postgresql://u:p@127.0.0.1:%1/historico?connect_timeout=600")
                  .arg(quiet.serverPort());
        QList<QTcpSocket *> accepted;
        connect(&quiet, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = quiet.nextPendingConnection())
                accepted << socket;
        });
        const auto waiting = [&] {
            return std::count_if(accepted.cbegin(), accepted.cend(), [](QTcpSocket *socket) {
                return socket->state() == QAbstractSocket::ConnectedState;
            });
        };
        QString answer;
        {
            HistoryService service;
            service.setLocation(location);
            const quint64 first = service.stats([&](const Stats &, const QString &why) {
                answer = why.isEmpty() ? QStringLiteral("respondida") : why;
            });
            QTRY_COMPARE(accepted.size(), 1);
            service.cancel(first);
            QVERIFY(!service.isPending(first));
            // The next one gets a connection of its own.
            const quint64 second = service.stats([&](const Stats &, const QString &why) {
                answer = why.isEmpty() ? QStringLiteral("respondida") : why;
            });
            QTRY_COMPARE(accepted.size(), 2);
            QVERIFY(service.isPending(second));
        }
        // Gone, its connections still waiting.
        QCOMPARE(waiting(), 2);
        QCOMPARE(answer, QString());
        // The server drops them: their threads end, and nobody is answered.
        for (QTcpSocket *socket : std::as_const(accepted))
            socket->abort();
        QTest::qWait(0);
        QCOMPARE(answer, QString());
#endif
    }

    // A new history on a full disk: the message names the act (creating) and the reason, and
    // no empty file is left where the history was to be.
    void testFullDiskLeavesNoFile()
    {
        const QString mountPoint = m_dir.filePath(QStringLiteral("cheio"));
        const TestSupport::SmallFileSystem disk(mountPoint, QStringLiteral("64k"));
        if (!disk.mounted())
            QSKIP("cannot mount a small file system here (needs root)");
        {
            QFile filler(mountPoint + QStringLiteral("/enchimento"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            for (const qsizetype size : {4096, 1}) {
                const QByteArray block(size, 'x');
                while (filler.write(block) == block.size()) {
                }
            }
        }
        const QString path = mountPoint + QStringLiteral("/historico.sqlite");
        const QString message = failureOf([&] { PriceHistory::open(path); });
        QVERIFY2(message.startsWith(QStringLiteral("Não foi possível criar o histórico de preços")),
                 qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("não há espaço livre no disco.")),
                 qPrintable(message));
        QVERIFY(!QFile::exists(path));
    }

    // The address's TLS settings are honoured: the test server has none, so one that requires
    // it is refused, and a root certificate that is not there is told, never ignored.
    void testSecureConnectionAsked_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("reason");
        QTest::newRow("require") << "sslmode=require"
                                 << "o servidor não aceita conexão segura (TLS)";
        QTest::newRow("root certificate") << "sslrootcert=/nao/existe/raiz.crt"
                                          << "o servidor não aceita conexão segura (TLS)";
        QTest::newRow("unknown mode") << "sslmode=talvez"
                                      << "sslmode=talvez";
    }

    void testSecureConnectionAsked()
    {
        QFETCH(QString, query);
        QFETCH(QString, reason);
        QString location;
        if (!emptyLocation(Backend::Postgres, location))
            QSKIP(noServer);
        const QString message = failureOf([&] { PriceHistory::open(location + u'?' + query); });
        QVERIFY2(message.contains(reason), qPrintable(message));
        // The password is never in what the user is told.
        QVERIFY(!message.contains(QUrl(location).password()));
    }

    // Cancelling a request stops its statement on the server, not only on this side: a
    // recording waiting for another program's lock ends at once, and the server no longer
    // runs it.
    void testInterruptStopsTheServersStatement()
    {
        QString location;
        if (!emptyLocation(Backend::Postgres, location))
            QSKIP(noServer);
        PriceHistory::open(location); // the tables
        RawConnection other(location);
        other.exec(QStringLiteral("BEGIN"));
        other.exec(QStringLiteral("LOCK TABLE proposta IN EXCLUSIVE MODE"));
        // A store is used on the thread that opened it.
        std::mutex mutex;
        std::function<void()> interrupt;
        QString failure;
        std::unique_ptr<QThread> recording(QThread::create([&] {
            failure = failureOf([&] {
                const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);
                store->setBusyTimeout(600000);
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    interrupt = store->interrupter();
                }
                store->record(proposalOf(1, QDate(2024, 1, 1), {item("Caneta azul", "UN", 1)}));
            });
        }));
        recording->start();
        // Statistics are read outside a transaction, which would keep showing its first look.
        RawConnection watcher(location);
        const auto waiting = [&] {
            QSqlQuery query(watcher.database());
            query.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                      "current_database() AND wait_event_type = 'Lock'"));
            return query.next() ? query.value(0).toInt() : -1;
        };
        QTRY_COMPARE(waiting(), 1);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            QVERIFY(interrupt);
            interrupt();
        }
        QVERIFY(recording->wait(TestSupport::longWaitMs));
        QVERIFY2(failure.endsWith(QStringLiteral("a operação foi cancelada.")),
                 qPrintable(failure));
        QCOMPARE(waiting(), 0);
        other.exec(QStringLiteral("ROLLBACK"));
        QCOMPARE(PriceHistory::open(location)->stats().proposals, 0);
    }

    void testCutCopyNeverReplaces_data() { backendRows(); }

    // A copy of a saved proposal cut in the middle of a record is listed as unreadable; the
    // whole one recorded before keeps its rows and its date.
    void testCutCopyNeverReplaces()
    {
        QFETCH(Backend, backend);
        QString location;
        if (!emptyLocation(backend, location))
            QSKIP(noServer);
        const QString folder = folderOfPricedFiles(1);
        const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);
        QCOMPARE(store->importFolder(folder).recorded, 1);
        const Stats whole = store->stats();
        const QString cutFolder
            = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(cutFolder);
        QByteArray bytes = TestSupport::readFile(folder + QStringLiteral("/proposta_1.txt"));
        bytes.chop(bytes.size() - bytes.lastIndexOf('|', bytes.size() - 20));
        TestSupport::writeFile(cutFolder + QStringLiteral("/proposta_1.txt"), bytes);
        const ImportCounts counts = store->importFolder(cutFolder);
        QCOMPARE(counts.replaced + counts.recorded, 0);
        QCOMPARE(counts.unreadable.size(), 1);
        QCOMPARE(store->stats().items, whole.items);
    }

    void testForeignSqliteFileIsLeftAlone()
    {
        const QString path = m_dir.filePath(QStringLiteral("outro-programa.sqlite"));
        {
            RawConnection other(path);
            other.exec(QStringLiteral("CREATE TABLE cliente (nome TEXT)"));
        }
        const QByteArray before = TestSupport::readFile(path);
        const QString message = failureOf([&] { PriceHistory::open(path); });
        QVERIFY2(message.contains(QStringLiteral("não é um histórico de preços")),
                 qPrintable(message));
        QCOMPARE(TestSupport::readFile(path), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }

    void testImportsAtOnce_data() { backendRows(); }

    void testImportsAtOnce()
    {
        QFETCH(Backend, backend);
        QString location;
        if (!emptyLocation(backend, location))
            QSKIP(noServer);
        PriceHistory::open(location); // created before the two start
        const QString folder = folderOfPricedFiles(8);
        // Two programs importing the same folder at once, each with its own connection.
        QStringList failures(2);
        QList<ImportCounts> counts(2);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back(QThread::create([&, t] {
                try {
                    const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);
                    counts[t] = store->importFolder(folder);
                } catch (const ProposalError &e) {
                    failures[t] = e.message();
                }
            }));
            threads.back()->start();
        }
        for (const auto &thread : threads)
            QVERIFY(thread->wait(60000));
        QCOMPARE(failures, QStringList(2));
        QCOMPARE(counts[0].recorded + counts[0].replaced, 8);
        QCOMPARE(counts[1].recorded + counts[1].replaced, 8);
        // Each proposal was new to one of them only.
        QCOMPARE(counts[0].recorded + counts[1].recorded, 8);
        const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);
        QCOMPARE(store->stats().proposals, 8);
        QCOMPARE(store->stats().items, 16);
    }

    void testServerGoesAway()
    {
        QString location;
        if (!emptyLocation(Backend::Postgres, location))
            QSKIP(noServer);
        const QString folder = folderOfPricedFiles(3);
        const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);
        RawConnection administrator(location);
        const QString message = failureOf([&] {
            store->importFolder(folder, [&](qint64 done, qint64) {
                // After the first file, the server ends the store's connection.
                if (done == 1) {
                    administrator.exec(QStringLiteral(
                        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                        "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
                }
                return true;
            });
        });
        const QUrl url(location);
        QCOMPARE(message,
                 QStringLiteral("A conexão com o servidor do histórico de preços (%1:%2) foi "
                                "interrompida; o que estava sendo gravado foi desfeito. O arquivo "
                                "\"%3\" não foi gravado; os anteriores a ele ficaram gravados.")
                     .arg(url.host())
                     .arg(url.port())
                     .arg(QDir::toNativeSeparators(folder + QStringLiteral("/proposta_2.txt"))));
        const std::unique_ptr<PriceHistory> after = PriceHistory::open(location);
        QCOMPARE(after->stats().proposals, 1);
        QCOMPARE(after->stats().items, 2);
    }

    void testServerRefuses_data()
    {
        QTest::addColumn<bool>("needsServer");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");
        const QUrl url(serverUrl());
        const QString server = QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
        QUrl wrongPassword = url;
        wrongPassword.setPassword(QStringLiteral("errada"));
        QUrl otherDatabase = url;
        otherDatabase.setPath(QStringLiteral("/inexistente"));
        // A privileged port no server of ours listens on.
        const int port = 1;
        QTest::newRow("nothing listens")
            << false << QStringLiteral("postgresql://ofertix:x@127.0.0.1:%1/ofertix").arg(port)
            << QStringLiteral("Não foi possível conectar ao servidor do histórico de preços "
                              "(127.0.0.1:%1): o servidor recusou a conexão; verifique se ele "
                              "está ligado e aceita conexões nesta porta.")
                   .arg(port);
        QTest::newRow("no database in the address")
            << false << QStringLiteral("postgresql://ofertix@127.0.0.1")
            << QStringLiteral("O endereço do servidor do histórico de preços não é válido. Use "
                              "postgresql://USUÁRIO:SENHA@SERVIDOR:PORTA/BANCO.");
        QTest::newRow("wrong password")
            << true << wrongPassword.toString()
            << QStringLiteral("O servidor recusou o usuário ou a senha do histórico de preços.");
        QTest::newRow("no such database")
            << true << otherDatabase.toString()
            << QStringLiteral("Não foi possível conectar ao servidor do histórico de preços "
                              "(%1): o banco de dados \"inexistente\" não existe no servidor.")
                   .arg(server);
    }

    void testServerRefuses()
    {
        QFETCH(bool, needsServer);
        QFETCH(QString, location);
        QFETCH(QString, expected);
        if (needsServer && serverUrl().isEmpty())
            QSKIP(noServer);
        if (location.startsWith(u"postgresql:") && !QSqlDatabase::isDriverAvailable("QPSQL"))
            QSKIP("this build has no PostgreSQL driver");
        QCOMPARE(failureOf([&] { PriceHistory::open(location); }), expected);
    }

    void testPasswordApart()
    {
        QString location;
        if (!emptyLocation(Backend::Postgres, location))
            QSKIP(noServer);
        QUrl url(location);
        const QString password = url.password();
        url.setPassword(QString());
        // The password given apart, as the system's secret store keeps it.
        QVERIFY(PriceHistory::open(url.toString(), password));
    }

#if OFERTIX_TEST_NETWORK
    // The server's connections of the program, as the server lists them.
    static QStringList programConnections(const RawConnection &administrator)
    {
        QSqlQuery query(administrator.database());
        query.exec(QStringLiteral("SELECT application_name FROM pg_stat_activity WHERE datname "
                                  "= current_database() AND pid <> pg_backend_pid() AND "
                                  "backend_type = 'client backend' ORDER BY 1"));
        QStringList names;
        while (query.next())
            names << query.value(0).toString();
        return names;
    }

    // A request that finds its connection ended by the server (as after a restart) is asked
    // again on a fresh one: nothing fails, nothing is kept for later. Each connection names
    // the program, unless the address names it.
    void testRequestsSurviveAnEndedConnection_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("query");       // added to the address
        QTest::addColumn<QString>("application"); // as pg_stat_activity shows it
        const QString ours = QStringLiteral("Ofertix " OFERTIX_TEST_VERSION);
        QTest::newRow("a look-up") << QStringLiteral("look-up") << QString() << ours;
        QTest::newRow("a recording") << QStringLiteral("recording") << QString() << ours;
        QTest::newRow("the statistics, named by the address")
            << QStringLiteral("stats") << QStringLiteral("application_name=Compras%20Norte")
            << QStringLiteral("Compras Norte");
    }

    void testRequestsSurviveAnEndedConnection()
    {
        QFETCH(QString, request);
        QFETCH(QString, query);
        QFETCH(QString, application);
        QString location;
        if (!emptyLocation(Backend::Postgres, location))
            QSKIP(noServer);
        PriceHistory::open(location)->record(
            proposalOf(1, QDate(2024, 1, 10), {item("Caneta azul", "UN", 1.5)}));
        if (!query.isEmpty())
            location += (location.contains(u'?') ? u'&' : u'?') + query;
        QFile::remove(PendingRecordings::filePath());
        HistoryService service;
        service.setLocation(location);
        QString failure = QStringLiteral("no answer");
        service.stats([&](const Stats &, const QString &why) { failure = why; });
        QVERIFY(service.waitForIdle(TestSupport::longWaitMs));
        QCOMPARE(failure, QString());

        RawConnection administrator(serverUrl());
        QCOMPARE(programConnections(administrator), QStringList{application});
        administrator.exec(QStringLiteral(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
            "current_database() AND pid <> pg_backend_pid() AND backend_type = 'client backend'"));
        QTRY_VERIFY(programConnections(administrator).isEmpty());

        failure = QStringLiteral("no answer");
        qint64 proposals = 0;
        if (request == u"look-up") {
            std::optional<Suggestion> found;
            service.lookUpLastPrice(QStringLiteral("Caneta azul"),
                                    QStringLiteral("UN"),
                                    [&](const std::optional<Suggestion> &price, bool failed) {
                                        found = price;
                                        failure = failed ? QStringLiteral("failed") : QString();
                                    });
            QVERIFY(service.waitForIdle(TestSupport::longWaitMs));
            QVERIFY(found);
            QCOMPARE(found->unitValue, std::optional<double>(1.5));
        } else if (request == u"recording") {
            service.record(proposalOf(2, QDate(2024, 2, 10), {item("Lápis", "UN", 0.5)}),
                           [&](const QString &why) { failure = why; });
            QVERIFY(service.waitForIdle(TestSupport::longWaitMs));
        } else {
            service.stats([&](const Stats &stats, const QString &why) {
                proposals = stats.proposals;
                failure = why;
            });
            QVERIFY(service.waitForIdle(TestSupport::longWaitMs));
            QCOMPARE(proposals, 1);
        }
        QCOMPARE(failure, QString());
        QCOMPARE(programConnections(administrator), QStringList{application});
        QCOMPARE(PriceHistory::open(serverUrl())->stats().proposals,
                 request == u"recording" ? 2 : 1);
        QVERIFY(!QFile::exists(PendingRecordings::filePath()));
    }

    // What the store says when its server goes away in the middle of a request, through a
    // relay the test cuts or quiets: a lost connection vs one given up unanswered, and only a
    // recording has something undone. Each is a failure the request may be asked again for.
    void testServerGoneMidRequest_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("quiet"); // the relay goes quiet rather than cutting
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("kind");
        const QString lost = QStringLiteral("A conexão com o servidor do histórico de preços "
                                            "(%1) foi interrompida");
        const QString unanswered = QStringLiteral("O servidor do histórico de preços (%1) não "
                                                  "respondeu em 1 segundo; a conexão foi "
                                                  "abandonada");
        const QString undone = QStringLiteral("; o que estava sendo gravado foi desfeito.");
        QTest::newRow("cut during a read")
            << false << false << lost + u'.' << int(Unreachable::Kind::Lost);
        QTest::newRow("cut during a recording")
            << true << false << lost + undone << int(Unreachable::Kind::Lost);
        QTest::newRow("quiet during a read")
            << false << true << unanswered + u'.' << int(Unreachable::Kind::TimedOut);
        QTest::newRow("quiet during a recording")
            << true << true << unanswered + undone << int(Unreachable::Kind::TimedOut);
    }

    void testServerGoneMidRequest()
    {
        QFETCH(bool, recording);
        QFETCH(bool, quiet);
        QFETCH(QString, expected);
        QFETCH(int, kind);
        QString location;
        if (!emptyLocation(Backend::Postgres, location))
            QSKIP(noServer);
        PriceHistory::open(location);
        TestSupport::Relay relay(location);
        QVERIFY(relay.isListening());
        qputenv("OFERTIX_HISTORY_TIMEOUT_MS", "1000");
        const auto restore = qScopeGuard([] { qunsetenv("OFERTIX_HISTORY_TIMEOUT_MS"); });

        // The store works on a thread of its own, the relay on this one's event loop.
        std::atomic<bool> opened{false};
        std::atomic<bool> broken{false};
        auto result = std::async(std::launch::async, [&]() -> std::pair<QString, int> {
            try {
                const std::unique_ptr<PriceHistory> store = PriceHistory::open(relay.location());
                opened = true;
                while (!broken)
                    QThread::yieldCurrentThread();
                if (recording)
                    store->record(proposalOf(1, QDate(2024, 1, 10), {item("Caneta", "UN", 1)}));
                else
                    store->lastPrice(u"Caneta", u"UN");
            } catch (const Unreachable &error) {
                return {error.message(), int(error.kind())};
            } catch (const ProposalError &error) {
                return {error.message(), -1};
            }
            return {QString(), -1};
        });
        const auto answered = [&result] {
            return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        QTRY_VERIFY(opened || answered());
        if (quiet) {
            relay.setQuiet(true);
        } else {
            relay.cut();
        }
        broken = true;
        QTRY_VERIFY(answered());
        const auto [message, thrown] = result.get();
        QCOMPARE(message, expected.arg(relay.place()));
        QCOMPARE(thrown, kind);
    }

    // A program killed (kill -9) after it kept a recording, still holding the file's lock:
    // the next start's service still reads the file and delivers it, once.
    void testKeptRecordingDeliveredAfterAKill()
    {
        QString location;
        if (!emptyLocation(Backend::Postgres, location))
            QSKIP(noServer);
        PriceHistory::open(location);
        QFile::remove(PendingRecordings::filePath());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OFERTIX_TEST_CHILD"), QStringLiteral("1"));
        environment.insert(QStringLiteral("OFERTIX_TEST_KEEP_AND_HOLD"),
                           PendingRecordings::placeOf(location));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("keepAndHoldUntilKilled")});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        while (!said.contains("pronto") && child.waitForReadyRead(TestSupport::longWaitMs))
            said += child.readAll();
        QVERIFY2(said.contains("pronto"), said.constData());
        child.kill();
        QVERIFY(child.waitForFinished());
        QVERIFY(QFile::exists(PendingRecordings::filePath() + QStringLiteral(".lock")));

        HistoryService service;
        QSignalSpy delivered(&service, &HistoryService::pendingDelivered);
        QSignalSpy waiting(&service, &HistoryService::pendingChanged);
        service.setLocation(location);
        service.deliverPending();
        QTRY_COMPARE(delivered.count(), 1);
        QCOMPARE(delivered.at(0).at(0).toInt(), 1);
        QCOMPARE(waiting.constLast().at(0).toInt(), 0);
        QCOMPARE(service.pendingCount(), 0);
        const std::unique_ptr<PriceHistory> store = PriceHistory::open(location);
        QCOMPARE(store->stats().proposals, 1);
        const std::optional<Suggestion> found = store->lastPrice(u"Apontador", u"UN");
        QVERIFY(found);
        QCOMPARE(found->unitValue, std::optional<double>(2));
        QVERIFY(!QFile::exists(PendingRecordings::filePath()));
    }

    // The program ends while a save's recording waits on a network gone quiet: after its few
    // seconds it ends all the same, the recording kept; started again with the network back,
    // it delivers it, once.
    void testRecordingUnderWayAtTheEndIsKept()
    {
        QString location;
        if (!emptyLocation(Backend::Postgres, location))
            QSKIP(noServer);
        PriceHistory::open(location);
        QFile::remove(PendingRecordings::filePath());
        TestSupport::Relay relay(location);
        QVERIFY(relay.isListening());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OFERTIX_TEST_CHILD"), QStringLiteral("1"));
        environment.insert(QStringLiteral("OFERTIX_TEST_RECORD_AND_END"), relay.location());
        environment.remove(QStringLiteral("OFERTIX_HISTORY_TIMEOUT_MS"));
        child.setProcessEnvironment(environment);
        QByteArray said;
        connect(&child, &QProcess::readyReadStandardOutput, this, [&] {
            said += child.readAllStandardOutput();
        });
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("recordThenEnd")});
        QTRY_VERIFY2(said.contains("ligado") || child.state() == QProcess::NotRunning,
                     said.constData());
        QVERIFY2(said.contains("ligado"), said.constData());
        relay.setQuiet(true);
        child.write("quieto\n");
        QTRY_VERIFY(child.state() == QProcess::NotRunning);
        QVERIFY2(said.contains("abandonou"), said.constData());
        const QString place = PendingRecordings::placeOf(relay.location());
        QCOMPARE(PendingRecordings::count(place), 1);
        QCOMPARE(PriceHistory::open(location)->stats().proposals, 0);

        relay.setQuiet(false);
        HistoryService service;
        QSignalSpy delivered(&service, &HistoryService::pendingDelivered);
        service.setLocation(relay.location());
        service.deliverPending();
        QTRY_COMPARE(delivered.count(), 1);
        QCOMPARE(PriceHistory::open(location)->stats().proposals, 1);
        QCOMPARE(PendingRecordings::count(place), 0);
    }

    // Run by testRecordingUnderWayAtTheEndIsKept as another program: connects, waits for
    // the network to go quiet, asks for a recording and ends as the program does.
    void recordThenEnd()
    {
        const QString location = qEnvironmentVariable("OFERTIX_TEST_RECORD_AND_END");
        if (location.isEmpty())
            QSKIP("run by testRecordingUnderWayAtTheEndIsKept as another program");
        // Never destroyed: the program ends under it.
        auto *service = new HistoryService;
        service->setLocation(location);
        QString failure = QStringLiteral("no answer");
        service->stats([&](const Stats &, const QString &why) { failure = why; });
        QVERIFY(service->waitForIdle(TestSupport::longWaitMs));
        QCOMPARE(failure, QString());
        std::fputs("ligado\n", stdout);
        std::fflush(stdout);
        QFile input;
        QVERIFY(input.open(stdin, QIODevice::ReadOnly));
        QCOMPARE(input.readLine().trimmed(), QByteArray("quieto"));
        service->record(proposalOf(5, QDate(2024, 5, 1), {item("Régua 30 cm", "UN", 3.2)}), {});
        std::fputs(HistoryService::windUpAtExit() ? "terminou\n" : "abandonou\n", stdout);
        std::fflush(stdout);
        std::_Exit(0);
    }

    // Run by testKeptRecordingDeliveredAfterAKill as another program: keeps a recording, then holds
    // the file's lock until it is killed.
    void keepAndHoldUntilKilled()
    {
        const QString place = qEnvironmentVariable("OFERTIX_TEST_KEEP_AND_HOLD");
        if (place.isEmpty())
            QSKIP("run by testKeptRecordingDeliveredAfterAKill as another program");
        QVERIFY(PendingRecordings::keep(place,
                                        proposalOf(9,
                                                   QDate(2024, 4, 1),
                                                   {item("Apontador", "UN", 2)},
                                                   QStringLiteral("99888777000166"))));
        QLockFile lock(PendingRecordings::filePath() + QStringLiteral(".lock"));
        QVERIFY(lock.lock());
        std::fputs("pronto\n", stdout);
        std::fflush(stdout);
        for (;;)
            QThread::sleep(60);
    }
#endif

    // Recordings kept for later: one per proposal and server, the newest save's, whatever the
    // order they are kept in; the password is never part of what is written.
    void testPendingRecordingsKeepTheNewestOfEachProposal()
    {
        QFile::remove(PendingRecordings::filePath());
        const QString server = QStringLiteral("postgresql://ofertix@127.0.0.1:5999/ofertix");
        const QString place = PendingRecordings::placeOf(
            QStringLiteral("postgresql://ofertix:segredo@127.0.0.1:5999/ofertix"));
        QVERIFY(!place.contains(QLatin1String("segredo")));
        QCOMPARE(place, PendingRecordings::placeOf(server));
        RecordedProposal older = proposalOf(7, QDate(2024, 3, 1), {item("Caneta", "UN", 1)});
        RecordedProposal newer = proposalOf(7, QDate(2024, 3, 2), {item("Caneta", "UN", 2)});
        newer.items.push_back(item("Lápis", "CX", 3));
        newer.items.back().discount = 12.5;
        newer.items.back().unitValue.reset();
        const RecordedProposal other
            = proposalOf(8, QDate(2024, 3, 1), {item("Borracha", "UN", 1)});
        QVERIFY(PendingRecordings::keep(place, older));
        QVERIFY(PendingRecordings::keep(place, other));
        QVERIFY(PendingRecordings::keep(place, newer));
        // Kept late (the program's end), an older save never replaces a newer one.
        QVERIFY(PendingRecordings::keep(place, older));
        QVERIFY(PendingRecordings::keep(QStringLiteral("/outro/historico.sqlite"), other));
        QCOMPARE(PendingRecordings::count(place), 2);
        const std::vector<PendingRecordings::Entry> waiting = PendingRecordings::waiting(place);
        QCOMPARE(waiting.size(), size_t(2));
        QCOMPARE(waiting[0].proposal.tenderNumber, 8);
        const RecordedProposal &kept = waiting[1].proposal;
        QCOMPARE(kept.savedAt, newer.savedAt);
        QCOMPARE(kept.bodyName, newer.bodyName);
        QCOMPARE(kept.participantDocument, newer.participantDocument);
        QCOMPARE(kept.items.size(), size_t(2));
        QCOMPARE(kept.items[0].unitValue, std::optional<double>(2));
        QCOMPARE(kept.items[1].description, QStringLiteral("Lápis"));
        QCOMPARE(kept.items[1].unit, QStringLiteral("CX"));
        QCOMPARE(kept.items[1].discount, std::optional<double>(12.5));
        QCOMPARE(kept.items[1].unitValue, std::optional<double>());

        PendingRecordings::remove(waiting[1].id);
        QCOMPARE(PendingRecordings::count(place), 1);
        QCOMPARE(PendingRecordings::waiting(place)[0].proposal.tenderNumber, 8);
        QFile::remove(PendingRecordings::filePath());
    }

    // Two programs keeping recordings into the one file at the same time: none is lost, none
    // is there twice.
    void testTwoProgramsKeepAtOnce()
    {
        QFile::remove(PendingRecordings::filePath());
        const QString place = QStringLiteral("postgresql://ofertix@127.0.0.1:5999/ofertix");
        constexpr int each = 25;
        std::vector<std::unique_ptr<QProcess>> children;
        for (int first : {1, 1 + each}) {
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("OFERTIX_TEST_CHILD"), QStringLiteral("1"));
            environment.insert(QStringLiteral("OFERTIX_TEST_KEEP_MANY"),
                               QStringLiteral("%1;%2;%3").arg(place).arg(first).arg(each));
            child->setProcessEnvironment(environment);
            child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("keepMany")});
            QVERIFY(child->waitForStarted());
            children.push_back(std::move(child));
        }
        for (const std::unique_ptr<QProcess> &child : children) {
            QVERIFY(child->waitForFinished(TestSupport::longWaitMs));
            QVERIFY2(child->exitCode() == 0, child->readAllStandardOutput().constData());
        }
        const std::vector<PendingRecordings::Entry> waiting = PendingRecordings::waiting(place);
        QSet<int> tenders;
        for (const PendingRecordings::Entry &entry : waiting)
            tenders.insert(entry.proposal.tenderNumber);
        QCOMPARE(int(waiting.size()), 2 * each);
        QCOMPARE(int(tenders.size()), 2 * each);
        QFile::remove(PendingRecordings::filePath());
    }

    // Run by testTwoProgramsKeepAtOnce as another program.
    void keepMany()
    {
        const QStringList asked = qEnvironmentVariable("OFERTIX_TEST_KEEP_MANY").split(u';');
        if (asked.size() != 3)
            QSKIP("run by testTwoProgramsKeepAtOnce as another program");
        const int first = asked[1].toInt();
        for (int tender = first; tender < first + asked[2].toInt(); ++tender) {
            QVERIFY(PendingRecordings::keep(
                asked[0], proposalOf(tender, QDate(2024, 6, 1), {item("Cola", "UN", 4)})));
        }
    }

    // Last of all, for the program's end winds up every service of the process for good: a
    // save's recording asked for just before it still lands, a look-up is given up, and their
    // threads have ended when it returns.
    void testProgramsEndKeepsTheRecording()
    {
        const QString location = m_dir.filePath(QStringLiteral("fim.sqlite"));
        PriceHistory::open(location);
        auto *saving = new HistoryService(this);
        saving->setLocation(location);
        auto *walking = new HistoryService(this);
        walking->setLocation(location);
        for (int row = 0; row < 20; ++row)
            walking->lookUpLastPrice(QStringLiteral("Caneta azul"), QStringLiteral("UN"), {});
        saving->record(proposalOf(1, QDate(2024, 1, 10), {item("Caneta azul", "UN", 1.5)}), {});
        QVERIFY(HistoryService::windUpAtExit());
        QCOMPARE(PriceHistory::open(location)->stats().proposals, 1);
    }
};

OFERTIX_CORE_TEST_MAIN(TestHistory)
#include "tst_history.moc"
