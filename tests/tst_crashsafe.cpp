#include "DialogAnswerer.h"
#include "EntryWindowHelper.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "entry/LancamentoProposta.h"
#include "proposal/Proposal.h"
#include "proposal/ProposalReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <csignal>

using namespace TestSupport;

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

} // namespace

class TestCrashSafe : public QObject
{
    Q_OBJECT

private slots:
    void killedSaveLeavesOldOrNewFile();
    void fullDiskKeepsOldFileAndWindow();
    void benchRefusesBadArguments_data();
    void benchRefusesBadArguments();
    void sameBytesInEveryLanguage_data();
    void sameBytesInEveryLanguage();
    void everyImportedChangeIsSaved_data();
    void everyImportedChangeIsSaved();

private:
    QTemporaryDir m_dir;
};

// A save killed at any moment leaves the old complete file or the new complete file.
void TestCrashSafe::killedSaveLeavesOldOrNewFile()
{
    const QString generator = QStringLiteral(OFERTIX_GENPROPOSAL);
    const QString bench = QStringLiteral(OFERTIX_BENCH);
    const QString input = m_dir.filePath(QStringLiteral("nova.txt"));
    const QString target = m_dir.filePath(QStringLiteral("PROPOSTA.TXT"));
    QVERIFY(run(generator,
                {QStringLiteral("20000"), input, QStringLiteral("--seed"), QStringLiteral("7")}));
    QVERIFY(run(generator,
                {QStringLiteral("3000"), target, QStringLiteral("--seed"), QStringLiteral("8")}));
    const QByteArray oldBytes = readFile(target);
    // A file in written form saves back to itself.
    const QByteArray newBytes = readFile(input);
    QVERIFY(oldBytes != newBytes);

    // How long one whole save takes, to spread the kills over it.
    const QString probe = m_dir.filePath(QStringLiteral("probe.txt"));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(run(bench, {QStringLiteral("save"), input, probe}));
    const qint64 duration = std::max<qint64>(timer.elapsed(), 50);
    QCOMPARE(readFile(probe), newBytes);

    int sawOld = 0;
    int sawNew = 0;
    const int kills = 24;
    // Kills spread over the save's probed length; the first lands before anything is written.
    // The last save is not killed but left to end, so a completed save is always among the
    // outcomes, however slow a busy machine makes the others.
    for (int i = 0; i <= kills; ++i) {
        writeFile(target, oldBytes);
        QProcess child;
        child.start(bench, {QStringLiteral("save"), input, target});
        QVERIFY(child.waitForStarted());
        if (i < kills) {
            QTest::qSleep(int(duration * i / kills));
            ::kill(pid_t(child.processId()), SIGKILL);
        }
        QVERIFY(child.waitForFinished(i < kills ? 30000 : 300000));
        if (i == kills)
            QVERIFY(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0);
        const QByteArray now = readFile(target);
        QVERIFY2(
            now == oldBytes || now == newBytes,
            qPrintable(QStringLiteral("kill %1: %2 bytes, neither file").arg(i).arg(now.size())));
        (now == oldBytes ? sawOld : sawNew)++;
    }
    qInfo("old file %d times, new file %d times", sawOld, sawNew);
    QVERIFY(sawOld > 0);
    QVERIFY(sawNew > 0);
}

// Saving onto a file system with no room left: the error names the reason, the old file is
// whole, and the window is usable.
void TestCrashSafe::fullDiskKeepsOldFileAndWindow()
{
    const QString mountPoint = m_dir.filePath(QStringLiteral("cheio"));
    const TestSupport::SmallFileSystem disk(mountPoint, QStringLiteral("96k"));
    if (!disk.mounted())
        QSKIP("cannot mount a small file system here (needs root)");

    const QString path = mountPoint + QStringLiteral("/PROPOSTA.TXT");
    // A registered participant, every item priced: the save asks nothing before writing.
    QPointer<TFLancamentoProposta> w = openEntryWindow(
        path,
        "C|00000123|Empresa|11222333000181|||||||Menor preço|por Item|Sala|01/03/2027|09:00|"
        "28/02/2027|18:00|30 dias|Objeto|31/12/2027|15/01/2028|SC|Cidade|12345678000195|Obs||\r\n"
        "H|Pregao|2027|4|1|Um|Desc|0|\r\n"
        "A|1|Item|000000000010,0000|2,5|25|UN|Marca|||1|1|\r\n");
    const QByteArray before = readFile(path);
    // Fill what is left of the disk.
    {
        QFile filler(mountPoint + QStringLiteral("/enchimento"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        for (const qsizetype size : {4096, 1}) {
            const QByteArray block(size, 'x');
            while (filler.write(block) == block.size()) {
            }
        }
    }

    QCOMPARE(QStorageInfo(mountPoint).bytesAvailable(), 0);
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(answerer.waitDone());
    QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
    // Told in Portuguese, naming the file (the save may rename it after the participant),
    // whichever write found the disk full.
    const QString told = answerer.last().text;
    QVERIFY2(told.startsWith(QStringLiteral("Não foi possível gravar o arquivo \"")
                             + QDir::toNativeSeparators(mountPoint + u'/'))
                 && told.endsWith(QStringLiteral(".TXT\": não há espaço livre no disco.")),
             qPrintable(told));
    QCOMPARE(readFile(path), before);
    QVERIFY(part<QToolButton>(w, "bbtSalvar")->isEnabled());
    QVERIFY(part<QPlainTextEdit>(w, "mmObs")->isEnabled());
    QCOMPARE(part<QProgressBar>(w, "pgbStatus")->value(), 0);
    delete w;
}

void TestCrashSafe::benchRefusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("-h") << QStringList{"-h"};
    QTest::newRow("a file, no operation") << QStringList{"PROPOSTA.TXT"};
    QTest::newRow("an operation without its file") << QStringList{"pdf"};
    QTest::newRow("pdf-signed without its password")
        << QStringList{"pdf-signed", "P.TXT", "P.pdf", "C.p12"};
}

// The usage on the error output and status 2, never a crash reading an argument not given.
void TestCrashSafe::benchRefusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QProcess bench;
    bench.start(QStringLiteral(OFERTIX_BENCH), arguments);
    QVERIFY(bench.waitForFinished(60000));
    QCOMPARE(bench.exitStatus(), QProcess::NormalExit);
    QCOMPARE(bench.exitCode(), 2);
    QVERIFY(bench.readAllStandardError().contains("usage: ofertix_bench"));
    QVERIFY(bench.readAllStandardOutput().isEmpty());
}

void TestCrashSafe::sameBytesInEveryLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("pt_BR") << "pt_BR.UTF-8";
    QTest::newRow("en_US") << "en_US.UTF-8";
    QTest::newRow("C") << "C.UTF-8";
}

// A priced body's file opened and saved by a program whose desktop speaks another language
// is written back byte for byte.
void TestCrashSafe::sameBytesInEveryLanguage()
{
    QFETCH(QString, language);
    const QString original = fixturePath("e2e_proposta_salva.txt");
    const QString saved = m_dir.filePath("salva-" + language + ".txt");
    QProcess bench;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LANG", "LC_ALL", "LC_NUMERIC", "LANGUAGE"})
        environment.insert(QString::fromLatin1(name), language);
    bench.setProcessEnvironment(environment);
    bench.start(QStringLiteral(OFERTIX_BENCH), {"save", original, saved});
    QVERIFY(bench.waitForFinished(60000));
    QVERIFY2(bench.exitStatus() == QProcess::NormalExit && bench.exitCode() == 0,
             bench.readAllStandardError().constData());
    QFile in(original);
    QFile out(saved);
    QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), in.readAll());
}

void TestCrashSafe::everyImportedChangeIsSaved_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QByteArray>("contents"); // written to `sheet` when given
    QTest::newRow("another program's workbook")
        << fixturePath("planilha_terceiros.xlsx") << QByteArray();
    QTest::newRow("UTF-8 text") << fixturePath("planilha_utf8.csv") << QByteArray();
    QTest::newRow("what the file cannot hold")
        << m_dir.filePath("hostil.csv")
        << QByteArray("Lote;Marca;C\xC3\xB3"
                      "digo;Valor unit\xC3\xA1rio\n"
                      "1;Bic;1;2,5\n1;Acme;2;999.999.999\n1;\"a\tb\";3;1\n1;Ok;4;1E-20\n"
                      "1;Ok;5;0,00001\n1;Top;6;999.999.999.999,9999\n2;\"\xC2\x90\";1;3\n"
                      "2;Fine;2;12.345.678,1234\n");
}

// What the import's preview counts as changes is what the saved file holds changed: nothing
// is counted that the save then refuses or writes otherwise.
void TestCrashSafe::everyImportedChangeIsSaved()
{
    QFETCH(QString, sheet);
    QFETCH(QByteArray, contents);
    if (!contents.isEmpty())
        writeFile(sheet, contents);
    const QString original = fixturePath("planilha_proposta.txt");
    const QString saved = m_dir.filePath("importada.txt");
    QProcess bench;
    bench.start(QStringLiteral(OFERTIX_BENCH), {"xlsx-import", original, sheet, saved});
    QVERIFY(bench.waitForFinished(60000));
    const QString report = QString::fromUtf8(bench.readAllStandardError());
    QVERIFY2(bench.exitStatus() == QProcess::NormalExit && bench.exitCode() == 0,
             qPrintable(report));
    const qsizetype end = report.indexOf(QStringLiteral(" changes"));
    QVERIFY2(end > 0, qPrintable(report));
    const int counted = report.left(end).section(u'\n', -1).toInt();

    Proposal before;
    Proposal after;
    readProposalFile(original, before);
    readProposalFile(saved, after);
    QCOMPARE(after.items.size(), before.items.size());
    int changed = 0;
    for (size_t i = 0; i < before.items.size(); ++i) {
        const ItemRow &b = before.items[i];
        const ItemRow &a = after.items[i];
        if (a.DS_MARCA.trimmed() != b.DS_MARCA.trimmed()
            || a.VL_UNITARIO.value_or(0) != b.VL_UNITARIO.value_or(0)
            || a.PERC_DESC.value_or(0) != b.PERC_DESC.value_or(0))
            ++changed;
    }
    QVERIFY(counted > 0);
    QCOMPARE(changed, counted);
}

OFERTIX_TEST_MAIN(TestCrashSafe)
#include "tst_crashsafe.moc"
