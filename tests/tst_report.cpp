/*
 * Tests the proposal report from its data to the paper: number formats, page breaking, the page
 * model that buildProposalReport lays out, PDF export and printing, the preview dialog, error
 * messages for commands, and how data is prepared from a proposal. The helpers proposal() and
 * item() build a ReportData with fixed header values and priced items. find, texts and only look
 * up the model's text boxes by name, optionally on one page. TextRecorder is a paint device whose
 * engine keeps every text run drawn on it with its box in device units. drawnText joins those runs
 * into lines, so what the preview or a printer drew can be compared with the lines the layout
 * wrapped.
 */
#include "TestMain.h"

#include "DialogAnswerer.h"
#include "Fixtures.h"

#include "proposal/Proposal.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalRules.h"
#include "proposal/ProposalValues.h"
#include "report/ReportFormats.h"
#include "report/ReportLayout.h"
#include "report/ReportPainter.h"
#include "report/ReportPreparation.h"
#include "report/TextMeasurer.h"
#include "widgets/Commands.h"
#include "widgets/ReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>

// The band lists must be registered metatypes before QTest::addColumn can take them as data
// columns in pageBreaking_data.
Q_DECLARE_METATYPE(std::vector<BandExtent>)
Q_DECLARE_METATYPE(std::vector<BandPlacement>)
using Fault = std::function<void()>;
// Registered so that a throwing function can be a data column in commandErrorsAreShown_data.
Q_DECLARE_METATYPE(Fault)

namespace {

// Top of the body area on every page, in the model's millimetres: the title sits 3.6 below it, and
// the letterhead rule is drawn on it.
constexpr double bodyTop = 15.0;
// Every body box must end by this height; the page number box starts exactly here.
constexpr double bodyBottom = 185.0; // the page footer starts here

// One report row of lot `lot`. VL_TOTAL is always twice the unit value, whatever `qty` holds, so
// item(1, 101, 617.25) stores 1234.5. Without a unit value VL_TOTAL is left as a default-built
// ReportItemRow has it.
ReportItemRow item(int lot, int code, std::optional<double> unitValue, const QString &qty = "2")
{
    ReportItemRow row;
    row.NO_LOTE = lot;
    row.DS_LOTE = QStringLiteral("Lote de material %1").arg(lot);
    row.CD_ITEM = code;
    row.DS_ITEM = QStringLiteral("Item %1").arg(code);
    row.QT_ITEM = qty;
    row.UN_MEDIDA = QStringLiteral("UN");
    row.DS_MARCA = QStringLiteral("Marca A");
    row.AA_LICITACAO = 2024;
    row.VL_UNITARIO = unitValue;
    // A missing unit value also leaves the total unset, which the report must print and add as 0.
    if (unitValue)
        row.VL_TOTAL = *unitValue * 2;
    return row;
}

// Fixed header values plus `lots` lots of `itemsPerLot` items each. Codes are lot*100+i and unit
// values 10*i, so proposal(2, 3) gives codes 101, 102, 103, 201, 202, 203 with totals 20, 40, 60
// in each lot. Either count at 0 gives no rows at all.
ReportData proposal(int lots = 1, int itemsPerLot = 3)
{
    ReportData d;
    d.gUgEstado = QStringLiteral("ESTADO DE MINAS GERAIS");
    d.gUgCidade = QStringLiteral("PREFEITURA DE VILA NOVA");
    d.gUgCNPJ = QStringLiteral("12.345.678/0001-90");
    d.gTpModalidade = QStringLiteral("Pregão");
    d.gNoLicitacao = QStringLiteral("12");
    d.gAnoLicitacao = QStringLiteral("2024");
    d.gCdFornecedor = QStringLiteral("77");
    d.gNmFornecedor = QStringLiteral("Comercial D'Ávila Ltda");
    d.gCNPJ = QStringLiteral("11.222.333/0001-81");
    d.gPorteEmpresarial = QStringLiteral("Microempresa");
    d.gRua = QStringLiteral("Rua das Flores");
    d.gNumRua = QStringLiteral("100");
    d.gDtAbertura = QStringLiteral("10/05/2024");
    d.gHoraAbertura = QStringLiteral("09:00");
    d.gObjeto_2 = QStringLiteral("Aquisição de material de escritório");
    d.gObs = QStringLiteral("Entrega em até 10 dias.");
    d.gDtValidade = QStringLiteral("30/06/2024");
    d.gDtPrazo = QStringLiteral("15/06/2024");
    for (int lot = 1; lot <= lots; ++lot) {
        for (int i = 1; i <= itemsPerLot; ++i)
            d.rows.push_back(item(lot, lot * 100 + i, 10.0 * i));
    }
    return d;
}

// Pointers into the model's pages, so they are valid only while `model` lives and is not changed.
// They come in page order, then in the order of each page's texts; page -1 searches every page.
std::vector<const TextBox *> find(const PageModel &model, const QString &name, int page = -1)
{
    std::vector<const TextBox *> found;
    for (int p = 0; p < model.pageCount(); ++p) {
        // A page given as 0 or more restricts the search to that one page.
        if (page >= 0 && p != page)
            continue;
        for (const TextBox &t : model.pages[p].texts) {
            if (t.name == name)
                found.push_back(&t);
        }
    }
    return found;
}

// The texts of the boxes that find returns, in the same page-then-position order.
QStringList texts(const PageModel &model, const QString &name, int page = -1)
{
    QStringList result;
    for (const TextBox *t : find(model, name, page))
        result << t->text;
    return result;
}

// qFatal ends the whole test program, not only the current test, when the name matches zero boxes
// or more than one.
const TextBox &only(const PageModel &model, const QString &name)
{
    const auto found = find(model, name);
    if (found.size() != 1)
        qFatal("expected one box named %s, found %d", qPrintable(name), int(found.size()));
    return *found.front();
}

// Each word carries its own number ("observação0 observação1 ..."), so comparing joined lines with
// the source catches a dropped, repeated or reordered word.
QString numberedWords(const QString &word, int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << word + QString::number(i);
    return words.join(' ');
}

// Returns an empty string if the program does not finish in 30 s, fails to start, or exits with a
// non-zero code, so the callers' contains() checks fail rather than hang. Only standard output is
// read.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Records the runs of text drawn on it, each with its box on the device (baseline, ascent,
// descent, advance), so that a test sees where a page's lines really went.
class TextRecorder : public QPaintDevice
{
public:
    // One drawn run: its text and its box already mapped into device units.
    struct Run
    {
        QString text;
        QRectF box;
    };

    // The engine keeps a pointer back to this device, so it can append to `runs` from
    // drawTextItem.
    TextRecorder(QSize size, int dpiX, int dpiY)
        : m_size(size)
        , m_dpiX(dpiX)
        , m_dpiY(dpiY)
        , m_engine(this)
    {}
    ~TextRecorder() override = default;

    // paintEngine() is const but must return a usable engine, which is why m_engine is mutable.
    QPaintEngine *paintEngine() const override { return &m_engine; }
    // Runs in the order they were drawn; drawnText sorts a copy of them.
    std::vector<Run> runs;

protected:
    // Sizes are in device dots and millimetres follow from the dots per inch on each axis. At 300
    // dpi a width of 3271 gives qRound(3271 * 25.4 / 300) = 277 mm. Separate x and y resolutions
    // let the test draw on devices whose dots are not square.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return qRound(m_size.width() * 25.4 / m_dpiX);
        case PdmHeightMM:
            return qRound(m_size.height() * 25.4 / m_dpiY);
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    // The engine records only text. It claims every feature so QPainter hands text runs to
    // drawTextItem itself.
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(TextRecorder *device)
            : QPaintEngine(QPaintEngine::AllFeatures)
            , m_device(device)
        {}
        // Nothing to set up or release: runs go straight into the device's vector.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // Only the transform is kept. drawTextItem receives its point in painter coordinates, and
        // this transform maps the run's box onto the device.
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & QPaintEngine::DirtyTransform)
                m_transform = state.transform();
        }
        // Pixmaps, paths and polygons are dropped, so rules and frames never show up as runs.
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        // Builds the run's box from its baseline: top is baseline minus ascent, height is ascent
        // plus descent, width is the advance. A baseline at y 100 with ascent 8 and descent 2
        // covers y 92 to 102; mapRect then gives its bounding box on the device.
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            const QRectF box(
                p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            m_device->runs.push_back({item.text(), m_transform.mapRect(box)});
        }
        // Reported as a user engine so it is not taken for one of Qt's own engine types.
        Type type() const override { return QPaintEngine::User; }

    private:
        // The device whose `runs` receive each drawn text.
        TextRecorder *m_device;
        // Last transform set by the painter; the identity until the first DirtyTransform state
        // arrives.
        QTransform m_transform;
    };

    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    // Mutable so that the const paintEngine() can hand it out.
    mutable Engine m_engine;
};

// The drawn lines, top to bottom: runs on one baseline joined, a space where they stand
// apart; and where lines or the runs of a line overlap.
struct DrawnText
{
    // One entry per drawn line, top to bottom, its runs joined left to right.
    QStringList lines;
    // One message per run found over its left neighbour or over the line above; empty when nothing
    // collides.
    QStringList overlaps;
};

// Runs whose bottoms differ by more than 0.5 device units are ordered by bottom, the others left
// to right. A run then joins the current line when its bottom is within 0.5 of the line box's
// bottom; otherwise it starts a new line.
DrawnText drawnText(const std::vector<TextRecorder::Run> &runs)
{
    std::vector<TextRecorder::Run> sorted = runs;
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        return qAbs(a.box.bottom() - b.box.bottom()) > 0.5 ? a.box.bottom() < b.box.bottom()
                                                           : a.box.left() < b.box.left();
    });
    DrawnText drawn;
    QRectF lineBox;
    QRectF previousRun;
    for (const TextRecorder::Run &run : sorted) {
        // Overlap slack is 1% of the run's height: 0.2 units for a run 20 units high.
        const double tolerance = 0.01 * run.box.height();
        // The line box grows by union with each run, so its bottom is the lowest bottom of the
        // runs taken so far.
        if (!drawn.lines.isEmpty() && qAbs(run.box.bottom() - lineBox.bottom()) <= 0.5) {
            // The gap is measured from the right edge of the run just before, not from the whole
            // line.
            const double gap = run.box.left() - previousRun.right();
            if (gap < -tolerance)
                drawn.overlaps << run.text + QStringLiteral(" over its left neighbour");
            // A gap above 10% of the height counts as a space between words. For a run 20 high, a
            // gap of 3 adds a space, a gap of 1 joins the runs directly, and a gap of -0.5 is also
            // reported as an overlap.
            if (gap > 0.1 * run.box.height())
                drawn.lines.last() += QLatin1Char(' ');
            drawn.lines.last() += run.text;
            lineBox |= run.box;
        } else {
            // A new line whose top rises into the previous line by more than the slack is drawn
            // over it.
            if (!drawn.lines.isEmpty() && run.box.top() < lineBox.bottom() - tolerance)
                drawn.overlaps << run.text + QStringLiteral(" over the line above");
            drawn.lines << run.text;
            lineBox = run.box;
        }
        previousRun = run.box;
    }
    return drawn;
}

} // namespace

// QTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot of
// the same name.
class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void numberFormats_data();
    void numberFormats();
    void pageBreaking_data();
    void pageBreaking();
    void firstPageLayout();
    void lotTotals();
    void pagesAndContinuation();
    void lotTotalNeverOpensAPage();
    void letterhead_data();
    void letterhead();
    void growingDescription();
    void columnsKeepApart();
    void longObservations();
    void oversizedTextRunsOverPages();
    void emptyProposal();
    void yearChangeClosesBlock();
    void pdfExport();
    void pdfExportToMissingFolderFails();
    void pdfExportStopped();
    void printOnOtherPaper();
    void buildProgress();
    void previewNavigation();
    void sameLinesAtEveryZoomAndInPrint();
    void previewExport();
    void previewKeys_data();
    void previewKeys();
    void previewCommandsAllShown_data();
    void previewCommandsAllShown();
    void previewFind();
    void commandErrorsAreShown_data();
    void commandErrorsAreShown();
    void preparedModality_data();
    void preparedModality();
    void preparedValuesAndRows();
};

// The actual strings are computed here, when the rows are made, so the rows after the locale
// switch really are formatted under an English default locale.
void TestReport::numberFormats_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    // Amounts always get four decimals, a comma as decimal sign and dots between thousands: 1234.5
    // becomes "1.234,5000".
    QTest::newRow("amount grouped") << formatAmount(1234.5) << "1.234,5000";
    QTest::newRow("amount millions") << formatAmount(1234567.891) << "1.234.567,8910";
    QTest::newRow("amount zero") << formatAmount(0.0) << "0,0000";
    QTest::newRow("amount missing") << formatAmount(std::nullopt) << "0,0000";
    QTest::newRow("amount negative") << formatAmount(-1234.5) << "-1.234,5000";
    QTest::newRow("amount rounds") << formatAmount(0.123456) << "0,1235";
    QTest::newRow("quantity integer") << formatQuantity("10") << "10,0000";
    QTest::newRow("quantity grouped") << formatQuantity("1.234,5") << "1.234,5000";
    // Quantities read as saved in the file lose their leading zeros: "000000000010,0000" prints as
    // "10,0000".
    QTest::newRow("quantity as saved") << formatQuantity("000000000010,0000") << "10,0000";
    QTest::newRow("quantity spaces") << formatQuantity(" 3,25 ") << "3,2500";
    // Text that does not read as a number is printed as it stands.
    QTest::newRow("quantity not a number") << formatQuantity("dez caixas") << "dez caixas";
    QTest::newRow("quantity empty") << formatQuantity("") << "";
    QTest::newRow("general decimal") << formatGeneralNumber(10.5) << "10,5";
    QTest::newRow("general zero") << formatGeneralNumber(0.0) << "0";
    QTest::newRow("general missing") << formatGeneralNumber(std::nullopt) << "0";
    QTest::newRow("general no grouping") << formatGeneralNumber(12345.25) << "12345,25";
    // 0.1 + 0.2 is 0.30000000000000004 as a double; kept to 15 significant digits it prints as
    // "0,3".
    QTest::newRow("general 15 digits") << formatGeneralNumber(0.1 + 0.2) << "0,3";

    // Under an English desktop the report is still Brazilian, and the quantity it reads is
    // the body's, in the Brazilian form: 100,0000 is a hundred, not a million.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTest::newRow("en_US quantity") << formatQuantity("100,0000") << "100,0000";
    QTest::newRow("en_US quantity grouped") << formatQuantity("1.234,5") << "1.234,5000";
    QTest::newRow("en_US amount") << formatAmount(1234.5) << "1.234,5000";
    QTest::newRow("en_US general") << formatGeneralNumber(12345.25) << "12345,25";
    // Set back to Brazilian Portuguese so the tests that run after this data function see that
    // default.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

void TestReport::numberFormats()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// The page is 100 high (see pageBreaking). An extent with a true second value is kept with the
// band after it, as the heading rows show; each placement is {page, top}. In "exactly full", 60 +
// 40 reach 100 exactly and the 1-high band opens page 1. In "moves whole", 70 + 40 = 110, so the
// 40 moves to page 1 at 0.
void TestReport::pageBreaking_data()
{
    QTest::addColumn<std::vector<BandExtent>>("bands");
    QTest::addColumn<std::vector<BandPlacement>>("expected");

    QTest::newRow("all fit") << std::vector<BandExtent>{{30}, {40}, {30}}
                             << std::vector<BandPlacement>{{0, 0}, {0, 30}, {0, 70}};
    QTest::newRow("exactly full") << std::vector<BandExtent>{{60}, {40}, {1}}
                                  << std::vector<BandPlacement>{{0, 0}, {0, 60}, {1, 0}};
    QTest::newRow("moves whole") << std::vector<BandExtent>{{70}, {40}, {10}}
                                 << std::vector<BandPlacement>{{0, 0}, {1, 0}, {1, 40}};
    // 85 + 10 would fit, but the heading plus its item need 105, so the heading moves with the
    // item to page 1.
    QTest::newRow("heading kept with item")
        << std::vector<BandExtent>{{85}, {10, true}, {10}, {10}}
        << std::vector<BandPlacement>{{0, 0}, {1, 0}, {1, 10}, {1, 20}};
    QTest::newRow("heading fits with item") << std::vector<BandExtent>{{70}, {10, true}, {20}}
                                            << std::vector<BandPlacement>{{0, 0}, {0, 70}, {0, 80}};
    // A kept heading and its item together exceed a page (60 + 60), so the heading opens page 1
    // and the item still gets page 2.
    QTest::newRow("kept group taller than page")
        << std::vector<BandExtent>{{50}, {60, true}, {60}}
        << std::vector<BandPlacement>{{0, 0}, {1, 0}, {2, 0}};
    // A band taller than a page gets a page of its own starting at 0, and what follows goes on to
    // the next page.
    QTest::newRow("taller than page") << std::vector<BandExtent>{{10}, {150}, {10}}
                                      << std::vector<BandPlacement>{{0, 0}, {1, 0}, {2, 0}};
}

void TestReport::pageBreaking()
{
    QFETCH(std::vector<BandExtent>, bands);
    QFETCH(std::vector<BandPlacement>, expected);
    // Every band is placed with a page height of 100.
    const std::vector<BandPlacement> actual = breakPages(bands, 100.0);
    QCOMPARE(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        // On a mismatch the message tells where that band actually landed.
        QVERIFY2(actual[i] == expected[i],
                 qPrintable(QStringLiteral("band %1 at page %2, %3")
                                .arg(i)
                                .arg(actual[i].page)
                                .arg(actual[i].top)));
    }
}

// The model is in millimetres: A4 landscape at 297 by 210 with 10 mm taken from each side leaves
// 277 by 190. Header boxes are measured from the top of that printable area.
void TestReport::firstPageLayout()
{
    ReportData data = proposal();
    data.gNumRua = QStringLiteral("100");
    const PageModel model = buildProposalReport(data);
    QCOMPARE(model.pageCount(), 1);
    QCOMPARE(model.paperSize, QSizeF(297, 210));
    QCOMPARE(model.printableSize(), QSizeF(277, 190));

    const TextBox &state = only(model, "gUgEstado");
    QCOMPARE(state.box, QRectF(0, 0, 277, 4.6));
    QCOMPARE(state.pointSize, 10.0);
    QVERIFY(state.bold);
    QCOMPARE(only(model, "gUgCNPJ").text, QString("CNPJ: 12.345.678/0001-90"));
    QCOMPARE(only(model, "gUgCNPJ").box.top(), 10.0);

    const TextBox &title = only(model, "title");
    QCOMPARE(title.text, QString("PROPOSTA DE PREÇOS"));
    // 15 + 3.6: the title is at 18.6.
    QCOMPARE(title.box.top(), bodyTop + 3.6);
    QCOMPARE(title.align, TextBox::Align::Center);
    QCOMPARE(only(model, "tender").text, QString("Pregão 12 / 2024"));

    // Participant row: label, code and name side by side on one line.
    const TextBox &label = only(model, "Participante:");
    const TextBox &code = only(model, "gCdFornecedor");
    const TextBox &name = only(model, "gNmFornecedor");
    // The participant row is at 15 + 17.5 = 32.5; code and name share that top.
    QCOMPARE(label.box.top(), bodyTop + 17.5);
    QCOMPARE(code.box.top(), label.box.top());
    // 55.7 + 221.2 = 276.9, so the name reaches almost the right edge of the 277 mm area.
    QCOMPARE(name.box, QRectF(55.7, label.box.top(), 221.2, 5));
    QCOMPARE(name.text, QString("Comercial D'Ávila Ltda"));
    QCOMPARE(name.pointSize, 8.0);

    const TextBox &size = only(model, "Porte empresarial:");
    QCOMPARE(size.align, TextBox::Align::Right);
    QCOMPARE(size.box.right(), 127.4);
    QCOMPARE(only(model, "Nº:").box.left(), 112.0);
    QCOMPARE(only(model, "gNumRua").box.left(), 128.0);
    QCOMPARE(only(model, "gDtAbertura").text, QString("10/05/2024  Hora: 09:00"));
    QCOMPARE(only(model, "Condição de pagamento:").box.width(), 35.7);
    QCOMPARE(only(model, "gObjeto_2").box.width(), 240.5);

    // Columns: heading and item share x; "% Desc." heading has a box of its own.
    const TextBox &heading = only(model, "Valor total R$");
    const TextBox &total = *find(model, "VL_TOTAL").front();
    // A column heading and that column's item cells share the same left edge.
    QCOMPARE(heading.box.left(), 250.7);
    QCOMPARE(total.box.left(), 250.7);
    QCOMPARE(total.align, TextBox::Align::Right);
    QCOMPARE(only(model, "% Desc.").box, QRectF(234.0, heading.box.top(), 17.1, 5));
    QCOMPARE(find(model, "DS_ITEM").front()->align, TextBox::Align::Justify);
    QCOMPARE(texts(model, "QT_ITEM").front(), QString("2,0000"));
    QCOMPARE(texts(model, "PERC_DESC").front(), QString("0"));
    QCOMPARE(texts(model, "NO_LOTE").front(), QString("1 - Lote de material 1"));

    const TextBox &page = only(model, "pageNumber");
    QCOMPARE(page.text, QString("Página: 1 de 1"));
    // 246 + 30.5 ends at 276.5, just inside the right edge; the box starts at bodyBottom, below
    // the body.
    QCOMPARE(page.box, QRectF(246.0, bodyBottom, 30.5, 5));
    QCOMPARE(page.align, TextBox::Align::Right);
    QCOMPARE(only(model, "maker").text, QString("Gerado por Ofertix"));

    // The signature shows two lines: a rule of 34 underscores and its label under it.
    QCOMPARE(only(model, "signature").shownLines(),
             QStringList({QString(34, '_'), "Carimbo/Assinatura"}));
}

// proposal(3, 0) brings the header without any rows, so every row here is added by hand.
void TestReport::lotTotals()
{
    // Totals add the stored item totals, never quantity times value; a missing value
    // prints and adds as 0.
    ReportData data = proposal(3, 0);
    // Lot 1 totals 1234.5 plus 0 for the missing value of item 102 (1234,5000). Lot 2 totals 0.1 +
    // 0.2, printed 0,3000. Lot 3 totals 0. The grand total is 1234.5 + 0.3 + 0 = 1.234,8000.
    data.rows.push_back(item(1, 101, 617.25)); // 1234.5
    data.rows.push_back(item(1, 102, std::nullopt));
    data.rows.push_back(item(2, 201, 0.05)); // 0.1
    data.rows.push_back(item(2, 202, 0.1));  // 0.2
    data.rows.push_back(item(3, 301, 0.0));
    data.rows[0].VL_TOTAL = 1234.5; // stored, even if not 2 × 617.25 exactly
    data.rows[0].QT_ITEM = QStringLiteral("1.234,5");
    const PageModel model = buildProposalReport(data);

    QCOMPARE(texts(model, "total_lote"), QStringList({"1.234,5000", "0,3000", "0,0000"}));
    QCOMPARE(texts(model, "total_geral"), QStringList({"1.234,8000"}));
    // Index 1 is item 102, whose missing unit value and total both print as zero.
    QCOMPARE(texts(model, "VL_UNITARIO").at(1), QString("0,0000"));
    QCOMPARE(texts(model, "VL_TOTAL").at(1), QString("0,0000"));
    QCOMPARE(texts(model, "QT_ITEM").at(0), QString("1.234,5000"));
    // A lot heading and a column heading are printed once for each of the three lots.
    QCOMPARE(texts(model, "Lote:").size(), 3);
    QCOMPARE(texts(model, "Código").size(), 3);

    // Each lot footer sits under its last item.
    const auto footers = find(model, "total_lote");
    const auto itemTotals = find(model, "VL_TOTAL");
    // itemTotals[1] is the last item of lot 1 and itemTotals[2] the first of lot 2, so the first
    // lot's footer must lie between them.
    QVERIFY(footers[0]->box.top() > itemTotals[1]->box.bottom());
    QVERIFY(footers[0]->box.top() < itemTotals[2]->box.top());
}

void TestReport::pagesAndContinuation()
{
    // Eighty items in one lot are enough to need at least two pages.
    const PageModel model = buildProposalReport(proposal(1, 80));
    QVERIFY(model.pageCount() >= 2);
    const int pages = model.pageCount();

    for (int p = 0; p < pages; ++p) {
        QCOMPARE(texts(model, "pageNumber", p),
                 QStringList(QStringLiteral("Página: %1 de %2").arg(p + 1).arg(pages)));
        // The header lines repeat on every page.
        QCOMPARE(texts(model, "gUgEstado", p).size(), 1);
        // Nothing of the body reaches the footer or the header.
        for (const TextBox &t : model.pages[p].texts) {
            // Footer boxes, and header boxes that start above bodyTop, are left out of the body
            // check.
            if (t.name == "pageNumber" || t.name == "maker" || t.box.top() < bodyTop - 0.01)
                continue;
            QVERIFY2(t.box.top() >= bodyTop - 1e-6 && t.box.bottom() <= bodyBottom + 1e-6,
                     qPrintable(t.name + " " + t.text));
        }
    }
    // The title, participant, lot heading and column headings are printed only once, on the first
    // page, and not repeated on the pages after it.
    QCOMPARE(texts(model, "title").size(), 1);
    QCOMPARE(texts(model, "title", 0).size(), 1);
    QCOMPARE(texts(model, "gNmFornecedor", 0).size(), 1);
    QCOMPARE(texts(model, "Lote:").size(), 1);
    QCOMPARE(texts(model, "Descrição").size(), 1);

    // The second page goes straight on with the next item.
    QCOMPARE(find(model, "CD_ITEM", 1).front()->box.top(), bodyTop);
    QCOMPARE(texts(model, "CD_ITEM").size(), 80);
    // Codes run 101 to 180, so the last one printed is "180".
    QCOMPARE(texts(model, "CD_ITEM").last(), QString("180"));
}

void TestReport::lotTotalNeverOpensAPage()
{
    // Every length of a lot around a page's end, for the first lot's total (followed by the
    // next lot) and the last one's (followed by the closing block): a row of its lot is
    // always above it on its page.
    for (int items = 20; items <= 60; ++items) {
        // Forty-one layouts, from 20 to 60 items in each of two lots, move both lot totals across
        // the page ends.
        const PageModel model = buildProposalReport(proposal(2, items));
        for (int page = 0; page < model.pageCount(); ++page) {
            const auto rows = find(model, "CD_ITEM", page);
            for (const TextBox *total : find(model, "total_lote", page)) {
                // A row counts as above the total when its bottom is at or above the total's top,
                // with 1e-6 of slack.
                const bool rowAbove = std::any_of(rows.begin(), rows.end(), [&](auto *row) {
                    return row->box.bottom() <= total->box.top() + 1e-6;
                });
                QVERIFY2(rowAbove, qPrintable(QStringLiteral("%1 items a lot, page %2")
                                                  .arg(items)
                                                  .arg(page + 1)));
            }
        }
    }
}

void TestReport::letterhead_data()
{
    // lStrTimbrado as the data holds it, and whether the header's state, city and CNPJ lines are
    // printed.
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("bodyLinesShown");

    QTest::newRow("plain paper") << "" << true;
    // Only "S" hides them; empty text and any other value keep them.
    QTest::newRow("letterhead") << "S" << false;
    QTest::newRow("other value") << "N" << true;
}

void TestReport::letterhead()
{
    QFETCH(QString, flag);
    QFETCH(bool, bodyLinesShown);
    ReportData data = proposal(1, 80);
    data.lStrTimbrado = flag;
    const PageModel model = buildProposalReport(data);
    QVERIFY(model.pageCount() >= 2);
    for (int p = 0; p < model.pageCount(); ++p) {
        for (const char *name : {"gUgEstado", "gUgCidade", "gUgCNPJ"})
            QCOMPARE(texts(model, name, p).size(), bodyLinesShown ? 1 : 0);
        // The heading keeps its room and its rule either way.
        const auto &rules = model.pages[p].rules;
        // A rule at bodyTop longer than 276 mm, which is nearly the full 277 mm width, stays on
        // every page.
        QVERIFY(std::any_of(rules.begin(), rules.end(), [](const RuleLine &r) {
            return qFuzzyCompare(r.line.y1(), bodyTop) && r.line.length() > 276;
        }));
    }
    // The title keeps its place whether or not the header lines are printed.
    QCOMPARE(only(model, "title").box.top(), bodyTop + 3.6);
}

void TestReport::growingDescription()
{
    ReportData data = proposal(1, 2);
    const QString description = QStringLiteral(
        "Papel sulfite A4 branco, gramatura 75 g/m², caixa com dez resmas de quinhentas folhas, "
        "embalagem resistente à umidade, certificado de origem florestal, validade indeterminada");
    data.rows[0].DS_ITEM = description;
    const PageModel model = buildProposalReport(data);

    const auto descriptions = find(model, "DS_ITEM");
    const TextBox &longOne = *descriptions[0];
    // The long description wraps to at least three lines, and joining them again gives back every
    // word.
    QVERIFY(longOne.lines.size() >= 3);
    QCOMPARE(longOne.lines.join(' '), description);
    // One line is 5 mm high, as the name box in firstPageLayout shows, so more than 5 means the
    // row grew.
    QVERIFY(longOne.box.height() > 5.0);

    // Every cell of the row grows with it; the dotted rule and the next row follow.
    const TextBox &code = *find(model, "CD_ITEM")[0];
    QCOMPARE(code.box.top(), longOne.box.top());
    const TextBox &next = *find(model, "CD_ITEM")[1];
    // The next row starts 0.4 below the grown row, and the dotted rule between them is halfway, at
    // 0.2.
    QCOMPARE(next.box.top(), longOne.box.bottom() + 0.4);
    const auto &rules = model.pages[0].rules;
    QVERIFY(std::any_of(rules.begin(), rules.end(), [&](const RuleLine &r) {
        return r.style == RuleLine::Style::Dotted
               && qFuzzyCompare(r.line.y1(), longOne.box.bottom() + 0.2);
    }));
}

// A text that fills its column stops short of the next one: "roupas e" and "Omo" must not
// read as one text.
void TestReport::columnsKeepApart()
{
    // Each text is too long for its column, so it fills the column up to its right edge.
    ReportData data = proposal(1, 1);
    data.rows[0].DS_ITEM = QStringLiteral("Serviço de lavagem de roupas e");
    data.rows[0].DS_MARCA = QStringLiteral("Omo Multiação Lavagem Perfeita Embalagem Grande");
    data.rows[0].UN_MEDIDA = QStringLiteral("Quilograma por lavagem");
    const PageModel model = buildProposalReport(data);
    const char *order[] = {"CD_ITEM", "DS_ITEM", "DS_MARCA", "UN_MEDIDA", "QT_ITEM"};
    // Checks DS_ITEM against DS_MARCA, DS_MARCA against UN_MEDIDA, and UN_MEDIDA against QT_ITEM;
    // each must end at least 1.5 mm before the next column starts.
    for (size_t i = 1; i + 1 < std::size(order); ++i) {
        const QRectF text = only(model, order[i]).box;
        const QRectF next = only(model, order[i + 1]).box;
        QVERIFY2(text.right() + 1.5 <= next.left(), order[i]);
    }
}

void TestReport::longObservations()
{
    ReportData data = proposal(1, 1);
    // 150 numbered words wrap to more than four lines.
    data.gObs = numberedWords("observação", 150);
    const PageModel model = buildProposalReport(data);

    const TextBox &obs = only(model, "gObs");
    QVERIFY(obs.lines.size() > 4);
    QCOMPARE(obs.lines.join(' '), data.gObs);
    const TextBox &validity = only(model, "Validade:");
    const TextBox &signature = only(model, "signature");
    // Validade moves down under the grown observations; the signature follows and must still end
    // within the body.
    QVERIFY(validity.box.top() >= obs.box.bottom() - 1e-6);
    QVERIFY(signature.box.top() > validity.box.bottom());
    QVERIFY(signature.box.bottom() <= bodyBottom);

    // Short observations keep the block as designed.
    const PageModel plain = buildProposalReport(proposal(1, 1));
    // Short observations leave Validade 14 mm below the Observações label.
    QCOMPARE(only(plain, "Validade:").box.top() - only(plain, "Observações:").box.top(), 14.0);
}

void TestReport::oversizedTextRunsOverPages()
{
    // Observations longer than a whole page go on over the next pages, none of them lost.
    ReportData data = proposal(1, 1);
    // 3000 words are more than a page can hold, so the observations run over at least three pages.
    data.gObs = numberedWords("texto", 3000);
    const PageModel model = buildProposalReport(data);
    QVERIFY(model.pageCount() >= 3);

    QStringList lines;
    // Each page holds its own gObs box with its part of the lines; every part must stay inside the
    // body area.
    for (const TextBox *t : find(model, "gObs")) {
        QVERIFY2(t->box.top() >= bodyTop - 1e-6 && t->box.bottom() <= bodyBottom + 1e-6,
                 qPrintable(QStringLiteral("%1 %2").arg(t->box.top()).arg(t->box.bottom())));
        lines += t->shownLines();
    }
    // shownLines of all the parts, joined in page order, must give back the whole text.
    QCOMPARE(lines.join(' '), data.gObs);
    QCOMPARE(texts(model, "pageNumber").last(),
             QStringLiteral("Página: %1 de %1").arg(model.pageCount()));
}

void TestReport::emptyProposal()
{
    // No lots and no items.
    ReportData data = proposal(0, 0);
    const PageModel model = buildProposalReport(data);
    QCOMPARE(model.pageCount(), 1);
    QCOMPARE(texts(model, "title").size(), 1);
    QCOMPARE(texts(model, "Lote:").size(), 0);
    // With no items the grand total still prints, as 0,0000, on a single page.
    QCOMPARE(texts(model, "total_geral"), QStringList("0,0000"));
    QCOMPARE(texts(model, "pageNumber"), QStringList("Página: 1 de 1"));
}

void TestReport::yearChangeClosesBlock()
{
    // A new year restarts the lot heading even for the same lot number, and each year
    // closes with its own grand total.
    ReportData data = proposal(0, 0);
    // Both rows are lot 1; the second changes to year 2025.
    data.rows.push_back(item(1, 1, 5.0));
    data.rows.push_back(item(1, 2, 5.0));
    data.rows.back().AA_LICITACAO = 2025;
    const PageModel model = buildProposalReport(data);
    // The year change opens a second lot heading although the lot number stays the same.
    QCOMPARE(texts(model, "Lote:").size(), 2);
    // Each block holds one item at 5 × 2 = 10, so lot and grand totals are 10,0000 twice.
    QCOMPARE(texts(model, "total_lote"), QStringList({"10,0000", "10,0000"}));
    QCOMPARE(texts(model, "total_geral"), QStringList({"10,0000", "10,0000"}));
}

void TestReport::pdfExport()
{
    // pdftotext and pdfinfo come from poppler-utils; without them the test is skipped.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("poppler-utils not installed");
    ReportData data = proposal(2, 15);
    data.rows[0].VL_TOTAL = 1234.5;
    const PageModel model = buildProposalReport(data);
    // Thirty items in two lots fill exactly two pages.
    QCOMPARE(model.pageCount(), 2);

    QTemporaryDir dir;
    const QString path = dir.filePath("proposta.pdf");
    // A file already at the path must be replaced by the export.
    TestSupport::writeFile(path, "old contents");
    exportPdf(model, path);

    const QString info = run("pdfinfo", {path});
    // A4 landscape is 841.89 by 595.28 points; the pattern also accepts the rounded 842.
    QVERIFY(info.contains(QRegularExpression("Pages:\\s+2\\b")));
    QVERIFY2(info.contains(
                 QRegularExpression("Page size:\\s+(841\\.89|842) x 595(\\.\\d+)? pts \\(A4\\)")),
             qPrintable(info));

    const QString text = run("pdftotext", {"-layout", path, "-"});
    QVERIFY(text.contains("PROPOSTA DE PREÇOS"));
    QVERIFY(text.contains("ESTADO DE MINAS GERAIS"));
    QVERIFY(text.contains("Comercial D'Ávila Ltda"));
    QVERIFY(text.contains("1.234,5000"));
    QVERIFY(text.contains("Página: 1 de 2"));
    QVERIFY(text.contains("Página: 2 de 2"));
    QVERIFY(text.contains("Carimbo/Assinatura"));
    QVERIFY(text.contains(texts(model, "total_geral").front()));

    // Compressed, not protected, without an outline, its fonts inside the file.
    QVERIFY(info.contains(QRegularExpression("Encrypted:\\s+no")));
    const QByteArray bytes = TestSupport::readFile(path);
    QVERIFY(bytes.contains("/FlateDecode"));
    QVERIFY(!bytes.contains("/Outlines"));
    if (!QStandardPaths::findExecutable("pdffonts").isEmpty()) {
        // mid(2) drops the two heading lines of pdffonts' table. Each font row must then read
        // "yes" in the embedded column, followed by the subset and unicode columns and the object
        // number.
        const QStringList fonts = run("pdffonts", {path}).split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!fonts.isEmpty());
        for (const QString &font : fonts)
            QVERIFY2(font.contains(QRegularExpression("\\byes\\s+(yes|no)\\s+(yes|no)\\s+\\d")),
                     qPrintable(font));
    }
}

void TestReport::pdfExportToMissingFolderFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("nao-existe/proposta.pdf");
    // The export must throw ProposalError and leave no file behind.
    QVERIFY_THROWS_EXCEPTION(ProposalError, exportPdf(buildProposalReport(proposal()), path));
    QVERIFY(!QFile::exists(path));
}

void TestReport::pdfExportStopped()
{
    // Stopped half-way, the export leaves an existing file of that name as it was.
    const PageModel model = buildProposalReport(proposal(1, 80));
    QVERIFY(model.pageCount() >= 2);
    QTemporaryDir dir;
    const QString path = dir.filePath("proposta.pdf");
    TestSupport::writeFile(path, "old contents");
    // The callback returns true only while `done` is below 1. It is called exactly once, so that
    // one call already reports done ≥ 1 and returns false, which stops the export.
    int calls = 0;
    const bool written = exportPdf(model, path, [&calls](int done, int) {
        ++calls;
        return done < 1;
    });
    QVERIFY(!written);
    QCOMPARE(calls, 1);
    // The old file keeps its bytes, and no other file is left in the folder.
    QCOMPARE(TestSupport::readFile(path), QByteArray("old contents"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList("proposta.pdf"));
}

void TestReport::printOnOtherPaper()
{
    // Page setup may pick other paper: the pages shrink to fit it, nothing cut off.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("poppler-utils not installed");
    const PageModel model = buildProposalReport(proposal());
    QTemporaryDir dir;
    const QString path = dir.filePath("impressa.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // A4 portrait with 10 mm margins, narrower than the model's 277 mm landscape page.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                      QPageLayout::Portrait,
                                      QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
    printReport(model, printer);

    const QString info = run("pdfinfo", {path});
    // 595 by 842 points is A4 portrait.
    QVERIFY(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 842")));
    const QString text = run("pdftotext", {"-layout", path, "-"});
    // Texts from the top left, the columns, the right-most heading and the footer: all must be
    // present for nothing to have been cut off.
    const char *const shownTexts[] = {
        "ESTADO DE MINAS GERAIS", "Código", "Valor total R$", "Total geral: R$", "Página: 1 de 1"};
    for (const char *shown : shownTexts)
        QVERIFY2(text.contains(QString::fromUtf8(shown)), shown);
}

void TestReport::buildProgress()
{
    QList<QPair<int, int>> calls;
    // Three lots of 250 items make 750 rows in all.
    const PageModel model = buildProposalReport(proposal(3, 250), [&calls](int done, int count) {
        calls.append({done, count});
    });
    QVERIFY(model.pageCount() > 1);
    QVERIFY(calls.size() >= 3);
    // The last call reports all 750 rows done, and the count stays 750 on every call.
    QCOMPARE(calls.last(), qMakePair(750, 750));
    for (qsizetype i = 1; i < calls.size(); ++i) {
        // `done` never goes backwards from one call to the next.
        QVERIFY(calls[i].first >= calls[i - 1].first);
        QCOMPARE(calls[i].second, 750);
    }
    // Without items the build still ends by saying it is done.
    calls.clear();
    buildProposalReport(proposal(0, 0), [&calls](int done, int count) {
        calls.append({done, count});
    });
    // An empty proposal still gets exactly one call, reporting 0 of 0.
    QCOMPARE(calls, (QList<QPair<int, int>>{{0, 0}}));
}

void TestReport::previewKeys_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("hint");

    // Each row gives a command's object name and the tooltip it must show, with its key in
    // parentheses at the end.
    QTest::newRow("print") << "actImprimir"
                           << "Imprimir (Ctrl+P)";
    QTest::newRow("export") << "actExportarPdf"
                            << "Exportar para PDF (Ctrl+E)";
    QTest::newRow("find") << "actLocalizar"
                          << "Localizar (Ctrl+F)";
    QTest::newRow("find next") << "actLocalizarProximo"
                               << "Localizar próximo (F3)";
    QTest::newRow("page setup") << "actConfigurarPagina"
                                << "Configurar página (Ctrl+Shift+P)";
    QTest::newRow("zoom in") << "actAumentarZoom"
                             << "Aumentar zoom (Ctrl++)";
    QTest::newRow("zoom out") << "actDiminuirZoom"
                              << "Diminuir zoom (Ctrl+-)";
    QTest::newRow("first page") << "actPrimeiraPagina"
                                << "Primeira página (Home)";
    QTest::newRow("last page") << "actUltimaPagina"
                               << "Última página (End)";
    QTest::newRow("close") << "actFechar"
                           << "Fechar (Esc)";
}

void TestReport::previewKeys()
{
    QFETCH(QString, action);
    QFETCH(QString, hint);
    ReportPreviewDialog preview(buildProposalReport(proposal()));
    auto *command = preview.findChild<QAction *>(action);
    QVERIFY(command);
    QCOMPARE(command->toolTip(), hint);
    // The action is added to the dialog itself, not only to a toolbar.
    QVERIFY(preview.actions().contains(command));

    // Every command of the toolbars has a key, and its hint names it.
    QVERIFY(preview.findChild<QToolBar *>("tbrVisualizacao"));
    QList<QAction *> barActions;
    for (const QToolBar *toolBar : preview.findChildren<QToolBar *>())
        barActions += toolBar->actions();
    for (QAction *a : std::as_const(barActions)) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        // Actions without text, such as separators and the page label, are skipped. Every other
        // toolbar action needs a key, and its tooltip must end with that key in the platform's
        // native text followed by ')'.
        QVERIFY2(!a->shortcut().isEmpty(), qPrintable(a->text()));
        QVERIFY2(a->toolTip().endsWith(a->shortcut().toString(QKeySequence::NativeText) + ')'),
                 qPrintable(a->toolTip()));
    }
}

void TestReport::previewFind()
{
    ReportData data = proposal(1, 80);
    // The last of 80 items lands on the last page, so finding it must turn to that page.
    data.rows.back().DS_ITEM = QStringLiteral("Grampeador de mesa reforçado");
    PageModel model = buildProposalReport(data);
    const int pages = model.pageCount();
    QVERIFY(pages >= 2);
    ReportPreviewDialog preview(std::move(model));
    preview.show();
    QVERIFY(QTest::qWaitForWindowActive(&preview, TestSupport::longWaitMs));

    // Letter case and runs of blanks do not matter; the page that holds the text comes up.
    QVERIFY(preview.findText("GRAMPEADOR  de mesa"));
    QCOMPARE(preview.currentPage(), pages - 1);
    // From the next page on, the search goes round to the first page.
    QVERIFY(preview.findText("PROPOSTA DE PREÇOS", true));
    QCOMPARE(preview.currentPage(), 0);
    // A failed search leaves the current page where it was.
    QVERIFY(!preview.findText("Parafuso sextavado"));
    QCOMPARE(preview.currentPage(), 0);

    // Ctrl+F asks for the text; one that no page holds is told.
    TestSupport::DialogAnswerer answerer;
    // Answers the find box once it shows, however long that takes.
    std::function<void(const QString &, bool)> typeInFindBox = [&](const QString &text,
                                                                   bool expectMessage) {
        // Checks every 20 ms until the find box is the active modal widget, scheduling itself
        // again until then. It must be set up before the key click, because the find box opens and
        // closes inside that click. std::function lets the lambda call itself, and the captured
        // references stay valid because the click does not return before the box is answered.
        QTimer::singleShot(20, &preview, [&typeInFindBox, &answerer, text, expectMessage] {
            auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) {
                typeInFindBox(text, expectMessage);
                return;
            }
            box->setTextValue(text);
            // Arranged before accepting, so the "not found" message that follows gets answered.
            if (expectMessage)
                answerer.answer("OK");
            box->accept();
        });
    };
    typeInFindBox("grampeador", false);
    QTest::keyClick(&preview, Qt::Key_F, Qt::ControlModifier);
    // Ctrl+F with an existing text turns to its page and remembers it as the found text.
    QCOMPARE(preview.currentPage(), pages - 1);
    QCOMPARE(preview.foundText(), QString("grampeador"));

    // Keys are sent only once the preview is active again after the find box closes.
    QTRY_VERIFY(preview.isActiveWindow());
    QTest::keyClick(&preview, Qt::Key_Home);
    QCOMPARE(preview.currentPage(), 0);
    typeInFindBox("Parafuso sextavado", true);
    OFERTIX_ANSWERED(answerer, QTest::keyClick(&preview, Qt::Key_F, Qt::ControlModifier));
    // Exactly one message: the search found nothing, and the page did not change.
    QCOMPARE(answerer.records.size(), 1);
    QCOMPARE(answerer.last().title, QString("Ofertix"));
    QCOMPARE(answerer.last().text, QString("Texto não encontrado."));
    QCOMPARE(preview.currentPage(), 0);

    QTRY_VERIFY(preview.isActiveWindow());
    QTest::keyClick(&preview, Qt::Key_End);
    QCOMPARE(preview.currentPage(), pages - 1);
    // End goes to the last page, and PageUp goes back exactly one page.
    QTest::keyClick(&preview, Qt::Key_PageUp);
    QCOMPARE(preview.currentPage(), pages - 2);
}

void TestReport::commandErrorsAreShown_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message");

    // ProposalError shows its own message, bad_alloc a fixed Portuguese text, another
    // std::exception its what() text, and a thrown non-exception such as an int a generic text.
    QTest::newRow("proposal error") << Fault([] {
        throw ProposalError(QStringLiteral("Não foi possível iniciar a impressão."));
    }) << "Não foi possível iniciar a impressão.";
    QTest::newRow("no memory") << Fault([] { throw std::bad_alloc(); })
                               << "Não há memória suficiente para concluir a operação.";
    QTest::newRow("other exception")
        << Fault([] { throw std::runtime_error("Falha de gravação: índice"); })
        << "Falha de gravação: índice";
    QTest::newRow("unknown") << Fault([] { throw 42; }) << "Erro inesperado.";
}

void TestReport::commandErrorsAreShown()
{
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    QWidget window;
    bool finished = false;
    // Makes a command on the window with the key F9; `finished` is set only if fault() returns
    // without throwing.
    makeCommand(&window, {"actFalhar", "Falhar", {QKeySequence(Qt::Key_F9)}}, [&] {
        fault();
        finished = true;
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, TestSupport::longWaitMs));

    // The command's key runs it; what it throws is told in the error dialog, in Portuguese,
    // and the program goes on.
    TestSupport::DialogAnswerer answerer;
    answerer.answer("OK");
    OFERTIX_ANSWERED(answerer, QTest::keyClick(&window, Qt::Key_F9));
    // Still false, so the throw stopped the command partway through and the test went on after the
    // error dialog.
    QVERIFY(!finished);
    QCOMPARE(answerer.records.size(), 1);
    // The error is shown in a TMessageForm with the critical icon.
    QCOMPARE(answerer.last().className, QString("TMessageForm"));
    QCOMPARE(answerer.last().icon, QMessageBox::Critical);
    QCOMPARE(answerer.last().text, message);
}

void TestReport::preparedModality_data()
{
    QTest::addColumn<QString>("fromFile");
    QTest::addColumn<QString>("printed");

    // Known modalities lose their surrounding blanks and get their accents back.
    QTest::newRow("pregao") << "Pregao"
                            << "Pregão";
    QTest::newRow("pregao with spaces") << "  Pregao   "
                                        << "Pregão";
    QTest::newRow("concorrencia") << "Concorrencia Publica"
                                  << "Concorrência Pública";
    QTest::newRow("leilao") << "Leilao"
                            << "Leilão";
    QTest::newRow("tomada") << "Tomada de Preco"
                            << "Tomada de Preço";
    // Capitals do not match a known name and are printed as they are.
    QTest::newRow("capitals") << "PREGAO"
                              << "PREGAO";
    QTest::newRow("already accented") << " Pregão "
                                      << "Pregão";
    // Unknown modalities are only trimmed.
    QTest::newRow("other modality") << " Convite "
                                    << "Convite";
}

void TestReport::preparedModality()
{
    QFETCH(QString, fromFile);
    QFETCH(QString, printed);
    Proposal proposal;
    ProposalValues &values = proposal.values;
    values.tpModalidade = fromFile;
    values.noLicitacao = "12";
    values.anoLicitacao = "2024";
    // No row order and false, which leaves lStrTimbrado empty, as preparedValuesAndRows shows.
    const ReportData data = prepareReportData(proposal, {}, false);
    QCOMPARE(data.gTpModalidade, printed);
    // The prepared modality is also what the report's tender line prints: "Pregão 12 / 2024".
    QCOMPARE(only(buildProposalReport(data), "tender").text, printed + " 12 / 2024");
}

void TestReport::preparedValuesAndRows()
{
    Proposal proposal;
    ProposalValues &values = proposal.values;
    // Spaces and tabs around values are trimmed.
    values.nmFornecedor = "  Comercial D'Ávila Ltda \t";
    values.ugEstado = " ESTADO ";
    // Line breaks, both \r\n and \n, become a single space each, and "|" becomes a space. "segunda
    // | parte" therefore prints with three spaces between its two words.
    values.observacoes = "Primeira linha\r\nsegunda | parte\nterceira";
    // Items are added in the order (lot 2, code 5), (lot 1, code 9), (lot 1, code 3).
    const auto add = [&proposal](int lot, int code, RealValue unitValue) {
        ItemRow row;
        row.NO_LOTE = lot;
        row.CD_ITEM = code;
        row.DS_ITEM = QStringLiteral("Item %1").arg(code);
        row.QT_ITEM = "2";
        row.VL_UNITARIO = unitValue;
        if (unitValue)
            row.VL_TOTAL = *unitValue * 2;
        proposal.addItem(row);
    };
    add(2, 5, 1.5);
    add(1, 9, std::nullopt);
    add(1, 3, 617.25);
    // Sorted by lot and then code, the rows come out as codes 3, 9, 5.
    const std::vector<int> order = ProposalRules::reportOrder(proposal, u"NO_LOTE;CD_ITEM");

    const ReportData plain = prepareReportData(proposal, order, false);
    QCOMPARE(plain.gNmFornecedor, QString("Comercial D'Ávila Ltda"));
    QCOMPARE(plain.gUgEstado, QString("ESTADO"));
    QCOMPARE(plain.gObs, QString("Primeira linha segunda   parte terceira"));
    QCOMPARE(plain.lStrTimbrado, QString());
    // true yields "S", the value that hides the header lines in letterhead.
    QCOMPARE(prepareReportData(proposal, order, true).lStrTimbrado, QString("S"));

    // The rows in the given order, a missing value still missing.
    QCOMPARE(int(plain.rows.size()), 3);
    QCOMPARE(plain.rows[0].CD_ITEM, 3);
    QCOMPARE(plain.rows[1].CD_ITEM, 9);
    QCOMPARE(plain.rows[2].CD_ITEM, 5);
    // The missing unit value stays missing in the prepared row rather than becoming 0.
    QVERIFY(!plain.rows[1].VL_UNITARIO);
    const PageModel model = buildProposalReport(plain);
    // Lot 1: 617.25 × 2 = 1234.5, plus 0 for code 9; lot 2: 1.5 × 2 = 3. Together 1.237,5000.
    QCOMPARE(texts(model, "total_lote"), QStringList({"1.234,5000", "3,0000"}));
    QCOMPARE(texts(model, "total_geral"), QStringList("1.237,5000"));
    QCOMPARE(texts(model, "gNmFornecedor"), QStringList("Comercial D'Ávila Ltda"));
}

void TestReport::previewCommandsAllShown_data()
{
    QTest::addColumn<QSize>("size");
    // Dialog sizes at which all the commands must fit.
    QTest::newRow("1366x768") << QSize(1366, 768);
    // What a 2560x1600 screen at twice the scale leaves.
    QTest::newRow("1280x800") << QSize(1280, 800);
}

void TestReport::previewCommandsAllShown()
{
    QFETCH(QSize, size);
    PageModel model = buildProposalReport(proposal(1, 80));
    const int pages = model.pageCount();
    ReportPreviewDialog preview(std::move(model));
    preview.resize(size);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));

    // Each command's button shows whole inside its bar, none behind the overflow button, and
    // takes the focus; a screen reader reads it by its command's name.
    const QList<QToolBar *> bars = preview.findChildren<QToolBar *>();
    QVERIFY(!bars.isEmpty());
    QStringList commands;
    for (QToolBar *bar : bars) {
        // "qt_toolbar_ext_button" is the object name Qt gives a toolbar's overflow button; it must
        // stay hidden, so no command falls into it.
        if (auto *overflow = bar->findChild<QWidget *>("qt_toolbar_ext_button"))
            QVERIFY2(!overflow->isVisible(), qPrintable(bar->objectName()));
        for (QAction *action : bar->actions()) {
            if (action->isSeparator())
                continue;
            QWidget *button = bar->widgetForAction(action);
            QVERIFY(button);
            // Widgets without action text, such as the page label, are known by their object name.
            const QString name = action->text().isEmpty() ? button->objectName() : action->text();
            commands << name;
            QVERIFY2(button->isVisible(), qPrintable(name));
            // The button's geometry must lie wholly inside its bar's rectangle.
            QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(name));
            if (!action->text().isEmpty()) {
                QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(name));
                QVERIFY2(button->accessibleName().startsWith(action->text()), qPrintable(name));
            }
        }
    }
    // Every one of these commands, plus the page label, must have been met in the bars.
    for (const char *name :
         {"Imprimir", "Exportar para PDF", "Configurar página", "Localizar", "Localizar próximo",
          "Diminuir zoom", "Aumentar zoom", "Tamanho real", "Ajustar à largura",
          "Primeira página", "Página anterior", "Próxima página", "Última página", "Fechar",
          "lblPagina"})
        QVERIFY2(commands.contains(QString::fromUtf8(name)), name);

    // Tab reaches the page commands from the first button.
    QToolButton *next = nullptr;
    // Finds the button of the next-page action; if several bars held it, the last one found wins.
    for (QToolBar *bar : bars) {
        if (auto *button = qobject_cast<QToolButton *>(
                bar->widgetForAction(preview.findChild<QAction *>("actProximaPagina"))))
            next = button;
    }
    QVERIFY(next);
    QWidget *first = bars.first()->widgetForAction(bars.first()->actions().first());
    first->setFocus(Qt::TabFocusReason);
    bool reached = false;
    // Up to 30 Tab presses from the first button must reach the next-page button.
    for (int i = 0; i < 30 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = QApplication::focusWidget() == next;
    }
    QVERIFY(reached);
    // Space on the focused button turns to the second page (index 1).
    QTest::keyClick(next, Qt::Key_Space);
    QCOMPARE(preview.currentPage(), 1);

    // The page is said as it is shown.
    const QString page = QStringLiteral("Página 2 de %1").arg(pages);
    // The label's accessible name and the page widget's accessible description both say the page,
    // as in "Página 2 de N".
    QCOMPARE(preview.findChild<QLabel *>("lblPagina")->accessibleName(), page);
    auto *view = preview.findChild<QScrollArea *>("scrPagina")->widget();
    QCOMPARE(view->accessibleDescription(), page);

    // A picture of the dialog at this size, saved in the temporary folder under a name holding the
    // size.
    const QString shot = QDir::temp().filePath(
        QStringLiteral("ofertix_preview_%1x%2.png").arg(size.width()).arg(size.height()));
    QVERIFY(preview.grab().save(shot));
}

void TestReport::previewNavigation()
{
    PageModel model = buildProposalReport(proposal(1, 80));
    const int pages = model.pageCount();
    ReportPreviewDialog preview(std::move(model));
    const auto action = [&](const char *name) {
        return preview.findChild<QAction *>(name);
    };
    auto *label = preview.findChild<QLabel *>("lblPagina");
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Página 1 de %1").arg(pages));
    QCOMPARE(preview.zoom(), 1.0);
    // On the first page, going back is disabled.
    QVERIFY(!action("actPaginaAnterior")->isEnabled());

    action("actProximaPagina")->trigger();
    QCOMPARE(preview.currentPage(), 1);
    QCOMPARE(label->text(), QStringLiteral("Página 2 de %1").arg(pages));
    action("actUltimaPagina")->trigger();
    QCOMPARE(preview.currentPage(), pages - 1);
    // On the last page, next is disabled, and triggering it anyway leaves the page where it is.
    QVERIFY(!action("actProximaPagina")->isEnabled());
    action("actProximaPagina")->trigger();
    QCOMPARE(preview.currentPage(), pages - 1);
    action("actPrimeiraPagina")->trigger();
    QCOMPARE(preview.currentPage(), 0);

    // Zooming in from 1.0 goes above 1, and actual size brings it back to exactly 1.0.
    action("actAumentarZoom")->trigger();
    QVERIFY(preview.zoom() > 1.0);
    action("actTamanhoReal")->trigger();
    QCOMPARE(preview.zoom(), 1.0);

    // The page on screen is drawn: black text on the white paper.
    preview.show();
    const QImage shot = preview.grab().toImage();
    int dark = 0;
    // Samples every second pixel on both axes, a quarter of the picture. More than 100 samples
    // with a gray level below 64 show that text was drawn on the page.
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2)
            dark += qGray(shot.pixel(x, y)) < 64;
    }
    QVERIFY(dark > 100);
}

void TestReport::sameLinesAtEveryZoomAndInPrint()
{
    // Justified descriptions and observations, each alone on its rows, with a right-aligned
    // number and a centred title: what the layout broke into lines must be drawn so.
    PageModel model;
    model.pages.resize(1);
    const QStringList paragraphs = {
        QStringLiteral("Papel sulfite A4 branco, gramatura 75 g/m², caixa com dez resmas de "
                       "quinhentas folhas, embalagem resistente à umidade, certificado de origem "
                       "florestal, validade indeterminada"),
        QStringLiteral("Caneta esferográfica azul, ponta média de 1,0 mm, corpo sextavado "
                       "transparente com orifício lateral, tampa ventilada, caixa com cinquenta "
                       "unidades, conforme amostra aprovada pela comissão de licitação"),
        numberedWords(QStringLiteral("observação"), 40)};
    QStringList expected;
    double y = 0;
    // Stacks the boxes down the page: each one starts at y and is max(lines, 1) line heights plus
    // 1 tall, and the next starts 2 below it. The title has no wrapped lines, so it takes one line
    // height.
    const auto add = [&](TextBox box) {
        box.box.moveTop(y);
        box.box.setHeight(std::max<double>(box.lines.size(), 1) * box.lineHeight + 1);
        y = box.box.bottom() + 2;
        // Each box has its rows to itself, so the lines it shows are exactly the lines expected to
        // be drawn, in order.
        expected << box.shownLines();
        model.pages[0].texts.push_back(std::move(box));
    };
    TextBox title;
    title.text = QStringLiteral("PROPOSTA DE PREÇOS");
    title.pointSize = 10;
    title.bold = true;
    title.align = TextBox::Align::Center;
    title.lineHeight = TextMeasurer(10, true).lineHeight();
    title.box = {0, 0, 277, 0};
    add(title);
    for (int i = 0; i < paragraphs.size(); ++i) {
        // Only the second paragraph is bold, so the bold measurer is checked too.
        const bool bold = i == 1;
        const TextMeasurer measurer(8, bold);
        TextBox text;
        text.text = paragraphs.at(i);
        text.bold = bold;
        text.align = TextBox::Align::Justify;
        text.lineHeight = measurer.lineHeight();
        // 80 mm for the two descriptions, 250 for the observations. The wrap width leaves out the
        // padding on both sides.
        text.box = {14, 0, i == 2 ? 250.0 : 80.0, 0};
        text.lines = measurer.wrap(text.text, text.box.width() - 2 * TextBox::horizontalPadding);
        // At least three lines, so justified lines that are not the last are present to check.
        QVERIFY(text.lines.size() >= 3);
        add(text);
    }
    TextBox total;
    total.text = QStringLiteral("1.234.567,8901");
    total.bold = true;
    total.align = TextBox::Align::Right;
    total.lineHeight = TextMeasurer(8, true).lineHeight();
    // 247.8 + 29 = 276.8, right-aligned against the right edge.
    total.box = {247.8, 0, 29, 0};
    add(total);

    // The preview at its opening zoom, smaller, at real size and larger.
    ReportPreviewDialog preview(model);
    preview.show();
    auto *scroll = preview.findChild<QScrollArea *>("scrPagina");
    QVERIFY(scroll && scroll->widget());
    const auto action = [&](const char *name) {
        return preview.findChild<QAction *>(name);
    };
    // Opening zoom, one step out, actual size, then two steps in.
    QList<std::function<void()>> zooms = {
        [] {},
        [&] { action("actDiminuirZoom")->trigger(); },
        [&] { action("actTamanhoReal")->trigger(); },
        [&] {
            action("actAumentarZoom")->trigger();
            action("actAumentarZoom")->trigger();
        },
    };
    QList<double> seenZooms;
    for (const auto &zoom : zooms) {
        zoom();
        seenZooms << preview.zoom();
        // The page widget is read after each zoom, and rendered at its size and logical dpi into a
        // recorder.
        QWidget *page = scroll->widget();
        TextRecorder screen(page->size(), page->logicalDpiX(), page->logicalDpiY());
        page->render(&screen);
        const DrawnText drawn = drawnText(screen.runs);
        QCOMPARE(drawn.lines, expected);
        QCOMPARE(drawn.overlaps, QStringList());
    }
    // One step in multiplies by 1.25, so two steps from 1.0 give 1.5625, and one step out gives
    // 0.8.
    QCOMPARE(seenZooms, QList<double>({1.0, 0.8, 1.0, 1.5625}));

    // Printers and the PDF: resolutions other than the layout's, one of them not square.
    const QList<QSize> resolutions = {{300, 300}, {600, 1200}, {1200, 1200}};
    for (const QSize &dpi : resolutions) {
        // 277 by 190 mm in dots: at 300 dpi that is 3271 by 2244 after truncation to int.
        TextRecorder paper(
            QSize(277 * dpi.width() / 25.4, 190 * dpi.height() / 25.4), dpi.width(), dpi.height());
        QPainter painter(&paper);
        // Page 0 is painted straight onto the recorder through paintPage, without the dialog.
        paintPage(model, 0, painter);
        painter.end();
        const DrawnText drawn = drawnText(paper.runs);
        QCOMPARE(drawn.lines, expected);
        QCOMPARE(drawn.overlaps, QStringList());
    }
}

void TestReport::previewExport()
{
    ReportPreviewDialog preview(buildProposalReport(proposal()));
    preview.show();
    QTemporaryDir dir;
    const QString path = dir.filePath("exportada.pdf");
    // The answerer cannot retype the name a save dialog shows, so the dialog opens on it.
    preview.setSuggestedPdfPath(path);
    TestSupport::DialogAnswerer answerer;
    answerer.answerFile(path);
    OFERTIX_ANSWERED(answerer, preview.findChild<QAction *>("actExportarPdf")->trigger());
    QVERIFY(QFile::exists(path));
    QVERIFY(TestSupport::readFile(path).startsWith("%PDF"));

    // A failed export is told to the user, who may try again once the cause is gone (the
    // folder made here; a PDF reader closed on Windows), or give up.
    answerer.answer("&Tentar novamente", [&dir] { QVERIFY(QDir(dir.path()).mkdir("x")); });
    bool exported = false;
    OFERTIX_ANSWERED(answerer, exported = preview.exportPdfTo(dir.filePath("x/y.pdf")));
    QVERIFY(exported);
    QVERIFY(answerer.last().text.contains("y.pdf"));
    // The message names the file and offers only retry and Cancel.
    QCOMPARE(answerer.last().buttons, (QStringList{"&Tentar novamente", "Cancel"}));
    QVERIFY(TestSupport::readFile(dir.filePath("x/y.pdf")).startsWith("%PDF"));

    answerer.answer("Cancel");
    OFERTIX_ANSWERED(answerer, exported = preview.exportPdfTo(dir.filePath("z/y.pdf")));
    QVERIFY(!exported);
    // After Cancel the export reports false and creates neither the folder nor the file.
    QVERIFY(!QFileInfo::exists(dir.filePath("z")));
}

OFERTIX_TEST_MAIN(TestReport)

#include "tst_report.moc"
