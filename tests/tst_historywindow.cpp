// The price history as the user meets it: a save records the priced items, Ctrl+H brings
// earlier prices into the items without a price after a preview, the status bar shows the
// current item's last price, `ofertix --importar-historico` and the "Histórico de preços"
// dialog. Each test has a history file of its own.

#include "DialogAnswerer.h"
#include "EntryWindowHelper.h"
#include "Fixtures.h"
#include "Relay.h"
#include "TestMain.h"

#include "app/HistoricoPrecos.h"
#include "app/InformaCaminho.h"
#include "entry/LancamentoProposta.h"
#include "history/PriceHistory.h"
#include "proposal/ItemsGridModel.h"
#include "proposal/ProposalReader.h"
#include "session/HistoryService.h"
#include "session/HistoryStore.h"
#include "session/PendingRecordings.h"
#include "session/PriceSuggestions.h"
#include "session/ProposalSession.h"
#include "widgets/ItemsGrid.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest/QTest>

#include <algorithm>

using namespace TestSupport;

namespace {

// Two lots of value pricing, a participant not yet identified, nothing priced.
const char unpricedFixture[] = "e2e_proposta.txt";
// The same tender priced and saved by "Comércio Horizonte Ltda".
const char pricedFixture[] = "e2e_proposta_salva.txt";

const QString notice = QStringLiteral("Ofertix — propostas de preços para licitações");

History::RecordedItem recorded(int lot,
                               int code,
                               const char *description,
                               const char *unit,
                               double quantity,
                               const char *brand,
                               double value)
{
    History::RecordedItem item;
    item.lot = lot;
    item.code = code;
    item.description = QString::fromUtf8(description);
    item.unit = QString::fromUtf8(unit);
    item.quantity = quantity;
    item.brand = QString::fromUtf8(brand);
    item.unitValue = value;
    return item;
}

// An earlier tender of the same body, "Pregão 27/2025" saved on 10/03/2025: an item of the
// unpriced fixture word for word in each lot, one described a little otherwise, and one whose
// price would make the item's total too large for the file.
void recordEarlierTender()
{
    History::RecordedProposal p;
    p.bodyCnpj = QStringLiteral("83102000000100");
    p.bodyName = QStringLiteral("Prefeitura Municipal de Vale Claro");
    p.modality = QStringLiteral("Pregao");
    p.tenderNumber = 27;
    p.tenderYear = 2025;
    p.participantDocument = QStringLiteral("45218763000141");
    p.savedAt = QDateTime(QDate(2025, 3, 10), QTime(10, 0));
    p.items = {recorded(1, 1, "Caneta esferográfica azul", "UN", 100, "Tintaviva", 12.5),
               recorded(1, 3, "Grampeador de mesa metálico grande", "UN", 3, "Prendetudo", 45.5),
               recorded(2, 10, "Sabão em pó", "Kg", 12.5, "Espumax", 8.4),
               recorded(2, 11, "Detergente neutro 500 ml", "UN", 30, "Brilhante", 1e11)};
    History::PriceHistory::open(History::PriceHistory::configuredLocation())->record(p);
}

// A server that takes the connection and never answers, listening on `quiet`; empty when it
// could not listen.
QString quietLocation(QTcpServer &quiet)
{
    if (!quiet.listen(QHostAddress::LocalHost))
        return QString();
    return QStringLiteral("postgresql://ofertix:senha@127.0.0.1:%1/ofertix")
        .arg(quiet.serverPort());
}

// The team's server with an empty history, and a connection of the test's own to it.
class ServerAdministrator
{
public:
    explicit ServerAdministrator(const QString &location)
    {
        const QUrl url(location);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name());
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setDatabaseName(url.path().mid(1));
        db.setUserName(url.userName());
        db.setPassword(url.password());
        m_open = db.open();
        exec(QStringLiteral("SET client_min_messages = warning"));
        exec(QStringLiteral("DROP TABLE IF EXISTS item, proposta, versao_esquema, palavra, "
                            "descricao CASCADE"));
    }
    ~ServerAdministrator() { QSqlDatabase::removeDatabase(name()); }
    bool isOpen() const { return m_open; }
    bool exec(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(name(), false));
        return query.exec(sql);
    }
    // The program's connections to the server now.
    int programConnections()
    {
        QSqlQuery query(QSqlDatabase::database(name(), false));
        query.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                  "current_database() AND application_name LIKE 'Ofertix %'"));
        return query.next() ? query.value(0).toInt() : -1;
    }
    // As a restart of the server, or its administrator, does.
    void endProgramConnections()
    {
        exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                            "datname = current_database() AND application_name LIKE 'Ofertix %'"));
    }

private:
    static QString name() { return QStringLiteral("administrador"); }
    bool m_open = false;
};

History::Stats historyStats()
{
    return History::PriceHistory::open(History::PriceHistory::configuredLocation())->stats();
}

// The rows of the earlier prices' preview, captured as it shows, one text a row with its
// cells joined by " | " and the box's state first.
class PreviewRows : public QObject
{
public:
    PreviewRows()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || dialog->objectName() != QLatin1String("FPrecosAnteriores")
                || !rows.isEmpty())
                return;
            // The search's progress window is done with: hidden, and nothing left to show it.
            for (QWidget *widget : QApplication::allWidgets()) {
                if (widget->objectName() != QLatin1String("FProcurandoPrecos"))
                    continue;
                const QList<QTimer *> timers = widget->findChildren<QTimer *>();
                progressLeft = widget->isVisible()
                               || std::any_of(timers.cbegin(), timers.cend(), [](QTimer *timer) {
                                      return timer->isActive();
                                  });
            }
            const QAbstractItemModel *model
                = dialog->findChild<QTableView *>(QStringLiteral("grdPrecos"))->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                QStringList cells{model->index(row, 0).data(Qt::CheckStateRole).toInt()
                                          == Qt::Checked
                                      ? QStringLiteral("[x]")
                                      : QStringLiteral("[ ]")};
                for (int column = 1; column < model->columnCount(); ++column)
                    cells << model->index(row, column).data().toString();
                rows << cells.join(QLatin1String(" | "));
            }
        });
        m_timer.start(5);
    }
    QStringList rows;
    bool progressLeft = false;

private:
    QTimer m_timer;
};

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveRecordsAndASecondSaveReplaces();
    void historyFailureLeavesTheSaveSuccessful_data();
    void historyFailureLeavesTheSaveSuccessful();
    void earlierPricesAppliedAsOneStep();
    void earlierPricesNotApplied_data();
    void earlierPricesNotApplied();
    void earlierPriceChecks_data();
    void earlierPriceChecks();
    void lastPriceFollowsTheCurrentRow();
    void lastPriceText_data();
    void lastPriceText();
    void commandLineImportCounts();
    void historyDialogTestsAndKeepsAFile();
    void serverPasswordNeverGoesToTheSettings();
    void windowOnAServer_data();
    void windowOnAServer();
    void programEndsWhileTheHistoryWorks_data();
    void programEndsWhileTheHistoryWorks();
    void saveRecordedAfterTheServerEndedTheConnection();
    void recordingKeptWhileTheServerIsQuiet();

private:
    // In a folder of the test's own: a window of an earlier test left its changes' journal
    // beside its path.
    TFLancamentoProposta *open(const char *fixture, const QString &name)
    {
        const QString folder = QString::number(m_histories);
        QDir(m_fixture.dir().path()).mkpath(folder);
        return m_fixture.openAs(folder + u'/' + name,
                                readFile(fixturePath(QString::fromLatin1(fixture))),
                                nullptr,
                                true);
    }
    // Ctrl+S, answered; the save's own message.
    QString save()
    {
        DialogAnswerer answerer;
        answerer.answer(QStringLiteral("OK"));
        QTest::keyClick(m_fixture.window(), Qt::Key_S, Qt::ControlModifier);
        if (!answerer.waitDone() || !answerer.errors.isEmpty())
            return answerer.errors.join(u'\n');
        return answerer.last().text;
    }
    ProposalSession &session() const { return m_fixture.window()->session(); }
    QString statusShown() const
    {
        return m_fixture.shown<QStatusBar>("dxStatusBar")->currentMessage();
    }
    const ItemRow &item(int lot, int code) const
    {
        const Proposal &proposal = session().proposal();
        return proposal.items[size_t(proposal.findItem(lot, code))];
    }

    EntryWindowFixture m_fixture;
    QTemporaryDir m_dir;
    int m_histories = 0;
};

void TestHistoryWindow::init()
{
    QFile::remove(PendingRecordings::filePath());
    qputenv("OFERTIX_HISTORICO",
            m_dir.filePath(QStringLiteral("historico-%1.sqlite").arg(++m_histories)).toLocal8Bit());
    // Made before a window opens: the window's last-price look-up opens it at once, and two
    // connections creating one new SQLite file at the same moment may find it busy.
    historyStats();
}

void TestHistoryWindow::cleanup()
{
    m_fixture.cleanup();
    History::PriceHistory::setConfiguredLocation(QString());
}

void TestHistoryWindow::saveRecordsAndASecondSaveReplaces()
{
    open(pricedFixture, QStringLiteral("PROPOSTA_45218763000141.TXT"));
    QSignalSpy recordedSpy(&session(), &ProposalSession::historyRecorded);
    QCOMPARE(save(), QStringLiteral("Arquivo exportado com sucesso."));
    QTRY_COMPARE(recordedSpy.count(), 1);
    QCOMPARE(historyStats().proposals, 1);
    QCOMPARE(historyStats().items, 5);

    // The same proposal saved again replaces its rows.
    QCOMPARE(save(), QStringLiteral("Arquivo exportado com sucesso."));
    QTRY_COMPARE(recordedSpy.count(), 2);
    QCOMPARE(historyStats().proposals, 1);
    QCOMPARE(historyStats().items, 5);
    const auto last = History::PriceHistory::open(History::PriceHistory::configuredLocation())
                          ->lastPrice(u"Papel A4 75 g/m²", u"Resma");
    QVERIFY(last);
    QCOMPARE(last->brand, QStringLiteral("Folhabranca"));
    QCOMPARE(last->unitValue, std::optional<double>(23.9));
    QCOMPARE(last->date, QDate::currentDate());
}

void TestHistoryWindow::historyFailureLeavesTheSaveSuccessful_data()
{
    QTest::addColumn<QString>("history");     // under the test's folder
    QTest::addColumn<QByteArray>("contents"); // empty: a folder

    QTest::newRow("a folder") << QStringLiteral("pasta.sqlite") << QByteArray();
    QTest::newRow("a file that is no history")
        << QStringLiteral("lixo.sqlite")
        << QByteArray("isto não é um banco de dados\n").repeated(200);
}

void TestHistoryWindow::historyFailureLeavesTheSaveSuccessful()
{
    QFETCH(QString, history);
    QFETCH(QByteArray, contents);
    const QString path = m_dir.filePath(history);
    if (contents.isEmpty())
        QVERIFY(QDir().mkpath(path));
    else
        writeFile(path, contents);
    qputenv("OFERTIX_HISTORICO", path.toLocal8Bit());

    TFLancamentoProposta *w = open(pricedFixture, QStringLiteral("PROPOSTA_45218763000141.TXT"));
    QSignalSpy failed(&session(), &ProposalSession::historyFailed);
    QCOMPARE(save(), QStringLiteral("Arquivo exportado com sucesso."));
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(!session().isModified());
    QCOMPARE(readFile(m_fixture.path()), readFile(fixturePath(QString::fromLatin1(pricedFixture))));
    QVERIFY2(statusShown().startsWith(QStringLiteral("O histórico de preços não foi atualizado: ")),
             qPrintable(statusShown()));
    QVERIFY(statusShown().size() > 45); // with its reason
    QVERIFY(w->isEnabled());
    // What was there is left as it was.
    if (!contents.isEmpty())
        QCOMPARE(readFile(path), contents);
}

void TestHistoryWindow::earlierPricesAppliedAsOneStep()
{
    recordEarlierTender();
    TFLancamentoProposta *w = open(unpricedFixture, QStringLiteral("PROPOSTA_00000000000000.TXT"));
    auto *button = m_fixture.shown<QToolButton>("bbtPrecosAnteriores");
    auto *importButton = m_fixture.shown<QToolButton>("bbtImportarPlanilha");
    QCOMPARE(button->geometry(), importButton->geometry().translated(importButton->width(), 0));
    QCOMPARE(button->accessibleName(), QStringLiteral("Preços anteriores"));
    QCOMPARE(part<QAction>(w, "ActPrecosAnteriores")->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+H")));

    PreviewRows preview;
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("Aplicar"));
    OFERTIX_ANSWERED(answerer, QTest::keyClick(w, Qt::Key_H, Qt::ControlModifier));
    QCOMPARE(answerer.last().title, QStringLiteral("Preços anteriores"));
    QVERIFY(!preview.progressLeft);
    // Exact rows ticked, the similar one not, the refused one with its reason and no box.
    QCOMPARE(preview.rows.size(), 4);
    QCOMPARE(preview.rows.at(0),
             QStringLiteral("[x] | 1 | 1 | Caneta esferográfica azul | Tintaviva | R$ 12,5000 | "
                            "Pregão 27/2025 | 10/03/2025 | exato | "));
    QVERIFY2(preview.rows.at(1).startsWith(QStringLiteral("[ ] | 1 | 3 | Grampeador de mesa | "
                                                          "Prendetudo | R$ 45,5000 | Pregão "
                                                          "27/2025 | 10/03/2025 | semelhante (")),
             qPrintable(preview.rows.at(1)));
    QCOMPARE(preview.rows.at(2),
             QStringLiteral("[x] | 2 | 10 | Sabão em pó | Espumax | R$ 8,4000 | Pregão 27/2025 | "
                            "10/03/2025 | exato | "));
    QVERIFY2(preview.rows.at(3).startsWith(QStringLiteral("[ ] | 2 | 11 | Detergente neutro")),
             qPrintable(preview.rows.at(3)));
    QVERIFY2(preview.rows.at(3).endsWith(QStringLiteral("não cabe no arquivo da proposta.")),
             qPrintable(preview.rows.at(3)));

    // The ticked rows, in both lots; nothing else.
    QCOMPARE(item(1, 1).DS_MARCA, QStringLiteral("Tintaviva"));
    QCOMPARE(item(1, 1).VL_UNITARIO, RealValue(12.5));
    QCOMPARE(item(1, 1).VL_TOTAL, RealValue(1250.0));
    QCOMPARE(item(2, 10).DS_MARCA, QStringLiteral("Espumax"));
    QCOMPARE(item(2, 10).VL_UNITARIO, RealValue(8.4));
    QCOMPARE(item(1, 3).DS_MARCA.trimmed(), QString());
    QCOMPARE(item(2, 11).VL_UNITARIO.value_or(0), 0.0);
    QCOMPARE(session().undoStack().count(), 1);
    QVERIFY(session().isModified());

    // One Ctrl+Z takes them all back.
    m_fixture.gridView()->setFocus();
    QTest::keyClick(m_fixture.gridView(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(statusShown(), QStringLiteral("Desfeito: preços anteriores."));
    QCOMPARE(item(1, 1).DS_MARCA.trimmed(), QString());
    QCOMPARE(item(1, 1).VL_UNITARIO.value_or(0), 0.0);
    QCOMPARE(item(2, 10).DS_MARCA.trimmed(), QString());
    QCOMPARE(item(2, 10).VL_UNITARIO.value_or(0), 0.0);
    QVERIFY(!session().isModified());
}

void TestHistoryWindow::earlierPricesNotApplied_data()
{
    QTest::addColumn<bool>("earlierTender");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("shown"); // the dialog's title, or a message's text

    QTest::newRow("preview cancelled")
        << true << QStringLiteral("Cancelar") << QStringLiteral("Preços anteriores");
    QTest::newRow("nothing found")
        << false << QStringLiteral("&Ok")
        << QStringLiteral("Nenhum preço anterior foi encontrado para os itens sem preço.");
}

void TestHistoryWindow::earlierPricesNotApplied()
{
    QFETCH(bool, earlierTender);
    QFETCH(QString, press);
    QFETCH(QString, shown);
    if (earlierTender)
        recordEarlierTender();
    open(unpricedFixture, QStringLiteral("PROPOSTA_00000000000000.TXT"));
    const QByteArray before = readFile(m_fixture.path());

    DialogAnswerer answerer;
    answerer.answer(press);
    OFERTIX_ANSWERED(answerer, m_fixture.shown<QToolButton>("bbtPrecosAnteriores")->click());
    const DialogRecord record = answerer.last();
    QVERIFY2(record.title == shown || record.text == shown, qPrintable(record.text));
    QCOMPARE(session().undoStack().count(), 0);
    QVERIFY(!session().isModified());
    QCOMPARE(item(1, 1).DS_MARCA.trimmed(), QString());
    QCOMPARE(readFile(m_fixture.path()), before);
}

void TestHistoryWindow::earlierPriceChecks_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("lot");
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("unitValue"); // < -1000: none
    QTest::addColumn<double>("discount");  // < -1000: none
    QTest::addColumn<QString>("brand");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("refusal"); // how it starts; empty: stored
    QTest::addColumn<bool>("chosen");

    const double none = -2000;
    const QString value = QString::fromLatin1(unpricedFixture);
    const QString discount = QStringLiteral("proposta_desconto.txt");
    QTest::newRow("exact") << value << 1 << 1 << 12.5 << none << "Tintaviva" << true << "" << true;
    QTest::newRow("similar, not ticked")
        << value << 1 << 1 << 12.5 << none << "Tintaviva" << false << "" << false;
    QTest::newRow("no brand keeps the item's")
        << value << 1 << 1 << 12.5 << none << "" << true << "" << true;
    QTest::newRow("fifth decimal") << value << 1 << 1 << 1.23456 << none << "Tintaviva" << true
                                   << "O valor \"1,23456\" tem mais de 4 casas decimais" << false;
    QTest::newRow("negative") << value << 1 << 1 << -1.0 << none << "Tintaviva" << true << "O"
                              << false;
    QTest::newRow("total too large for the file")
        << value << 1 << 1 << 1e11 << none << "Tintaviva" << true
        << "O total do item (quantidade × valor unitário) passaria de 12 algarismos" << false;
    QTest::newRow("brand with a bar") << value << 1 << 1 << 12.5 << none << "Tinta|viva" << true
                                      << "Marca: A marca não pode ter o caractere \"|\"." << false;
    QTest::newRow("brand too long") << value << 1 << 1 << 12.5 << none << QString(41, u'x') << true
                                    << "Marca: A marca tem 41 caracteres; o máximo é 40." << false;
    QTest::newRow("no unit value") << value << 1 << 1 << none << 10.0 << "Tintaviva" << true
                                   << "O preço anterior não tem valor unitário." << false;
    QTest::newRow("discount") << discount << 5 << 3 << 2.0 << 12.5 << "Gráfica" << true << ""
                              << true;
    QTest::newRow("discount above 100")
        << discount << 5 << 3 << 2.0 << 150.0 << "Gráfica" << true << "O" << false;
    QTest::newRow("no discount under discount pricing")
        << discount << 5 << 3 << 2.0 << none << "Gráfica" << true
        << "O preço anterior não tem desconto." << false;
}

void TestHistoryWindow::earlierPriceChecks()
{
    QFETCH(QString, fixture);
    QFETCH(int, lot);
    QFETCH(int, code);
    QFETCH(double, unitValue);
    QFETCH(double, discount);
    QFETCH(QString, brand);
    QFETCH(bool, exact);
    QFETCH(QString, refusal);
    QFETCH(bool, chosen);

    Proposal proposal;
    readProposalFile(fixturePath(fixture), proposal);
    const int id = proposal.findItem(lot, code);
    QVERIFY(id >= 0);
    const std::vector<int> without = PriceSuggestions::itemsWithoutPrice(proposal);
    QVERIFY(std::find(without.begin(), without.end(), id) != without.end());

    History::Suggestion found;
    found.itemId = id;
    found.exact = exact;
    found.similarity = exact ? 1 : 0.8;
    found.brand = brand;
    if (unitValue > -1000)
        found.unitValue = unitValue;
    if (discount > -1000)
        found.discount = discount;
    PriceSuggestions::Plan plan = PriceSuggestions::plan(proposal, {found});
    QCOMPARE(plan.rows.size(), size_t(1));
    const PriceSuggestions::Row &row = plan.rows.front();
    QVERIFY2(refusal.isEmpty() ? row.refusal.isEmpty() : row.refusal.startsWith(refusal),
             qPrintable(row.refusal));
    QCOMPARE(row.chosen, chosen);

    // What Aplicar stores, with every row ticked that may be: a refused one never.
    plan.rows.front().chosen = true;
    const EditStep step = plan.step(proposal);
    if (!refusal.isEmpty()) {
        QVERIFY(step.isEmpty());
        return;
    }
    const ItemField field = ProposalRules::isDiscountPricing(proposal.values)
                                ? ItemField::PERC_DESC
                                : ItemField::VL_UNITARIO;
    const auto stored = std::find_if(
        step.edits.begin(), step.edits.end(), [&](const CellEdit &e) { return e.field == field; });
    QVERIFY(stored != step.edits.end());
    QCOMPARE(stored->itemId, id);
    QCOMPARE(stored->after.toDouble(), field == ItemField::PERC_DESC ? discount : unitValue);
    const bool brandStored
        = std::any_of(step.edits.begin(), step.edits.end(), [](const CellEdit &e) {
              return e.field == ItemField::DS_MARCA;
          });
    QCOMPARE(brandStored, !brand.isEmpty());
}

void TestHistoryWindow::lastPriceFollowsTheCurrentRow()
{
    recordEarlierTender();
    open(unpricedFixture, QStringLiteral("PROPOSTA_00000000000000.TXT"));
    auto *panel = m_fixture.shown<QLabel>("lblAviso");
    QTableView *view = m_fixture.gridView();
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    // Row 1, "Caneta esferográfica azul": found.
    QTRY_COMPARE(panel->text(),
                 QStringLiteral("Último preço: R$ 12,50, Pregão 27/2025, 10/03/2025"));
    // Row 2, the paper: nothing earlier.
    QTest::keyClick(view, Qt::Key_Down);
    QTRY_COMPARE(panel->text(), notice);
    // Row 3: only a similar description, which is no last price of this item.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::qWait(200);
    QCOMPARE(panel->text(), notice);
    // Back up: from what was looked up before.
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Up);
    QTRY_COMPARE(panel->text(),
                 QStringLiteral("Último preço: R$ 12,50, Pregão 27/2025, 10/03/2025"));
}

void TestHistoryWindow::lastPriceText_data()
{
    QTest::addColumn<bool>("discountPricing");
    QTest::addColumn<double>("unitValue");
    QTest::addColumn<double>("discount");
    QTest::addColumn<QString>("text");

    QTest::newRow("value") << false << 1234.5 << 0.0
                           << QStringLiteral(
                                  "Último preço: R$ 1.234,50, Pregão 27/2025, 10/03/2025");
    QTest::newRow("value with four decimals")
        << false << 0.1234 << 0.0
        << QStringLiteral("Último preço: R$ 0,1234, Pregão 27/2025, 10/03/2025");
    QTest::newRow("discount") << true << 100.0 << 12.5
                              << QStringLiteral(
                                     "Último desconto: 12,5%, Pregão 27/2025, 10/03/2025");
}

void TestHistoryWindow::lastPriceText()
{
    QFETCH(bool, discountPricing);
    QFETCH(double, unitValue);
    QFETCH(double, discount);
    QFETCH(QString, text);
    History::Suggestion price;
    price.unitValue = unitValue;
    if (discount > 0)
        price.discount = discount;
    price.modality = QStringLiteral("Pregao");
    price.tenderNumber = 27;
    price.tenderYear = 2025;
    price.date = QDate(2025, 3, 10);
    QCOMPARE(HistoryStore::lastPriceText(price, discountPricing), text);
}

void TestHistoryWindow::commandLineImportCounts()
{
    const QString folder = m_dir.filePath(QStringLiteral("propostas"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/2024")));
    QFile::copy(fixturePath(QString::fromLatin1(pricedFixture)),
                folder + QStringLiteral("/2024/PROPOSTA_45218763000141.TXT"));
    QFile::copy(fixturePath(QString::fromLatin1(unpricedFixture)),
                folder + QStringLiteral("/PROPOSTA_00000000000000.TXT"));
    writeFile(folder + QStringLiteral("/anotacoes.txt"), "lista de compras\n");

    const auto run = [&folder] {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("OFERTIX_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(OFERTIX_PROGRAM),
                      {QStringLiteral("--importar-historico"), folder});
        if (!program.waitForFinished(60000) || program.exitCode() != 0)
            return QStringLiteral("exit %1: %2")
                .arg(program.exitCode())
                .arg(QString::fromLocal8Bit(program.readAllStandardError()));
        return QString::fromUtf8(program.readAllStandardOutput());
    };
    const QString unreadable = QDir::toNativeSeparators(folder + QStringLiteral("/anotacoes.txt"));
    QString first = run();
    QVERIFY2(first.startsWith(QStringLiteral("1 proposta registrada, 0 substituídas, 1 sem preços; "
                                             "1 arquivo não pôde ser lido:\n")
                              + unreadable + QStringLiteral(": ")),
             qPrintable(first));
    QCOMPARE(historyStats().proposals, 1);
    const QString second = run();
    QVERIFY2(second.startsWith(QStringLiteral("0 propostas registradas, 1 substituída, 1 sem "
                                              "preços; 1 arquivo não pôde ser lido:\n")),
             qPrintable(second));
    QCOMPARE(historyStats().proposals, 1);
    QCOMPARE(historyStats().items, 5);
}

void TestHistoryWindow::historyDialogTestsAndKeepsAFile()
{
    // From the file selection window's button.
    {
        TFInformaCaminho selection;
        selection.show();
        QVERIFY(QTest::qWaitForWindowActive(&selection, TestSupport::longWaitMs));
        QCOMPARE(selection.bbtHistorico->accessibleName(), QStringLiteral("Histórico de preços"));
        DialogAnswerer answerer;
        answerer.answer(QStringLiteral("Cancelar"));
        OFERTIX_ANSWERED(answerer, QTest::keyClick(&selection, Qt::Key_H, Qt::ControlModifier));
        QCOMPARE(answerer.last().title, QStringLiteral("Histórico de preços"));
        // The environment's choice is said.
        QVERIFY2(answerer.last().text.contains(qEnvironmentVariable("OFERTIX_HISTORICO")),
                 qPrintable(answerer.last().text));
    }

    recordEarlierTender();
    TFHistoricoPrecos dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, TestSupport::longWaitMs));
    dialog.rbtArquivo->click();
    dialog.edtArquivo->setFocus();
    dialog.edtArquivo->selectAll();
    QTest::keyClicks(dialog.edtArquivo, qEnvironmentVariable("OFERTIX_HISTORICO"));
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    OFERTIX_ANSWERED(answerer, dialog.btnTestar->click());
    QCOMPARE(answerer.last().text, QStringLiteral("Conexão bem-sucedida: 1 propostas, 4 itens."));

    // "Importar pasta..." records into the history the boxes name.
    const QString folder = m_dir.filePath(QStringLiteral("pasta-do-dialogo"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(fixturePath(QString::fromLatin1(pricedFixture)),
                        folder + QStringLiteral("/PROPOSTA_45218763000141.TXT")));
    answerer.answerFile(folder);
    answerer.answer(QStringLiteral("&Ok"));
    OFERTIX_ANSWERED(answerer, dialog.btnImportarPasta->click());
    QCOMPARE(answerer.last().text,
             QStringLiteral("1 proposta registrada, 0 substituídas, 0 sem preços.\nHistórico de "
                            "preços: \"%1\".")
                 .arg(QDir::toNativeSeparators(qEnvironmentVariable("OFERTIX_HISTORICO"))));
    QCOMPARE(historyStats().proposals, 2);

    // A file that is no history: its reason.
    const QString garbage = m_dir.filePath(QStringLiteral("nao-e-historico.sqlite"));
    writeFile(garbage, QByteArray("nada disso").repeated(100));
    dialog.edtArquivo->selectAll();
    QTest::keyClicks(dialog.edtArquivo, garbage);
    answerer.answer(QStringLiteral("&Ok"));
    OFERTIX_ANSWERED(answerer, dialog.btnTestar->click());
    QVERIFY2(answerer.last().text.startsWith(
                 QStringLiteral("Não foi possível abrir o histórico de preços: ")),
             qPrintable(answerer.last().text));

    // OK keeps the choice; it is what the program uses once the environment names none.
    dialog.btnOk->click();
    QVERIFY(!dialog.isVisible());
    qunsetenv("OFERTIX_HISTORICO");
    QCOMPARE(History::PriceHistory::configuredLocation(), garbage);
}

void TestHistoryWindow::serverPasswordNeverGoesToTheSettings()
{
    TFHistoricoPrecos dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, TestSupport::longWaitMs));
    dialog.rbtServidor->click();
    for (const auto &[box, text] : {std::pair{dialog.edtServidor, "db.exemplo.invalid"},
                                    std::pair{dialog.edtBanco, "precos"},
                                    std::pair{dialog.edtUsuario, "compras"},
                                    std::pair{dialog.edtSenha, "s3gr3d0-da-equipe"}}) {
        box->setFocus();
        QTest::keyClicks(box, QString::fromLatin1(text));
    }
    QCOMPARE(dialog.location(), QStringLiteral("postgresql://compras@db.exemplo.invalid/precos"));
    // A secure connection asked for, checked against the company's root certificate, and the
    // address read back into the boxes.
    dialog.chkSeguro->click();
    QCOMPARE(dialog.location(),
             QStringLiteral("postgresql://compras@db.exemplo.invalid/precos?sslmode=require"));
    dialog.edtCertificado->setFocus();
    QTest::keyClicks(dialog.edtCertificado, QStringLiteral("/etc/empresa/raiz ca.crt"));
    const QString secure = dialog.location();
    QCOMPARE(secure,
             QStringLiteral("postgresql://compras@db.exemplo.invalid/precos?sslmode=verify-full&"
                            "sslrootcert=/etc/empresa/raiz%20ca.crt"));
    dialog.showLocation(secure);
    QVERIFY(dialog.chkSeguro->isChecked());
    QCOMPARE(dialog.edtCertificado->text(),
             QDir::toNativeSeparators(QStringLiteral("/etc/empresa/raiz ca.crt")));
    QCOMPARE(dialog.location(), secure);
    dialog.chkSeguro->click();
    dialog.edtSenha->setFocus();
    QTest::keyClicks(dialog.edtSenha, QStringLiteral("s3gr3d0-da-equipe"));

    // The tests have no secret store: OK says so and keeps nothing, the password least of all.
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    OFERTIX_ANSWERED(answerer, dialog.btnOk->click());
    QVERIFY2(answerer.last().text.startsWith(
                 QStringLiteral("A senha do servidor não pôde ser guardada: ")),
             qPrintable(answerer.last().text));
    QVERIFY(dialog.isVisible());
    qunsetenv("OFERTIX_HISTORICO");
    QVERIFY(!History::PriceHistory::configuredLocation().startsWith(QLatin1String("postgresql")));
    const QString application = QCoreApplication::applicationName();
    QSettings settings(application, application);
    settings.sync();
    QFile file(settings.fileName());
    if (file.open(QIODevice::ReadOnly))
        QVERIFY(!file.readAll().contains("s3gr3d0"));
    dialog.reject();
}

OFERTIX_TEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"

void TestHistoryWindow::windowOnAServer_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("a working server") << false;
    QTest::newRow("a server that never answers") << true;
}

// The entry window on a team's server, three rounds of what a supplier does: rows walked
// (the status bar's look-up), a save recorded, Ctrl+H, the window closed and opened again.
// The program stays alive and the window takes the next key whatever the server does; a
// server that takes the connection and never answers costs the user one "Cancelar".
void TestHistoryWindow::windowOnAServer()
{
    QFETCH(bool, silent);
    QTcpServer quiet;
    QString location;
    if (silent) {
        location = quietLocation(quiet);
        QVERIFY(!location.isEmpty());
    } else {
        location = qEnvironmentVariable("OFERTIX_TEST_POSTGRES");
        if (location.isEmpty())
            QSKIP("OFERTIX_TEST_POSTGRES is not set: no PostgreSQL server to test against");
        // The server's history starts empty.
        const QUrl url(location);
        const QString name = QStringLiteral("limpeza");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(url.host());
            db.setPort(url.port(5432));
            db.setDatabaseName(url.path().mid(1));
            db.setUserName(url.userName());
            db.setPassword(url.password());
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery drop(db);
            QVERIFY(drop.exec(QStringLiteral("DROP TABLE IF EXISTS item, proposta, versao_esquema, "
                                             "palavra, descricao CASCADE")));
        }
        QSqlDatabase::removeDatabase(name);
    }
    qputenv("OFERTIX_HISTORICO", location.toUtf8());
    if (!silent)
        recordEarlierTender();

    for (int round = 0; round < 3; ++round) {
        // A priced proposal: rows walked, then saved.
        {
            TFLancamentoProposta *w
                = open(pricedFixture, QStringLiteral("PROPOSTA_45218763000141.TXT"));
            QTableView *view = m_fixture.gridView();
            view->setFocus();
            for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down})
                QTest::keyClick(view, key);
            QSignalSpy recorded(&session(), &ProposalSession::historyRecorded);
            QSignalSpy failed(&session(), &ProposalSession::historyFailed);
            QCOMPARE(save(), QStringLiteral("Arquivo exportado com sucesso."));
            if (!silent) {
                QTRY_COMPARE(recorded.count(), 1);
                QCOMPARE(failed.count(), 0);
            }
            QVERIFY(w->isEnabled());
            // Closed with the recording, or the silent server's connection, still under way.
            m_fixture.cleanup();
        }
        // An unpriced one: rows walked, then Ctrl+H.
        {
            TFLancamentoProposta *w
                = open(unpricedFixture, QStringLiteral("PROPOSTA_00000000000000.TXT"));
            QTableView *view = m_fixture.gridView();
            view->setFocus();
            for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down})
                QTest::keyClick(view, key);
            // The progress window is cancelled where it shows; the preview, where it comes,
            // is closed without applying.
            QStringList seen;
            QTimer answering;
            connect(&answering, &QTimer::timeout, this, [&] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (!dialog || !dialog->isVisible())
                    return;
                seen << dialog->objectName();
                if (silent || dialog->objectName() == QLatin1String("FPrecosAnteriores")
                    || qobject_cast<QMessageBox *>(dialog))
                    dialog->reject();
            });
            answering.start(20);
            QTest::keyClick(w, Qt::Key_H, Qt::ControlModifier);
            answering.stop();
            if (silent) {
                QCOMPARE(seen, QStringList{QStringLiteral("FProcurandoPrecos")});
                QCOMPARE(statusShown(),
                         QStringLiteral("A busca de preços anteriores foi cancelada."));
            } else {
                QVERIFY2(seen.contains(QStringLiteral("FPrecosAnteriores")),
                         qPrintable(seen.join(u' ')));
            }
            QVERIFY(!session().isModified());
            // The window takes keys at once after it.
            QTest::keyClick(view, Qt::Key_Down);
            QVERIFY(w->isEnabled());
            m_fixture.cleanup();
        }
    }
    if (!silent) {
        // The three saves of one proposal: one proposal, its rows replaced each time.
        QCOMPARE(historyStats().proposals, 2);
    }
}

void TestHistoryWindow::programEndsWhileTheHistoryWorks_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("a SQLite history") << false;
    QTest::newRow("a server that never answers") << true;
}

// The program ends as soon as its window shows the file, the status bar's look-up of the
// first row still under way: it ends cleanly, never with the history's thread pulling the
// libraries it uses from under a program being torn down.
void TestHistoryWindow::programEndsWhileTheHistoryWorks()
{
    QFETCH(bool, silent);
    QTcpServer quiet;
    QString location = qEnvironmentVariable("OFERTIX_HISTORICO");
    if (silent) {
        location = quietLocation(quiet);
        QVERIFY(!location.isEmpty());
    } else {
        recordEarlierTender();
    }
    const QString file = m_dir.filePath(QStringLiteral("PROPOSTA_45218763000141.TXT"));
    QFile::remove(file);
    QVERIFY(QFile::copy(fixturePath(QString::fromLatin1(pricedFixture)), file));
    QTemporaryDir data;
    for (int round = 0; round < 5; ++round) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("OFERTIX_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
        environment.insert(QStringLiteral("OFERTIX_HISTORICO"), location);
        // Its own recovery journals and settings.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), data.path());
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(OFERTIX_PROGRAM), {file});
        QVERIFY(program.waitForFinished(TestSupport::longWaitMs));
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                 qPrintable(QStringLiteral("round %1, exit %2: %3")
                                .arg(round)
                                .arg(program.exitCode())
                                .arg(errors)));
        QVERIFY2(!errors.contains(QLatin1String("QMutex")), qPrintable(errors));
    }
}

// The server ends the window's connection between two saves (a restart, its administrator):
// the second save is recorded all the same, without a word and without a second Ctrl+S.
void TestHistoryWindow::saveRecordedAfterTheServerEndedTheConnection()
{
    const QString location = qEnvironmentVariable("OFERTIX_TEST_POSTGRES");
    if (location.isEmpty())
        QSKIP("OFERTIX_TEST_POSTGRES is not set: no PostgreSQL server to test against");
    ServerAdministrator server(location);
    QVERIFY(server.isOpen());
    qputenv("OFERTIX_HISTORICO", location.toUtf8());
    TFLancamentoProposta *w = open(pricedFixture, QStringLiteral("PROPOSTA_45218763000141.TXT"));
    QSignalSpy recorded(&session(), &ProposalSession::historyRecorded);
    QSignalSpy failed(&session(), &ProposalSession::historyFailed);
    QCOMPARE(save(), QStringLiteral("Arquivo exportado com sucesso."));
    QTRY_COMPARE(recorded.count(), 1);
    QVERIFY(session().waitForHistory());
    QVERIFY(server.programConnections() > 0);
    server.endProgramConnections();
    QTRY_COMPARE(server.programConnections(), 0);

    QCOMPARE(save(), QStringLiteral("Arquivo exportado com sucesso."));
    QTRY_COMPARE(recorded.count(), 2);
    QVERIFY(session().waitForHistory());
    QCOMPARE(failed.count(), 0);
    QVERIFY(!w->findChild<QLabel *>(QStringLiteral("lblHistoricoPendente"))->isVisible());
    QCOMPARE(historyStats().proposals, 1);
    QVERIFY(!QFile::exists(PendingRecordings::filePath()));
}

// A save made while the network to the server has gone quiet (it keeps the connection and
// forwards nothing): the save stands, the recording is given up after its bound and kept on
// this computer, the status bar says so; saved again, the newer recording replaces the kept
// one. The window closed and opened again once the network is back: it lands, once.
void TestHistoryWindow::recordingKeptWhileTheServerIsQuiet()
{
    const QString server = qEnvironmentVariable("OFERTIX_TEST_POSTGRES");
    if (server.isEmpty())
        QSKIP("OFERTIX_TEST_POSTGRES is not set: no PostgreSQL server to test against");
    ServerAdministrator administrator(server);
    QVERIFY(administrator.isOpen());
    TestSupport::Relay relay(server + QStringLiteral("?connect_timeout=2"));
    QVERIFY(relay.isListening());
    qputenv("OFERTIX_HISTORY_TIMEOUT_MS", "1000");
    const auto restore = qScopeGuard([] { qunsetenv("OFERTIX_HISTORY_TIMEOUT_MS"); });
    qputenv("OFERTIX_HISTORICO", relay.location().toUtf8());
    const QString place = PendingRecordings::placeOf(relay.location());

    TFLancamentoProposta *w = open(pricedFixture, QStringLiteral("PROPOSTA_45218763000141.TXT"));
    QVERIFY(session().waitForHistory());
    relay.setQuiet(true);
    QSignalSpy failed(&session(), &ProposalSession::historyFailed);
    QCOMPARE(save(), QStringLiteral("Arquivo exportado com sucesso."));
    auto *waiting = w->findChild<QLabel *>(QStringLiteral("lblHistoricoPendente"));
    QVERIFY(waiting);
    QTRY_VERIFY(waiting->isVisible());
    QCOMPARE(waiting->text(), QStringLiteral("1 proposta(s) aguardando o servidor do histórico"));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(statusShown(),
             QStringLiteral("O histórico de preços não foi atualizado: O servidor do histórico de "
                            "preços (%1) não respondeu em 1 segundo; a conexão foi abandonada; o "
                            "que estava sendo gravado foi desfeito. A gravação ficou guardada "
                            "neste computador e será enviada quando o servidor responder.")
                 .arg(relay.place()));
    std::vector<PendingRecordings::Entry> kept = PendingRecordings::waiting(place);
    QCOMPARE(kept.size(), size_t(1));
    const QDateTime firstSave = kept[0].proposal.savedAt;
    QCOMPARE(kept[0].proposal.items.size(), size_t(5));

    // Saved again while still quiet: a new connection gets no answer either.
    QCOMPARE(save(), QStringLiteral("Arquivo exportado com sucesso."));
    QTRY_COMPARE(failed.count(), 2);
    QVERIFY2(statusShown().contains(QStringLiteral("(%1): o servidor não respondeu a tempo. A "
                                                   "gravação ficou guardada")
                                        .arg(relay.place())),
             qPrintable(statusShown()));
    QCOMPARE(waiting->text(), QStringLiteral("1 proposta(s) aguardando o servidor do histórico"));
    kept = PendingRecordings::waiting(place);
    QCOMPARE(kept.size(), size_t(1));
    QVERIFY(kept[0].proposal.savedAt > firstSave);

    // Closed: its last try meets the quiet network too, and the recording stays kept.
    const int accepted = relay.accepted();
    m_fixture.cleanup();
    QTRY_VERIFY(relay.closedByClientAfter(accepted) > 0);
    QCOMPARE(PendingRecordings::count(place), 1);
    const auto serverStats = [&server] {
        return History::PriceHistory::open(server)->stats();
    };
    QCOMPARE(serverStats().proposals, 0);

    // The network is back; the window opened again delivers what waited.
    relay.setQuiet(false);
    w = open(unpricedFixture, QStringLiteral("PROPOSTA_00000000000000.TXT"));
    QTRY_COMPARE(statusShown(),
                 QStringLiteral("Histórico de preços atualizado: 1 proposta(s) gravada(s)."));
    QVERIFY(!w->findChild<QLabel *>(QStringLiteral("lblHistoricoPendente"))->isVisible());
    QCOMPARE(serverStats().proposals, 1);
    QCOMPARE(serverStats().items, 5);
    QVERIFY(!QFile::exists(PendingRecordings::filePath()));
}
