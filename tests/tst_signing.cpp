// The signed proposal: certificates made here with OpenSSL (a test authority, A1 files), the
// signed PDF checked with pdfsig, the failures that must leave no file, the participant
// question through the real preview, and a token emulated by SoftHSM.

#include "DialogAnswerer.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "Typing.h"

#include "report/ReportLayout.h"
#include "report/ReportPainter.h"
#include "signing/CertificateStore.h"
#include "signing/PdfSigning.h"
#include "widgets/CertificateDialog.h"
#include "widgets/PadraoGeral.h"
#include "widgets/ReportPreview.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

#ifndef Q_OS_WIN
#include <secerr.h>
#endif

namespace {

// Every A1 file gets this password. It goes to openssl on stdin as UTF-8 with a newline after it,
// and it is typed back by openA1 and the preview tests. It has accented letters and spaces, so the
// opening code must take it byte for byte. previewSigns also checks that no saved setting contains
// it.
const QString a1Password = QStringLiteral("senha çá 123");
// Eleven digits, used in common names and e-CPF values. The code under test shows them as "CPF
// 123.456.789-09", which the mismatch and preview rows look for.
const QString holderCpf = QStringLiteral("12345678909");
// Fourteen digits. The code under test shows them as "CNPJ 11.222.333/0001-81". proposal() stores
// the same number formatted, and participantDocumentDigits gives these digits back.
const QString companyCnpj = QStringLiteral("11222333000181");
// The alphanumeric CNPJ (issued from 2026): twelve digits or capitals, two check digits.
const QString alphaCnpj = QStringLiteral("12ABC34501DE35");
// User PIN of the SoftHSM token. softhsm2-util receives it at --init-token, and pin.txt holds it
// for pk12util. tokenListAndSign's wrong PIN is "0000".
const QString tokenPin = QStringLiteral("1234");

// What one external program left behind: its exit code and its standard output and error merged. A
// default Run (exitCode -1, empty out) means it did not finish, so callers that compare the exit
// code with 0 fail.
struct Run
{
    int exitCode = -1;
    QString out;
};

// Starts the program and writes `input` only when it is not empty. Closing the write channel
// afterwards lets openssl's "-passout stdin" see the end of the password. Waits up to 60 s. A
// start that fails or a run that times out both return the default Run.
Run run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    // Merged channels put openssl's and pdfsig's error text into `out`, which qWarning and the
    // QVERIFY2 messages print.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!input.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// Fixture proposal: one lot with three items. Item i has quantity "2", unit price 10*i and total
// 20*i, so item 3 is 30.0 and 60.0. gCNPJ is companyCnpj formatted with punctuation.
ReportData proposal()
{
    ReportData d;
    d.gUgEstado = QStringLiteral("ESTADO DE MINAS GERAIS");
    d.gUgCidade = QStringLiteral("PREFEITURA DE VILA NOVA");
    d.gUgCNPJ = QStringLiteral("12.345.678/0001-90");
    d.gTpModalidade = QStringLiteral("Pregão");
    d.gNoLicitacao = QStringLiteral("12");
    d.gAnoLicitacao = QStringLiteral("2024");
    d.gNmFornecedor = QStringLiteral("Comercial Teste Ltda");
    d.gCNPJ = QStringLiteral("11.222.333/0001-81");
    d.gObs = QStringLiteral("Entrega em até 10 dias.");
    // Three rows fit on one page. signatureBox copies the first row 60 times to force a second
    // page.
    for (int i = 1; i <= 3; ++i) {
        ReportItemRow row;
        row.NO_LOTE = 1;
        row.DS_LOTE = QStringLiteral("Material");
        row.CD_ITEM = i;
        row.DS_ITEM = QStringLiteral("Item %1").arg(i);
        row.QT_ITEM = QStringLiteral("2");
        row.UN_MEDIDA = QStringLiteral("UN");
        row.VL_UNITARIO = 10.0 * i;
        row.VL_TOTAL = 20.0 * i;
        row.AA_LICITACAO = 2024;
        d.rows.push_back(row);
    }
    return d;
}

// The ICP-Brasil e-CPF value: birth date, CPF, NIS, RG and its issuer.
QString cpfHolderValue(const QString &cpf)
{
    // Concatenates an 8-digit date, the 11 characters of `cpf`, 11 zeros, and 15 digits followed
    // by 5 letters. For holderCpf that is 8 + 11 + 11 + 20 = 50 characters. certificateDocument
    // rows check that a short value ("0101") gives no document, and that an all-zero CPF falls
    // back to the common name.
    return QStringLiteral("01011980") + cpf + QString(11, '0')
           + QStringLiteral("000000123456789SSPSP");
}

} // namespace

// QtTest runs these private slots in the order they are declared. signA1 writes
// fulano-assinada.pdf, which changedByteDetected and signedTwice then read. Each *_data slot feeds
// the rows of the slot with the same name without the suffix.
class TestSigning : public QObject
{
    Q_OBJECT

private slots:
    // Points the runtime folder and SoftHSM at m_dir, then builds the test authority and the A1
    // files. It skips the whole case when openssl or pdfsig is missing.
    void initTestCase();
    // Checks that every throw-away certificate database went away once its certificate was
    // released.
    void cleanupTestCase();

    // Pure functions of the ICP-Brasil subject data: holder name, document and mismatch question.
    // They need no files.
    void certificateDocument_data();
    void certificateDocument();
    void mismatchQuestion_data();
    void mismatchQuestion();
    void certificateHolders_data();
    void certificateHolders();

    // Signing with A1 files. The order matters: signA1 must come before changedByteDetected and
    // signedTwice, which open its output.
    void signA1_data();
    void signA1();
    void changedByteDetected();
    void signedTwice();
    void refusedPdfs_data();
    void refusedPdfs();
    void openRefusals_data();
    void openRefusals();
    void failedSigningLeavesNoFile();
    void unwrittenSignedPdfIsWrittenLater();
    void leftCertificateFoldersSwept();
    void signatureBox();

    // Widgets: the choice dialog's focus, the preview's command, and the full preview flow driven
    // through its modal windows.
    void choiceStartsInTheFileBox();
    void previewCommand();
    void previewSigns_data();
    void previewSigns();

    // Token tests: a SoftHSM token set up with NSS tools, and the mapping of NSS errors to a
    // removed token.
    void tokenListAndSign();
    void tokenRemovalTold_data();
    void tokenRemovalTold();

private:
    // Issues a certificate from the test authority and packs it with its key into <name>.p12,
    // protected by a1Password. Returns the .p12 path, or an empty string if any openssl step
    // fails.
    QString makeCertificate(const QString &name,
                            const QString &subject,
                            const QString &extensions,
                            const QString &validity,
                            const QStringList &pkcs12Options = {},
                            const QString &key = QStringLiteral("rsa:2048"));
    // Path of the unsigned proposal PDF. The first call exports it and later calls reuse the file.
    QString unsignedPdf();
    // pdfsig's report for the file. "-nocert" leaves out certificate validation, so the test
    // authority need not be known to it.
    QString pdfsig(const QString &path);
    // Opens an A1 file of the test authority with its password, as typed.
    OpenResult openA1(const QString &path);
    // Writes the last signature's signed byte ranges and its CMS to files and returns
    // their paths (ranges, CMS); empty when the file has no signature.
    QStringList extractSignature(const QString &pdf);
    // What every signed file must be: PAdES by its name, the whole file signed, and a CMS that
    // OpenSSL verifies against the test authority, with signing-certificate-v2, without a
    // signing time, and (where the A1 file holds it) the authority's certificate.
    void checkPades(const QString &pdf, bool withAuthority = true);
    // Answers the certificate choice and the password windows of the preview's signing, one
    // password each (a null one cancels), and after each hands its number to `then`, which
    // queues the answers of the message and file dialogs that follow it. Password windows
    // are counted in m_passwordWindows, with whether each was wide enough for its title.
    void driveSigning(const QString &p12,
                      const QStringList &passwords,
                      std::function<void(int)> then);

    // Holds every file the test makes: the authority, keys, A1 files, PDFs and token files. It is
    // removed when the test object is destroyed.
    QTemporaryDir m_dir;
    // XDG_RUNTIME_DIR for the process, where throw-away certificate databases are created.
    // cleanupTestCase checks that it is empty.
    QString m_runtime;
    // Paths of the A1 files made in initTestCase. Each is empty if its openssl steps failed, and
    // initTestCase verifies that none is.
    QString m_valid;
    QString m_validLegacy;
    QString m_expired;
    QString m_notYetValid;
    QString m_noSigning;
    QString m_company;
    // SoftHSM configuration file, pointing the token store at m_dir/tokens.
    QString m_softhsmConf;
    // Set only after openssl and pdfsig are found. certificateHolders and tokenListAndSign skip
    // while it is false.
    bool m_haveTools = false;
    // Polls for modal windows every 10 ms and answers them. driveSigning reconnects it for each
    // run.
    QTimer m_driver;
    // Password windows seen by the current driveSigning run; previewSigns compares this with the
    // number of passwords given.
    int m_passwordWindows = 0;
    // Turns false if any password window was narrower than its title needs (see driveSigning).
    bool m_titlesFit = true;
};

// Three openssl steps. "req" makes a fresh key and CSR. "ca" signs the CSR with the test
// authority, using the [ext] section and the given dates. "pkcs12" bundles the certificate, its
// key and the authority certificate. A later step runs only if the earlier one exited with 0.
QString TestSigning::makeCertificate(const QString &name,
                                     const QString &subject,
                                     const QString &extensions,
                                     const QString &validity,
                                     const QStringList &pkcs12Options,
                                     const QString &key)
{
    // All files share this base: <name>.cnf, .key, .csr, .pem and .p12, side by side in m_dir.
    const QString base = m_dir.filePath(name);
    QFile ext(base + ".cnf");
    if (!ext.open(QIODevice::WriteOnly))
        return {};
    // The extensions go under an [ext] header. The caller's text may open further sections, such
    // as [san], after its own lines.
    ext.write(("[ext]\n" + extensions + "\n").toUtf8());
    ext.close();
    const QString ca = m_dir.filePath("ca");
    // "-nodes" leaves the key unencrypted, so the ca and pkcs12 steps read it without a
    // passphrase. "-utf8" keeps accented subject names intact.
    if (run("openssl",
            {"req",
             "-new",
             "-newkey",
             key,
             "-nodes",
             "-keyout",
             base + ".key",
             "-out",
             base + ".csr",
             "-subj",
             subject,
             "-utf8"})
            .exitCode
        != 0)
        return {};
    // `validity` must be two dates separated by one space. For example, "20200101000000Z
    // 20210101000000Z" becomes the start and end dates below.
    const QStringList dates = validity.split(' ');
    const Run signedCert = run("openssl",
                               {"ca",
                                "-batch",
                                "-config",
                                ca + ".cnf",
                                "-in",
                                base + ".csr",
                                "-out",
                                base + ".pem",
                                "-extfile",
                                base + ".cnf",
                                "-extensions",
                                "ext",
                                "-startdate",
                                dates[0],
                                "-enddate",
                                dates[1],
                                "-notext",
                                "-utf8"});
    // Only this step prints openssl's output, since a rejected extension or date shows up here.
    if (signedCert.exitCode != 0) {
        qWarning() << signedCert.out;
        return {};
    }
    // "-certfile" puts the authority certificate into the A1 file as well. checkPades later looks
    // for it in the CMS when withAuthority is set.
    QStringList args{"pkcs12",
                     "-export",
                     "-in",
                     base + ".pem",
                     "-inkey",
                     base + ".key",
                     "-certfile",
                     ca + ".pem",
                     "-out",
                     base + ".p12",
                     "-name",
                     name,
                     "-passout",
                     "stdin"};
    // Extra pkcs12 options, such as the 3DES/SHA-1 encryption of the legacy file.
    args << pkcs12Options;
    // The password goes through stdin ("-passout stdin"), followed by a newline that ends it.
    if (run("openssl", args, a1Password.toUtf8() + '\n').exitCode != 0)
        return {};
    return base + ".p12";
}

// Environment variables are set before anything loads NSS or SoftHSM, since both read them when
// they first start. Only then are the authority and the certificates built.
void TestSigning::initTestCase()
{
    // The throw-away certificate databases go here, so the test sees that they go away.
    m_runtime = m_dir.filePath("run");
    // The runtime folder gets owner-only permissions (read, write, search), as such a folder
    // normally has.
    QDir().mkpath(m_runtime);
    QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The code under test creates its throw-away databases under this variable, so they land
    // inside m_dir.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
    // SoftHSM reads its configuration when it is first loaded.
    m_softhsmConf = m_dir.filePath("softhsm2.conf");
    // Token files live inside m_dir. tokenListAndSign deletes the token again with softhsm2-util.
    QDir().mkpath(m_dir.filePath("tokens"));
    QFile conf(m_softhsmConf);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // File-backed object store and error-only logging, with the token folder given as an encoded
    // local path.
    conf.write("directories.tokendir = " + QFile::encodeName(m_dir.filePath("tokens"))
               + "\nobjectstore.backend = file\nlog.level = ERROR\n");
    conf.close();
    // Points SoftHSM at the configuration written above.
    qputenv("SOFTHSM2_CONF", QFile::encodeName(m_softhsmConf));
    // No user database: only what the test sets up.
    setCertificateDatabase(QString());

    // A missing tool skips everything from here on, and m_haveTools stays false.
    for (const char *tool : {"openssl", "pdfsig"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(
                QStringLiteral("%1 is not installed (tools/install-deps.sh)").arg(tool)));
    }
    m_haveTools = true;

    // One folder holds the authority's database, issued certificates, serial, key and certificate.
    // Policy "any" only requires a common name. "unique_subject = no" lets the same holder subject
    // be issued several times (fulano, fulano3des, vencido, futuro, cifra).
    const QString ca = m_dir.filePath("ca");
    QFile caConf(ca + ".cnf");
    QVERIFY(caConf.open(QIODevice::WriteOnly));
    caConf.write(QStringLiteral("[ca]\ndefault_ca = ac\n"
                                "[ac]\ndir = %1\ndatabase = %1/index.txt\n"
                                "new_certs_dir = %1\ncertificate = %1/ca.pem\n"
                                "private_key = %1/ca.key\nserial = %1/serial\n"
                                "default_md = sha256\npolicy = any\nunique_subject = no\n"
                                "[any]\ncommonName = supplied\n"
                                "[req]\ndistinguished_name = dn\n[dn]\n"
                                "[ca_ext]\nbasicConstraints = critical,CA:TRUE\n"
                                "keyUsage = critical,keyCertSign,cRLSign\n"
                                "subjectKeyIdentifier = hash\n")
                     .arg(m_dir.path())
                     .toUtf8());
    caConf.close();
    // openssl ca requires the index file to exist. An empty one means no certificate has been
    // issued yet.
    QFile(m_dir.filePath("index.txt")).open(QIODevice::WriteOnly);
    QFile serial(m_dir.filePath("serial"));
    QVERIFY(serial.open(QIODevice::WriteOnly));
    // openssl ca reads the next serial from this file and increments it for each certificate
    // issued.
    serial.write("1000\n");
    serial.close();
    // A self-signed authority, valid for 3650 days. It uses the ca_ext section (CA:TRUE,
    // certificate and CRL signing), and its certificate is the trust anchor checkPades uses.
    QCOMPARE(run("openssl",
                 {"req",
                  "-x509",
                  "-newkey",
                  "rsa:2048",
                  "-nodes",
                  "-keyout",
                  ca + ".key",
                  "-out",
                  ca + ".pem",
                  "-days",
                  "3650",
                  "-subj",
                  "/C=BR/O=ICP-Brasil/CN=AC Teste Ofertix",
                  "-config",
                  ca + ".cnf",
                  "-extensions",
                  "ca_ext"})
                 .exitCode,
             0);

    // Validity starts a day back, so a freshly issued certificate is already valid when opened,
    // and it ends a year later.
    const QString now = QDateTime::currentDateTimeUtc().addDays(-1).toString("yyyyMMddHHmmss'Z'");
    const QString later = QDateTime::currentDateTimeUtc().addYears(1).toString("yyyyMMddHHmmss'Z'");
    // Extensions of a signing certificate: digitalSignature and nonRepudiation in a critical key
    // usage, and no CA rights.
    const QString signing = "basicConstraints = CA:FALSE\n"
                            "keyUsage = critical,digitalSignature,nonRepudiation,keyEncipherment\n"
                            "extendedKeyUsage = clientAuth,emailProtection\n";
    // makeCertificate puts the extensions in section [ext]; the names get one of their own.
    const QString cpfSan = "subjectAltName = @san\n[san]\n"
                           "otherName.0 = 2.16.76.1.3.1;FORMAT:ASCII,OCTETSTRING:"
                           + cpfHolderValue(holderCpf) + "\nemail.0 = fulano@example.com\n";
    // The common name ends with ":" and the CPF, the form icpBrasilHolderName splits into holder
    // and document.
    const QString holder = "/C=BR/O=ICP-Brasil/CN=FULANO DE TAL:" + holderCpf;
    // The main certificate, opened by most tests. It is exported with openssl's default pkcs12
    // encryption.
    m_valid = makeCertificate("fulano", holder, signing + cpfSan, now + ' ' + later);
    // The same holder, exported with the older 3DES/SHA-1 algorithms, so the opener must read both
    // kinds.
    m_validLegacy = makeCertificate(
        "fulano3des",
        holder,
        signing + cpfSan,
        now + ' ' + later,
        {"-certpbe", "PBE-SHA1-3DES", "-keypbe", "PBE-SHA1-3DES", "-macalg", "sha1"});
    // Expired since 2021-01-01, which the refusal shows as "venceu em 01/01/2021".
    m_expired
        = makeCertificate("vencido", holder, signing + cpfSan, "20200101000000Z 20210101000000Z");
    // Valid only from 2099, to get the "not yet valid" refusal.
    m_notYetValid
        = makeCertificate("futuro", holder, signing + cpfSan, "20990101000000Z 21000101000000Z");
    // Key usage for encipherment only, so opening succeeds but signing is refused ("não permite
    // assinatura digital").
    m_noSigning = makeCertificate(
        "cifra",
        holder,
        "basicConstraints = CA:FALSE\nkeyUsage = critical,keyEncipherment\n" + cpfSan,
        now + ' ' + later);
    // A company certificate. The CNPJ goes in otherName.0 and the responsible's e-CPF value in
    // otherName.1, so the CNPJ must win although a CPF is present.
    m_company = makeCertificate("empresa",
                                "/C=BR/O=ICP-Brasil/CN=COMERCIAL TESTE LTDA:" + companyCnpj,
                                signing
                                    + "subjectAltName = @san\n[san]\n"
                                      "otherName.0 = 2.16.76.1.3.3;FORMAT:ASCII,OCTETSTRING:"
                                    + companyCnpj
                                    + "\notherName.1 = 2.16.76.1.3.4;FORMAT:ASCII,OCTETSTRING:"
                                    + cpfHolderValue(holderCpf) + "\n",
                                now + ' ' + later);
    // Any certificate that failed stops the test case here, before other tests use an empty path.
    for (const QString &p12 :
         {m_valid, m_validLegacy, m_expired, m_notYetValid, m_noSigning, m_company})
        QVERIFY(!p12.isEmpty() && QFile::exists(p12));
    // A file with the holder's key and without its certificate: NSS refuses the key.
    QCOMPARE(run("openssl",
                 {"pkcs12",
                  "-export",
                  "-nocerts",
                  "-inkey",
                  m_dir.filePath("fulano.key"),
                  "-out",
                  m_dir.filePath("sochave.p12"),
                  "-passout",
                  "stdin"},
                 a1Password.toUtf8() + '\n')
                 .exitCode,
             0);
}

// Passes only if every OpenResult released its certificate, including those of failed or
// returned-early tests, since each open creates a database under m_runtime.
void TestSigning::cleanupTestCase()
{
    // Every throw-away database was removed when its certificate was closed.
    QCOMPARE(QDir(m_runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Built lazily and kept on disk. refusedPdfs_data may be the first caller, because data functions
// run before their test.
QString TestSigning::unsignedPdf()
{
    const QString path = m_dir.filePath("proposta.pdf");
    if (!QFile::exists(path))
        exportPdf(buildProposalReport(proposal()), path);
    return path;
}

// A detached copy is used because SecretText empties the string it is given (signA1 checks
// typed.isEmpty()); without it the shared a1Password could be cleared.
OpenResult TestSigning::openA1(const QString &path)
{
    QString typed = a1Password;
    typed.detach();
    SecretText password(typed);
    return openCertificateFile(path, password);
}

// Merged output, so a pdfsig error message is searched like a report and makes the contains()
// checks fail.
QString TestSigning::pdfsig(const QString &path)
{
    return run("pdfsig", {"-nocert", path}).out;
}

// Takes the last "/ByteRange [a b c d]". The signed content is bytes [0, b) plus d bytes from c.
// The CMS is the hex between the '<' at b and the '>' at c-1. For example, [0 1000 9194 500] gives
// 1000 + 500 signed bytes, plus hex from 1001 of 8192 characters, that is 4096 bytes.
QStringList TestSigning::extractSignature(const QString &pdf)
{
    const QByteArray bytes = TestSupport::readFile(pdf);
    // lastIndexOf selects the newest signature when a file was signed more than once
    // (signedTwice).
    const qsizetype at = bytes.lastIndexOf("/ByteRange [");
    if (at < 0)
        return {};
    // 12 is the length of "/ByteRange [". The numbers run up to the next ']'.
    const QByteArray list = bytes.mid(at + 12, bytes.indexOf(']', at) - at - 12).simplified();
    const QList<QByteArray> numbers = list.split(' ');
    // Anything other than four numbers is treated as no signature.
    if (numbers.size() != 4)
        return {};
    // numbers[1] is the length of the first range, which is also the offset of '<'. numbers[2] is
    // where the second range starts, just after '>'.
    const qsizetype first = numbers[1].toLongLong();
    const qsizetype second = numbers[2].toLongLong();
    const QByteArray ranges = bytes.left(first) + bytes.mid(second, numbers[3].toLongLong());
    const QByteArray cms = QByteArray::fromHex(bytes.mid(first + 1, second - first - 2));
    // The DER ends where its length says; the rest is the room's zeros.
    qsizetype length = static_cast<unsigned char>(cms.size() > 1 ? cms[1] : 0);
    qsizetype header = 2;
    if (length & 0x80) {
        header = 2 + (length & 0x7F);
        length = 0;
        for (qsizetype i = 2; i < header; ++i)
            length = (length << 8) | static_cast<unsigned char>(i < cms.size() ? cms[i] : 0);
    }
    // Apart from the PDFs, whose folder the preview's test looks at.
    const QString base = m_dir.filePath("extraidos/" + QFileInfo(pdf).fileName());
    // Keeps these files apart from the PDFs, so "*.pdf.*" in previewSigns does not count them.
    QDir().mkpath(m_dir.filePath("extraidos"));
    // The content goes to .intervalos and the trimmed DER to .p7s, in the order openssl cms
    // -verify uses them.
    const QStringList paths{base + ".intervalos", base + ".p7s"};
    TestSupport::writeFile(paths[0], ranges);
    TestSupport::writeFile(paths[1], cms.left(header + length));
    return paths;
}

// Checks one signed file from several sides. pdfsig must report the PAdES type and full coverage.
// openssl must verify the CMS over the byte ranges against ca.pem. The printed CMS must have the
// expected attributes and no signing time. The raw DER must contain the policy attribute, and its
// tail must have the expected layout.
void TestSigning::checkPades(const QString &pdf, bool withAuthority)
{
    const QString report = pdfsig(pdf);
    QVERIFY2(report.contains("Signature Type: ETSI.CAdES.detached"), qPrintable(report));
    QVERIFY2(report.contains("Total document signed"), qPrintable(report));
    const QStringList extracted = extractSignature(pdf);
    QCOMPARE(extracted.size(), 2);
    // "-binary" stops openssl translating line endings in the PDF bytes, which would change the
    // digest. "-CAfile" makes the test authority the only trust anchor.
    const Run verified = run("openssl",
                             {"cms",
                              "-verify",
                              "-binary",
                              "-inform",
                              "DER",
                              "-in",
                              extracted[1],
                              "-content",
                              extracted[0],
                              "-CAfile",
                              m_dir.filePath("ca.pem"),
                              "-out",
                              "/dev/null"});
    QVERIFY2(verified.exitCode == 0 && verified.out.contains("Verification successful"),
             qPrintable(verified.out));
    // A text dump of the CMS, searched for attribute names and, for withAuthority, the authority's
    // subject.
    const QString printed
        = run("openssl", {"cms", "-cmsout", "-print", "-inform", "DER", "-in", extracted[1]}).out;
    QVERIFY2(printed.contains("id-smime-aa-signingCertificateV2"), qPrintable(printed));
    QVERIFY2(printed.contains("id-smime-aa-ets-sigPolicyId"), qPrintable(printed));
    QVERIFY2(!printed.contains("signingTime"), qPrintable(printed));

    // ICP-Brasil's PAdES AD-RB v1.3, byte for byte as its validators compare it.
    const QByteArray cms = TestSupport::readFile(extracted[1]);
    // Compared as raw bytes inside the whole CMS, so any other encoding of the same attribute
    // fails.
    const QByteArray policyAttribute = QByteArray::fromHex(
        "30819A"                         // Attribute
        "060B2A864886F70D010910020F"     //   id-aa-ets-sigPolicyId
        "31818A" "308187"                //   SET { SignaturePolicyId
        "0608604C0107010B0103"           //     2.16.76.1.7.1.11.1.3
        "302F" "300B0609608648016503040201" // sha-256, no parameters
        "0420" "23E4BE4B9B362172E4EBB0E72B86A133ECE5AAD843D8651C6E38A0BA3F08FC60"
        "304A3048" "060B2A864886F70D0109100501" // id-spq-ets-uri
        "1639" "687474703A2F2F706F6C6974696361732E69637062726173696C2E676F762E62722F50415F"
        "50416445535F41445F52425F76315F332E646572");
    QVERIFY2(cms.contains(policyAttribute), qPrintable(cms.toHex()));
    // The SignerInfo ends with its algorithm and a 2048-bit key's signature:
    // sha256WithRSAEncryption with NULL parameters.
    const QByteArray signatureAlgorithm = QByteArray::fromHex("300D06092A864886F70D01010B0500");
    // With a 2048-bit key, the SignerInfo's last 256 bytes are the signature. Before them comes an
    // OCTET STRING header with a 256-byte length, and before that the 15-byte algorithm
    // identifier. Both checks fail if anything follows the signature.
    QCOMPARE(cms.chopped(256).right(4), QByteArray::fromHex("04820100"));
    QCOMPARE(cms.chopped(260).right(signatureAlgorithm.size()), signatureAlgorithm);
    // Token signatures pass false, since what chain a token holds depends on how it was loaded.
    if (withAuthority)
        QVERIFY2(printed.contains("subject: C=BR, O=ICP-Brasil, CN=AC Teste Ofertix"),
                 qPrintable(printed));
}

// A common name and "oid=value" other names go in. Out come the holder name (common name without
// the document) and the document: digits, or letters and digits for an alphanumeric CNPJ. An empty
// document means none is recognised.
void TestSigning::certificateDocument_data()
{
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QStringList>("otherNames"); // "oid=value"
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("document");

    // The CPF inside the e-CPF value (98765432100) wins over the common name's 12345678909.
    QTest::newRow("e-CPF by its value")
        << "FULANO DE TAL:12345678909"
        << QStringList{"2.16.76.1.3.1=" + cpfHolderValue("98765432100")} << "FULANO DE TAL"
        << "98765432100";
    // The CNPJ is taken although it is listed last and two CPF values come first.
    QTest::newRow("e-CNPJ before its responsible's CPF")
        << "EMPRESA LTDA:11222333000181"
        << QStringList{"2.16.76.1.3.4=" + cpfHolderValue(holderCpf),
                       "2.16.76.1.3.1=" + cpfHolderValue(holderCpf),
                       "2.16.76.1.3.3=11222333000181"}
        << "EMPRESA LTDA"
        << "11222333000181";
    // An all-zero CPF in the value is not taken, so the number after the colon in the common name
    // is used.
    QTest::newRow("zeros in the value: the common name")
        << "FULANO DE TAL:12345678909"
        << QStringList{"2.16.76.1.3.1=" + cpfHolderValue("00000000000")} << "FULANO DE TAL"
        << holderCpf;
    QTest::newRow("common name only")
        << "EMPRESA LTDA:11222333000181" << QStringList{} << "EMPRESA LTDA"
        << "11222333000181";
    // Letters are accepted in the first twelve characters when the check digits fit.
    QTest::newRow("alphanumeric CNPJ in the common name only")
        << "EMPRESA ALFA LTDA:12ABC34501DE35" << QStringList{} << "EMPRESA ALFA LTDA"
        << alphaCnpj;
    // A wrong check digit gives no document, and the holder keeps the whole common name, suffix
    // included.
    QTest::newRow("a check digit wrong") << "EMPRESA ALFA LTDA:12ABC34501DE36" << QStringList{}
                                         << "EMPRESA ALFA LTDA:12ABC34501DE36" << "";
    QTest::newRow("no document") << "Fulano de Tal" << QStringList{} << "Fulano de Tal"
                                 << "";
    // Text after a colon that is not a number leaves the common name whole.
    QTest::newRow("colon without a number") << "Serviço: Teste" << QStringList{} << "Serviço: Teste"
                                            << "";
    // A value too short to hold a CPF gives no document.
    QTest::newRow("short value") << "X" << QStringList{"2.16.76.1.3.1=0101"} << "X"
                                 << "";
}

// Each row entry splits at its first '='. The OID is before it, and everything after it is the
// value, as Latin-1 bytes.
void TestSigning::certificateDocument()
{
    QFETCH(QString, commonName);
    QFETCH(QStringList, otherNames);
    QList<SubjectOtherName> names;
    for (const QString &entry : otherNames)
        names.append({entry.section('=', 0, 0), entry.section('=', 1).toLatin1()});
    QTEST(icpBrasilHolderName(commonName), "holder");
    QTEST(icpBrasilDocument(commonName, names), "document");
}

// An empty `shown` means no question should be asked. Otherwise each entry must appear in the
// question.
void TestSigning::mismatchQuestion_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("participant");
    QTest::addColumn<QStringList>("shown"); // empty: no question

    QTest::newRow("same CNPJ") << companyCnpj << companyCnpj << QStringList{};
    QTest::newRow("same CPF") << holderCpf << holderCpf << QStringList{};
    // Different kinds of document: both appear formatted, along with the question that asks
    // whether to sign anyway.
    QTest::newRow("CPF against CNPJ")
        << holderCpf << companyCnpj
        << QStringList{"CPF 123.456.789-09", "CNPJ 11.222.333/0001-81", "Deseja assinar"};
    QTest::newRow("another CNPJ") << "11444777000161" << companyCnpj
                                  << QStringList{"CNPJ 11.444.777/0001-61",
                                                 "CNPJ 11.222.333/0001-81"};
    // An empty document on either side still asks, naming the side that lacks one.
    QTest::newRow("certificate without document")
        << "" << companyCnpj << QStringList{"não informa CPF nem CNPJ"};
    QTest::newRow("proposal without document")
        << holderCpf << "" << QStringList{"não tem o CPF ou CNPJ"};
}

// Only holderName and document are set on the certificate, so the question depends on them and the
// participant's document alone.
void TestSigning::mismatchQuestion()
{
    QFETCH(QString, certificate);
    QFETCH(QString, participant);
    QFETCH(QStringList, shown);
    SigningCertificate c;
    c.holderName = QStringLiteral("FULANO DE TAL");
    c.document = certificate;
    const QString question = participantMismatchQuestion(c, participant);
    QCOMPARE(question.isEmpty(), shown.isEmpty());
    for (const QString &part : shown)
        QVERIFY2(question.contains(part), qPrintable(question));
}

// Certificates as authorities issue them, opened from A1 files: what the holder question asks
// about the proposal of an alphanumeric CNPJ, what the visible signature and /Name show, and
// which ones sign at all.
void TestSigning::certificateHolders_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("names");    // the subject alternative names, as OpenSSL takes them
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<QString>("participant");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("document"); // as the signature shows it; empty: none
    QTest::addColumn<QStringList>("question"); // parts of it; empty: none asked
    QTest::addColumn<QString>("refusal");  // part of it; empty: signs

    const QString rsa = QStringLiteral("rsa:2048");
    // The company's SAN block: the given CNPJ in otherName.0 and the responsible's e-CPF value in
    // otherName.1, under a [san] section.
    const auto cnpjName = [](const QString &cnpj) -> QString {
        return "subjectAltName = @san\n[san]\n"
               "otherName.0 = 2.16.76.1.3.3;FORMAT:ASCII,OCTETSTRING:" + cnpj
               + "\notherName.1 = 2.16.76.1.3.4;FORMAT:ASCII,OCTETSTRING:"
               + cpfHolderValue(holderCpf) + "\n";
    };
    // Same CNPJ on both sides, so no question is asked, and the signature shows the formatted
    // CNPJ.
    QTest::newRow("numeric CNPJ")
        << "numerico" << "COMERCIAL TESTE LTDA:" + companyCnpj << cnpjName(companyCnpj) << rsa
        << false << companyCnpj << "COMERCIAL TESTE LTDA" << "CNPJ 11.222.333/0001-81"
        << QStringList{} << "";
    // The alphanumeric CNPJ uses the same grouping: "12ABC34501DE35" becomes "12.ABC.345/01DE-35".
    QTest::newRow("alphanumeric CNPJ")
        << "alfa" << "EMPRESA ALFA LTDA:" + alphaCnpj << cnpjName(alphaCnpj) << rsa << false
        << alphaCnpj << "EMPRESA ALFA LTDA" << "CNPJ 12.ABC.345/01DE-35" << QStringList{} << "";
    // No SAN at all: the CNPJ comes from the common name alone.
    QTest::newRow("alphanumeric CNPJ in the common name only")
        << "alfacn" << "EMPRESA ALFA LTDA:" + alphaCnpj << "" << rsa << false << alphaCnpj
        << "EMPRESA ALFA LTDA" << "CNPJ 12.ABC.345/01DE-35" << QStringList{} << "";
    // A personal certificate against a company proposal: the question names both documents.
    QTest::newRow("CPF")
        << "cpf" << "FULANO DE TAL:" + holderCpf
        << "subjectAltName = @san\n[san]\notherName.0 = 2.16.76.1.3.1;FORMAT:ASCII,"
           "OCTETSTRING:" + cpfHolderValue(holderCpf) + "\n"
        << rsa << false << alphaCnpj << "FULANO DE TAL" << "CPF 123.456.789-09"
        << QStringList{"CPF 123.456.789-09", "CNPJ 12.ABC.345/01DE-35"} << "";
    // No document anywhere. It still signs, after a question that says the certificate gives
    // neither CPF nor CNPJ.
    QTest::newRow("no document")
        << "semdoc" << "FULANO DE TAL" << "" << rsa << false << alphaCnpj << "FULANO DE TAL" << ""
        << QStringList{"não informa CPF nem CNPJ"} << "";
    QTest::newRow("another company's")
        << "outra" << "OUTRA EMPRESA LTDA:AB12CD34EF5602" << cnpjName("AB12CD34EF5602") << rsa
        << false << alphaCnpj << "OUTRA EMPRESA LTDA" << "CNPJ AB.12C.D34/EF56-02"
        << QStringList{"CNPJ AB.12C.D34/EF56-02", "CNPJ 12.ABC.345/01DE-35"} << "";
    // The short key is refused with the whole message given here, and no file is written.
    QTest::newRow("1024-bit key")
        << "curta" << "EMPRESA ALFA LTDA:" + alphaCnpj << cnpjName(alphaCnpj)
        << "rsa:1024" << false << alphaCnpj << "EMPRESA ALFA LTDA" << "CNPJ 12.ABC.345/01DE-35"
        << QStringList{}
        << "A chave deste certificado tem 1024 bits; os certificados ICP-Brasil usam chaves de "
           "2048 bits ou mais. Escolha outro certificado.";
    // The issued dates are the past year range, so the refusal names 01/01/2021.
    QTest::newRow("expired")
        << "alfavencido" << "EMPRESA ALFA LTDA:" + alphaCnpj << cnpjName(alphaCnpj) << rsa
        << true << alphaCnpj << "EMPRESA ALFA LTDA" << "CNPJ 12.ABC.345/01DE-35"
        << QStringList{} << "venceu em 01/01/2021";
}

// Issues a certificate from the row and opens it. Then it checks the holder, the shown document
// and the mismatch question, and signs. Refused rows must give the same text as certificateRefusal
// and leave no file. Signed ones are checked with checkPades and then through the visible
// signature's drawn text.
void TestSigning::certificateHolders()
{
    QFETCH(QString, file);
    QFETCH(QString, subject);
    QFETCH(QString, names);
    QFETCH(QString, key);
    QFETCH(bool, expired);
    QFETCH(QString, participant);
    QFETCH(QString, holder);
    QFETCH(QString, document);
    QFETCH(QStringList, question);
    QFETCH(QString, refusal);
    if (!m_haveTools)
        QSKIP("no OpenSSL or pdfsig");

    // Expired rows get fixed 2020 dates. Others run from yesterday to a year from now, as in
    // initTestCase.
    const QString validity
        = expired ? QStringLiteral("20200101000000Z 20210101000000Z")
                  : QDateTime::currentDateTimeUtc().addDays(-1).toString("yyyyMMddHHmmss'Z'")
                        + ' '
                        + QDateTime::currentDateTimeUtc().addYears(1).toString(
                            "yyyyMMddHHmmss'Z'");
    // These certificates have key usage but no extended key usage, unlike the ones made in
    // initTestCase.
    const QString p12 = makeCertificate(
        file,
        "/C=BR/O=ICP-Brasil/CN=" + subject,
        "basicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature,nonRepudiation\n"
            + names,
        validity,
        {},
        key);
    QVERIFY(!p12.isEmpty());
    OpenResult opened = openA1(p12);
    QVERIFY2(opened.certificate, qPrintable(opened.error));
    const SigningCertificate &c = opened.certificate->certificate();
    QCOMPARE(c.holderName, holder);
    QCOMPARE(shownDocument(c.document), document);

    const QString asked = participantMismatchQuestion(c, participant);
    QCOMPARE(asked.isEmpty(), question.isEmpty());
    for (const QString &part : question)
        QVERIFY2(asked.contains(part), qPrintable(asked));

    // Named per row, so a refused row's check that the target does not exist is not fooled by
    // another row's file.
    const QString target = m_dir.filePath(file + "-assinada.pdf");
    const SigningResult result = signPdf(*opened.certificate,
                                         unsignedPdf(),
                                         target,
                                         {QRectF(100, 150, 60, 11.5), {}, {}});
    if (!refusal.isEmpty()) {
        QVERIFY2(result.error.contains(refusal), qPrintable(result.error));
        // The same message whether it comes from signPdf or straight from certificateRefusal at
        // this moment.
        QCOMPARE(certificateRefusal(c, QDateTime::currentDateTime()), result.error);
        QVERIFY(!QFile::exists(target));
        return;
    }
    QVERIFY2(result.ok(), qPrintable(result.error));
    checkPades(target);
    if (QTest::currentTestFailed())
        return;

    // The visible signature's lines as drawn, and the signature's /Name: the holder without
    // the document, which has a line of its own.
    const QByteArray bytes = TestSupport::readFile(target);
    // The /Name string is the holder without the ":document" suffix, written as a Latin-1 PDF
    // string.
    QVERIFY2(bytes.contains(QByteArray("/Name (" + holder.toLatin1() + ")")), qPrintable(holder));
    // The signature's appearance is appended last, so its text object is the last "BT /F1" in the
    // file.
    const qsizetype begin = bytes.lastIndexOf("BT /F1");
    QVERIFY(begin > 0);
    QStringList lines;
    // Each ") Tj" line loses the text up to '(' and its last four characters. "(Assinado
    // digitalmente por) Tj" becomes "Assinado digitalmente por".
    const QByteArray drawn = bytes.mid(begin, bytes.indexOf("ET\n", begin) - begin);
    for (const QByteArray &line : drawn.split('\n')) {
        if (line.endsWith(") Tj"))
            lines << QString::fromLatin1(line.mid(line.indexOf('(') + 1).chopped(4));
    }
    // Expected order: heading, holder, the document if any, then one more line that starts with
    // "em ".
    QStringList expected{"Assinado digitalmente por", holder};
    if (!document.isEmpty())
        expected << document;
    QCOMPARE(lines.mid(0, expected.size()), expected);
    QCOMPARE(lines.size(), expected.size() + 1);
    QVERIFY(lines.constLast().startsWith("em "));
}

// The two pkcs12 encryptions made in initTestCase, both expected to open with the same password.
void TestSigning::signA1_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("AES and PBKDF2 (OpenSSL 3)") << QStringLiteral("fulano");
    QTest::newRow("3DES and SHA-1 (older exports)") << QStringLiteral("fulano3des");
}

// Opens an A1 file and checks its fields. It also checks that the password was taken out of both
// strings and that one database exists while the certificate is open. Then it signs over an
// existing file and checks that the database goes away on release. The result is checked with
// pdfsig, checkPades, the size, the text, and a rendering of the signature box.
void TestSigning::signA1()
{
    QFETCH(QString, file);
    const QString p12 = m_dir.filePath(file + ".p12");
    QString typed = a1Password;
    typed.detach();
    SecretText password(typed);
    // Constructing the SecretText has already emptied the typed string.
    QVERIFY(typed.isEmpty());
    OpenResult opened = openCertificateFile(p12, password);
    QVERIFY2(opened.certificate, qPrintable(opened.error));
    // Opening consumes the secret as well, success or not (openRefusals checks the failures).
    QVERIFY(password.isEmpty());
    const SigningCertificate &c = opened.certificate->certificate();
    QCOMPARE(c.holderName, QStringLiteral("FULANO DE TAL"));
    QCOMPARE(c.document, holderCpf);
    QCOMPARE(c.issuerName, QStringLiteral("AC Teste Ofertix"));
    QVERIFY(c.signingKeyUsage);
    QVERIFY(c.tokenName.isEmpty());
    QVERIFY(certificateRefusal(c, QDateTime::currentDateTime()).isEmpty());
    // While it is open, the throw-away database lives in the private folder.
    QCOMPARE(QDir(m_runtime).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    // An older file of the same name is replaced only by the complete signed one.
    const QString target = m_dir.filePath(file + "-assinada.pdf");
    // A stale target, which must end up replaced by the signed file.
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("antigo");
    old.close();
    // The box the report layout reserves for the signature, also used below to crop the rendering.
    const std::optional<QRectF> box = signatureFieldBox(buildProposalReport(proposal()));
    QVERIFY(box);
    const SigningResult result = signPdf(*opened.certificate,
                                         unsignedPdf(),
                                         target,
                                         {*box, QStringLiteral("Proposta de preços"), {}});
    QVERIFY2(result.ok(), qPrintable(result.error));
    // Releasing the certificate must remove its throw-away database right away.
    opened.certificate.reset();
    QCOMPARE(QDir(m_runtime).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

    const QString report = pdfsig(target);
    QVERIFY2(report.contains("Signature Validation: Signature is Valid."), qPrintable(report));
    QVERIFY2(report.contains("Total document signed"), qPrintable(report));
    QVERIFY2(report.contains("Signer Certificate Common Name: FULANO DE TAL:12345678909"),
             qPrintable(report));
    QVERIFY2(report.contains("Signing Hash Algorithm: SHA-256"), qPrintable(report));
    QVERIFY2(report.contains("Signature Field Name: Assinatura"), qPrintable(report));
    checkPades(target);
    if (QTest::currentTestFailed())
        return;
    // The visible signature carries no font of its own: the update is a few kilobytes, most
    // of them the CMS's room.
    QVERIFY2(QFileInfo(target).size() - QFileInfo(unsignedPdf()).size() < 32 * 1024,
             qPrintable(QString::number(QFileInfo(target).size())));
    // The report itself is still all there.
    const QString text = run("pdftotext", {target, "-"}).out;
    QVERIFY(text.contains("PROPOSTA DE PREÇOS"));
    QVERIFY(text.contains("Carimbo/Assinatura"));

    // The signature's four lines, as printed: apart from each other, and of a size that
    // reads (a line from "A" to "g" takes most of its 7 points or more).
    constexpr double dotsPerMillimetre = 300 / 25.4;
    // Shrinking by 1 mm on each side keeps the box's edges out of the crop, so only the four text
    // lines leave ink.
    const QRect inside = QRectF(box->adjusted(1, 1, -1, -1).topLeft() * dotsPerMillimetre,
                                box->adjusted(1, 1, -1, -1).size() * dotsPerMillimetre)
                             .toRect();
    const QString picture = m_dir.filePath(file + "-assinatura");
    QCOMPARE(run("pdftoppm",
                 {"-r",
                  "300",
                  "-png",
                  "-singlefile",
                  "-x",
                  QString::number(inside.x()),
                  "-y",
                  QString::number(inside.y()),
                  "-W",
                  QString::number(inside.width()),
                  "-H",
                  QString::number(inside.height()),
                  target,
                  picture})
                 .exitCode,
             0);
    const QImage image(picture + ".png");
    QVERIFY(!image.isNull());
    QList<int> lineHeights;
    int inked = 0;
    // A row is inked if any pixel is darker than mid-grey. Each run of inked rows counts as one
    // text line. The extra pass at y == height scans nothing, so it closes a run that touches the
    // bottom.
    for (int y = 0; y <= image.height(); ++y) {
        bool ink = false;
        for (int x = 0; y < image.height() && x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128;
        if (ink) {
            ++inked;
        } else if (inked > 0) {
            lineHeights << inked;
            inked = 0;
        }
    }
    // Heading, holder, CPF and date: the four lines this certificate's signature draws.
    QCOMPARE(lineHeights.size(), 4);
    // 7 pt is 7/72 inch, or about 29.2 dots at 300 dpi. The tallest line must reach 85% of that,
    // about 24.8 dots.
    const double sevenPoints = 7.0 / 72.0 * 25.4 * dotsPerMillimetre;
    QVERIFY2(*std::max_element(lineHeights.begin(), lineHeights.end()) >= 0.85 * sevenPoints,
             qPrintable(QString::number(lineHeights.constFirst())));
}

// One changed byte inside the signed range must make pdfsig report the signature as invalid, and
// make openssl's CMS check fail.
void TestSigning::changedByteDetected()
{
    const QString signedPdf = m_dir.filePath("fulano-assinada.pdf");
    QVERIFY(QFile::exists(signedPdf));
    QByteArray bytes = TestSupport::readFile(signedPdf);
    // A digit of the report's text, inside the signed part before the signature.
    const qsizetype at = bytes.indexOf("PROPOSTA DE PRE");
    // If the report text is not found as plain bytes, offset 200 is used, which still lies before
    // the signature.
    const qsizetype where = at > 0 ? at : 200;
    // Flips between 'X' and 'Y', so the byte always changes, whatever it was.
    bytes[where] = bytes[where] == 'X' ? 'Y' : 'X';
    const QString changed = m_dir.filePath("alterada.pdf");
    QFile out(changed);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    const QString report = pdfsig(changed);
    QVERIFY2(!report.contains("Signature is Valid"), qPrintable(report));
    QVERIFY2(report.contains("Digest Mismatch") || report.contains("Invalid"), qPrintable(report));
    const QStringList extracted = extractSignature(changed);
    QCOMPARE(extracted.size(), 2);
    // "-noverify" skips the certificate chain, so the failure can only come from the content
    // digest.
    const Run verified = run("openssl",
                             {"cms",
                              "-verify",
                              "-binary",
                              "-inform",
                              "DER",
                              "-in",
                              extracted[1],
                              "-content",
                              extracted[0],
                              "-noverify",
                              "-out",
                              "/dev/null"});
    QVERIFY2(verified.exitCode != 0, qPrintable(verified.out));
}

// A signed file signed again by another: the second update goes on top of the first, whose
// signature still covers what it signed, and each field keeps a name of its own.
void TestSigning::signedTwice()
{
    // The first signed file comes from signA1, which must have run before.
    const QString once = m_dir.filePath("fulano-assinada.pdf");
    QVERIFY(QFile::exists(once));
    OpenResult opened = openA1(m_company);
    QVERIFY2(opened.certificate, qPrintable(opened.error));
    const QString twice = m_dir.filePath("duas-assinaturas.pdf");
    // A different certificate and box. The second update is appended, so the earlier bytes stay as
    // they were.
    const SigningResult result = signPdf(
        *opened.certificate, once, twice, {QRectF(20, 150, 80, 13.5), QStringLiteral("Ciente"), {}});
    QVERIFY2(result.ok(), qPrintable(result.error));
    // Byte for byte, the first file is a prefix of the second, which the first signature's ranges
    // need.
    QVERIFY(TestSupport::readFile(twice).startsWith(TestSupport::readFile(once)));
    const QString report = pdfsig(twice);
    // Both signatures are valid, but only the last one covers the whole file.
    QCOMPARE(report.count("Signature is Valid."), 2);
    QCOMPARE(report.count("Total document signed"), 1);
    // The second field's name gets a number, so it does not clash with "Assinatura".
    QVERIFY2(report.contains("Signature Field Name: Assinatura 2"), qPrintable(report));
    QVERIFY2(report.contains("COMERCIAL TESTE LTDA:11222333000181"), qPrintable(report));
    checkPades(twice);
}

// Malformed or unsupported inputs. Each row pairs bytes with the part of the message it must give:
// "unsupported" for formats the signer refuses on purpose, "unreadable" for broken files.
void TestSigning::refusedPdfs_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("message");

    const QByteArray good = TestSupport::readFile(unsignedPdf());
    // The offset after "startxref" plus its newline (10 bytes) is the cross-reference offset. The
    // first line after it is that number.
    const qsizetype startxref = good.lastIndexOf("startxref");
    const QByteArray xrefAt = good.mid(startxref + 10).split('\n').value(0).trimmed();
    const QString unreadable = QStringLiteral("Não foi possível ler o PDF a assinar.");
    const QString unsupported = QStringLiteral("formato que o Ofertix não sabe assinar");

    // PDF 1.5's cross-reference stream, which may pack objects into object streams.
    QByteArray compressed = "%PDF-1.5\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    // The stream object's offset, which startxref points at.
    const qsizetype streamAt = compressed.size();
    // A minimal cross-reference stream. Its presence alone must lead to the format refusal.
    compressed += "3 0 obj\n<< /Type /XRef /Size 4 /W [1 2 1] /Root 1 0 R /Length 0 >>\n"
                  "stream\n\nendstream\nendobj\nstartxref\n"
                  + QByteArray::number(streamAt) + "\n%%EOF\n";
    QTest::newRow("cross-reference stream") << compressed << unsupported;
    // An /Encrypt entry put before the last /Root makes the trailer announce encryption.
    QByteArray locked = good;
    locked.insert(locked.lastIndexOf("/Root"), "/Encrypt 1 0 R\n");
    QTest::newRow("password") << locked << unsupported;
    // Half a file lacks its trailer and cross-reference table.
    QTest::newRow("cut in the middle") << good.left(good.size() / 2) << unreadable;
    // The offset's digits are replaced with 12, which points into the file's header rather than at
    // a cross-reference table.
    QByteArray nowhere = good;
    nowhere.replace(startxref + 10, xrefAt.size(), "12");
    QTest::newRow("startxref pointing into an object") << nowhere << unreadable;
    // A /Prev equal to the file's own cross-reference offset makes the chain loop. It has to be
    // refused, not followed forever.
    QByteArray loop = good;
    loop.insert(loop.lastIndexOf("/Root"), "/Prev " + xrefAt + "\n");
    QTest::newRow("trailer pointing back at itself") << loop << unreadable;
    // Renaming the catalog's /Pages key leaves a catalog without pages.
    QByteArray noPages = good;
    noPages.replace("/Type /Catalog\n/Pages", "/Type /Catalog\n/Pagez");
    QTest::newRow("catalog without pages") << noPages << unreadable;
}

// A PDF the signer does not understand is refused with a message, and nothing is written.
void TestSigning::refusedPdfs()
{
    // Each row opens the main certificate again, and releases it at the end of the row.
    QFETCH(QByteArray, pdf);
    QFETCH(QString, message);
    OpenResult opened = openA1(m_valid);
    QVERIFY2(opened.certificate, qPrintable(opened.error));
    const QString input = m_dir.filePath("recusar.pdf");
    TestSupport::writeFile(input, pdf);
    // A stale target that a refused input must leave as it is.
    const QString target = m_dir.filePath("recusada-assinada.pdf");
    TestSupport::writeFile(target, "antigo");
    const SigningResult result
        = signPdf(*opened.certificate, input, target, {QRectF(100, 150, 60, 11.5), {}, {}});
    QVERIFY2(result.error.contains(message), qPrintable(result.error));
    QCOMPARE(TestSupport::readFile(target), QByteArray("antigo"));
    QFile::remove(target);
}

// `opens` true means the file opens but signing is refused. `message` is then checked against
// certificateRefusal, not against the open error.
void TestSigning::openRefusals_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // part of what the user is told
    QTest::addColumn<bool>("opens");      // opens, but refuses to sign

    // A wrong password and an empty one give the same password message.
    QTest::newRow("wrong password") << "fulano.p12"
                                    << "errada"
                                    << "senha do certificado" << false;
    QTest::newRow("empty password") << "fulano.p12"
                                    << ""
                                    << "senha do certificado" << false;
    // A text file fed as an A1 file.
    QTest::newRow("not a certificate")
        << "ca.cnf" << a1Password << "não é um certificado A1" << false;
    QTest::newRow("missing file") << "nenhum.p12" << a1Password << "Não foi possível abrir"
                                  << false;
    QTest::newRow("expired") << "vencido.p12" << a1Password << "venceu em 01/01/2021" << true;
    QTest::newRow("not yet valid")
        << "futuro.p12" << a1Password << "só é válido a partir de" << true;
    QTest::newRow("no signing key usage")
        << "cifra.p12" << a1Password << "não permite assinatura digital" << true;
    // Built in initTestCase from the key alone ("-nocerts"), so no certificate matches the key.
    QTest::newRow("key without its certificate")
        << "sochave.p12" << a1Password
        << "a chave privada não corresponde ao certificado, ou o arquivo está danificado." << false;
}

// Opens with the row's password. It checks that the secret was consumed and that the certificate
// opened or not as expected. The message comes from the open error or, when the file opens, from
// certificateRefusal. Files that open must also fail signPdf with the same text and write nothing.
void TestSigning::openRefusals()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(bool, opens);
    // Detached, so SecretText empties only this copy and not the data row's string.
    password.detach();
    SecretText secret(password);
    const OpenResult opened = openCertificateFile(m_dir.filePath(file), secret);
    // The secret is emptied even when opening fails.
    QVERIFY(secret.isEmpty());
    QCOMPARE(bool(opened.certificate), opens);
    const QString told = opens ? certificateRefusal(opened.certificate->certificate(),
                                                    QDateTime::currentDateTime())
                               : opened.error;
    QVERIFY2(told.contains(message), qPrintable(told));
    if (!opens)
        return;
    // Signing without the choice window refuses it the same way, and writes nothing.
    const QString target = m_dir.filePath(QStringLiteral("recusada.pdf"));
    // The same refusal is reached through signPdf alone, without the choice window.
    const SigningResult result
        = signPdf(*opened.certificate, unsignedPdf(), target, {QRectF(100, 150, 60, 11.5), {}, {}});
    QCOMPARE(result.error, told);
    QVERIFY(!QFile::exists(target));
}

// What a killed program left in the private folder goes at the next start; the database of a
// certificate open now stays.
void TestSigning::leftCertificateFoldersSwept()
{
    // A leftover folder named like a certificate database, holding a key file.
    const QString left = m_runtime + QStringLiteral("/ofertix-a1-deixada");
    QVERIFY(QDir().mkpath(left));
    TestSupport::writeFile(left + QStringLiteral("/key4.db"), "chave");
    // The lock of a process that is gone.
    TestSupport::writeFile(left + QStringLiteral("/.em-uso.lock"),
                           "2147483000\nofertix\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // This open creates the only other folder, which the sweep must keep.
    OpenResult opened = openA1(m_valid);
    QVERIFY2(opened.certificate, qPrintable(opened.error));

    // Exactly one folder swept: the stale one, not the live one.
    QCOMPARE(sweepCertificateFolders(), 1);
    QVERIFY(!QFileInfo::exists(left));
    QCOMPARE(QDir(m_runtime).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    // Signing after the sweep shows that the live database was left intact.
    const SigningResult result = signPdf(*opened.certificate,
                                         unsignedPdf(),
                                         m_dir.filePath(QStringLiteral("apos-limpeza.pdf")),
                                         {QRectF(100, 150, 60, 11.5), {}, {}});
    QVERIFY2(result.ok(), qPrintable(result.error));
}

// Failed inputs and an unwritable folder must leave nothing at the target, and keep an existing
// target unchanged.
void TestSigning::failedSigningLeavesNoFile()
{
    OpenResult opened = openA1(m_valid);
    QVERIFY(opened.certificate);
    const QRectF box(100, 150, 60, 11.5);

    // An unreadable input: nothing at the target, an existing target untouched.
    const QString target = m_dir.filePath("nao-assinada.pdf");
    // A missing input file must not create the target.
    SigningResult result
        = signPdf(*opened.certificate, m_dir.filePath("nenhum.pdf"), target, {box, {}, {}});
    QVERIFY(!result.ok());
    QVERIFY(!QFile::exists(target));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("antigo");
    old.close();
    // A configuration file given as the input is not a PDF.
    result = signPdf(*opened.certificate, m_dir.filePath("ca.cnf"), target, {box, {}, {}});
    QVERIFY(!result.ok());
    QCOMPARE(TestSupport::readFile(target), QByteArray("antigo"));

    // A folder that cannot be written: told, and nothing is left behind.
    const QString locked = m_dir.filePath("trancada");
    QDir().mkpath(locked);
    // Read and search rights only. Where the folder stays writable anyway, the rest of the test is
    // skipped.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    if (QFileInfo(locked).isWritable())
        QSKIP("running as a user who writes anywhere");
    // The message says the file could not be saved, and the folder stays empty, with no temporary
    // file either.
    result = signPdf(*opened.certificate, unsignedPdf(), locked + "/p.pdf", {box, {}, {}});
    QVERIFY(result.error.contains("Não foi possível gravar"));
    QCOMPARE(QDir(locked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestSigning::unwrittenSignedPdfIsWrittenLater()
{
    // Signed, but the target could not be written (here its folder is missing; on Windows a
    // reader holding the old PDF): the signed document waits, and is written once the cause
    // is gone, without signing again.
    OpenResult opened = openA1(m_valid);
    QVERIFY(opened.certificate);
    // A target inside a folder that does not exist yet.
    const QString target = m_dir.filePath("mais-tarde/assinada.pdf");
    SigningResult result
        = signPdf(*opened.certificate, unsignedPdf(), target, {QRectF(100, 150, 60, 11.5), {}, {}});
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains("assinada.pdf"), qPrintable(result.error));
    // The signed bytes are handed back in `unwritten`, a complete PDF starting with its header.
    QVERIFY(result.unwritten.startsWith("%PDF"));
    QVERIFY(!QFileInfo::exists(target));

    QVERIFY(QDir(m_dir.path()).mkdir("mais-tarde"));
    // Writes those bytes once the folder exists. On success `unwritten` is cleared.
    result = writeSignedPdf(result.unwritten, target);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY(result.unwritten.isEmpty());
    const QString report = pdfsig(target);
    QVERIFY2(report.contains("Signature Validation: Signature is Valid"), qPrintable(report));
    QVERIFY2(report.contains("Total document signed"), qPrintable(report));
}

// The box is checked on the last page of a multi-page report. It must sit above the signature
// line, be centred on it, and not overlap any other non-empty text. An empty model gives no box.
void TestSigning::signatureBox()
{
    // Above the signature line of the last page, clear of every other text.
    ReportData data = proposal();
    // Sixty copies of the first row push the report past one page.
    for (int i = 0; i < 60; ++i)
        data.rows.push_back(data.rows.front());
    const PageModel model = buildProposalReport(data);
    QVERIFY(model.pageCount() > 1);
    const std::optional<QRectF> box = signatureFieldBox(model);
    QVERIFY(box);
    // The box includes the page margins, while the text boxes do not. Translating by the margins
    // puts both in the same coordinates.
    const QRectF onPage = box->translated(-model.margins.left(), -model.margins.top());
    const TextBox *line = nullptr;
    for (const TextBox &text : model.pages.back().texts) {
        if (text.name == "signature")
            line = &text;
        else if (!text.text.isEmpty())
            QVERIFY2(!text.box.intersects(onPage), qPrintable(text.name));
    }
    QVERIFY(line);
    // A tolerance of 2 units lets the box's bottom reach slightly into the line's top.
    QVERIFY(onPage.bottom() <= line->box.top() + 2.0);
    QVERIFY(std::abs(onPage.center().x() - line->box.center().x()) < 0.01);
    // A model without pages has no last page, so there is no box.
    QVERIFY(!signatureFieldBox(PageModel{}));
}

void TestSigning::choiceStartsInTheFileBox()
{
    // A fresh dialog must put keyboard focus in the file path field.
    CertificateChoiceDialog choice;
    choice.show();
    QVERIFY(QTest::qWaitForWindowActive(&choice, TestSupport::longWaitMs));
    QCOMPARE(QApplication::focusWidget(), choice.findChild<QLineEdit *>("edtArquivo"));
}

// The preview's signing action: text, Ctrl+Shift+S, and a tool button whose accessible name is the
// action's tooltip, which adds the shortcut in parentheses. Also participantDocumentDigits on
// CNPJ, CPF and alphanumeric CNPJ values.
void TestSigning::previewCommand()
{
    ReportPreviewDialog preview(buildProposalReport(proposal()));
    auto *action = preview.findChild<QAction *>("actAssinarPdf");
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Assinar e exportar PDF"));
    QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    auto *button = preview.findChild<QToolButton *>("btnAssinarPdf");
    QVERIFY(button);
    QCOMPARE(button->accessibleName(), action->toolTip());
    QVERIFY(action->toolTip().startsWith("Assinar e exportar PDF ("));

    ReportData data = proposal();
    QCOMPARE(participantDocumentDigits(data), companyCnpj);
    // A formatted CPF in the CNPJ field is reduced to its eleven digits.
    data.gCNPJ = QStringLiteral("123.456.789-09");
    QCOMPARE(participantDocumentDigits(data), holderCpf);
    // Letters are kept and punctuation dropped, giving alphaCnpj.
    data.gCNPJ = QStringLiteral("12.ABC.345/01DE-35");
    QCOMPARE(participantDocumentDigits(data), alphaCnpj);
}

// Answers the preview's windows through the timer. The choice window gets the file option and
// `p12`, then Return. Each password window is counted, checked for title width, given its password
// or Escape, and passed to `then`. The timer stops after the window that uses the last password.
void TestSigning::driveSigning(const QString &p12,
                               const QStringList &passwords,
                               std::function<void(int)> then)
{
    // Disconnecting removes the previous row's lambda, which would otherwise answer the same
    // windows a second time.
    m_driver.disconnect();
    m_driver.setInterval(10);
    m_passwordWindows = 0;
    m_titlesFit = true;
    connect(&m_driver, &QTimer::timeout, this, [this, p12, passwords, then] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *choice = qobject_cast<CertificateChoiceDialog *>(modal)) {
            choice->findChild<QRadioButton *>("rbtArquivo")->setChecked(true);
            choice->findChild<QLineEdit *>("edtArquivo")->setText(p12);
            QTest::keyClick(choice->findChild<QLineEdit *>("edtArquivo"), Qt::Key_Return);
        } else if (modal->objectName() == "dlgSenha") {
            // With two passwords, window 0 leaves the timer running and window 1 stops it.
            const int window = m_passwordWindows++;
            if (window + 1 >= passwords.size())
                m_driver.stop();
            // The title bar's letters may be larger and bold; its icon and buttons take room
            // too.
            QFont titleFont = QApplication::font();
            titleFont.setBold(true);
            titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
            if (modal->width()
                < QFontMetrics(titleFont).horizontalAdvance(modal->windowTitle()) + 100)
                m_titlesFit = false;
            auto *edit = modal->findChild<QLineEdit *>("edtSenha");
            const QString password = passwords.value(window);
            // Escape cancels when the password is null, or when the field does not hide what is
            // typed, so no secret is typed into a plain field.
            if (edit->echoMode() != QLineEdit::Password || password.isNull()) {
                QTest::keyClick(edit, Qt::Key_Escape);
            } else {
                TestSupport::typeText(edit, password);
                QTest::keyClick(edit, Qt::Key_Return);
            }
            // Called after the window is answered, so the answers of the messages it leads to are
            // queued only now.
            then(window);
        }
    });
    m_driver.start();
}

// Each row names an A1 file, one password per password window (null cancels), and the message
// answers. "file:" answers the save dialog. "senha:" starts the answers that follow the next
// password window.
void TestSigning::previewSigns_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("passwords"); // one a password window; null: cancelled
    // Message buttons, the save's file dialog as "file:" and the next password window as
    // "senha:".
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("told"); // the first message's text, in part
    QTest::addColumn<bool>("signs");

    const QString file = QStringLiteral("file:");
    const QStringList right{a1Password};
    // The participant's own certificate: no question, a save dialog, and a closing message.
    QTest::newRow("the participant's certificate")
        << "empresa" << right << QStringList{file, "OK"} << "assinada digitalmente" << true;
    // A CPF certificate on a CNPJ proposal: "&Sim" answers the holder question and signing goes
    // on.
    QTest::newRow("another holder, go on")
        << "fulano" << right << QStringList{"&Sim", file, "OK"} << "CPF 123.456.789-09" << true;
    QTest::newRow("another holder, stop")
        << "fulano" << right << QStringList{"&Não"} << "CNPJ 11.222.333/0001-81" << false;
    // A wrong password is asked again, for the same certificate.
    QTest::newRow("wrong password, then the right one")
        << "empresa" << QStringList{"errada", a1Password} << QStringList{"OK", "senha:", file, "OK"}
        << "senha do certificado" << true;
    QTest::newRow("wrong password, then cancelled")
        << "empresa" << QStringList{"errada", QString()} << QStringList{"OK", "senha:"}
        << "senha do certificado" << false;
    // The refusal comes as a message and no password is asked again.
    QTest::newRow("expired") << "vencido" << right << QStringList{"OK"} << "venceu" << false;
    QTest::newRow("no signing key usage")
        << "cifra" << right << QStringList{"OK"} << "não permite" << false;
    // Cancelling the only password window gives no message at all.
    QTest::newRow("password cancelled")
        << "empresa" << QStringList{QString()} << QStringList{} << "" << false;
    // saveCancelled answers the file dialog with a null path.
    QTest::newRow("save cancelled") << "empresa" << right << QStringList{"file:"} << "" << false;
}

// Drives the preview's signing through driveSigning and the DialogAnswerer, then checks the
// outcome. The target exists only if signing happened. The A1 path is remembered only if it
// signed. No setting holds the password, and no stray file is left next to the target.
void TestSigning::previewSigns()
{
    QFETCH(QString, file);
    QFETCH(QStringList, passwords);
    QFETCH(QStringList, answers);
    QFETCH(QString, told);
    QFETCH(bool, signs);

    // The entry window is the preview's parent in the program; its hook puts the question's
    // buttons into Portuguese.
    TFPadraoGeral owner;
    ReportData data = proposal();
    ReportPreviewDialog preview(buildProposalReport(data), &owner);
    preview.setParticipantDocument(participantDocumentDigits(data));
    // One target per row: a hash of the file and passwords, plus the number of answers.
    const QString target
        = m_dir.filePath("preview-" + QString::number(qHash(file + passwords.join('|')))
                         + QString::number(answers.size()) + ".pdf");
    // A file left by an earlier run would make the existence check pass falsely.
    QFile::remove(target);
    preview.setSuggestedPdfPath(target);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview, TestSupport::longWaitMs));

    TestSupport::DialogAnswerer answerer;
    // Only the row whose sole answer is "file:" cancels the save.
    const bool saveCancelled = answers == QStringList{"file:"};
    bool driven = false;
    // The answers that follow each password window, queued only once it is answered: the
    // password windows are not the answerer's.
    QList<QStringList> afterWindow{{}};
    for (const QString &answer : answers) {
        if (answer == "senha:")
            afterWindow.append(QStringList());
        else
            afterWindow.last() << answer;
    }
    // Captures by reference. The lambda only runs during OFERTIX_ANSWERED below, while these
    // locals are alive.
    driveSigning(m_dir.filePath(file + ".p12"), passwords, [&](int window) {
        driven = true;
        for (const QString &answer : afterWindow.value(window)) {
            if (answer == "file:")
                answerer.answerFile(saveCancelled ? QString() : target);
            else
                answerer.answer(answer);
        }
    });
    // Ctrl+Shift+S starts signing. The macro handles the answerer's modal windows around the key
    // press.
    OFERTIX_ANSWERED(answerer,
                     QTest::keyClick(&preview, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier));
    // At least one password window was seen.
    QVERIFY(driven);
    QVERIFY(answerer.waitDone());
    // Each password given matched exactly one window, neither more nor fewer.
    QCOMPARE(m_passwordWindows, int(passwords.size()));
    QVERIFY(m_titlesFit);
    // Signing with another holder's certificate is chosen, never the key's default.
    if (answers.value(0) == QLatin1String("&Sim") || answers.value(0) == QLatin1String("&Não"))
        QCOMPARE(answerer.records.constFirst().defaultButton, QStringLiteral("&Não"));
    // The expected text may be in the first or the last message, for example the refusal or the
    // success notice.
    if (!told.isEmpty()) {
        QVERIFY(!answerer.records.isEmpty());
        QVERIFY2(answerer.records.constFirst().text.contains(told)
                     || answerer.last().text.contains(told),
                 qPrintable(answerer.records.constFirst().text + " / " + answerer.last().text));
    }
    QCOMPARE(QFile::exists(target), signs);
    // The A1 file that signed is offered the next time, one refused is not, and no password
    // is kept with it.
    const QString p12 = QDir::toNativeSeparators(m_dir.filePath(file + ".p12"));
    // A new choice dialog loads the remembered path from settings.
    const QString offered
        = CertificateChoiceDialog().findChild<QLineEdit *>("edtArquivo")->text();
    if (signs)
        QCOMPARE(offered, p12);
    // Refused files must not be remembered.
    if (file == QLatin1String("vencido") || file == QLatin1String("cifra"))
        QVERIFY(offered != p12);
    // The same store QSettings uses by default, named after the organization or, when that is
    // empty, the application.
    const QString application = QCoreApplication::applicationName();
    const QString organization = QCoreApplication::organizationName();
    QSettings settings(organization.isEmpty() ? application : organization, application);
    for (const QString &key : settings.allKeys())
        QVERIFY(!settings.value(key).toString().contains(a1Password));
    // Nothing but the chosen file: no temporary copy next to it.
    QCOMPARE(QDir(m_dir.path()).entryList({"*.pdf.*", "preview-*"}).size(), signs ? 1 : 0);
    // Only signed rows leave a file. It is checked and removed so the next row's pattern count
    // starts at zero.
    if (signs) {
        const QString report = pdfsig(target);
        QVERIFY2(report.contains("Signature is Valid"), qPrintable(report));
        QFile::remove(target);
    }
}

// Puts the company's A1 file on a fresh SoftHSM token, through an NSS database that has the module
// loaded. Then it lists, chooses, opens by PIN and signs. The preview's holder question comes
// before any PIN. A short-key certificate is refused on choice, and deleting the token after login
// makes signing fail without a file.
void TestSigning::tokenListAndSign()
{
    if (!m_haveTools)
        QSKIP("no OpenSSL or pdfsig");
    for (const char *tool : {"softhsm2-util", "modutil", "pk12util"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(
                QStringLiteral("%1 is not installed (tools/install-deps.sh)").arg(tool)));
    }
    // Fixed library paths. If either file is missing the test is skipped.
    const QString softhsm = "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so";
    if (!QFile::exists(softhsm) || !QFile::exists("/usr/lib/x86_64-linux-gnu/p11-kit-proxy.so"))
        QSKIP("SoftHSM or p11-kit's proxy module is not installed");

    // A token with the holder's key and certificate, set up as a user's card would be.
    QCOMPARE(run("softhsm2-util",
                 {"--init-token",
                  "--free",
                  "--label",
                  "Token Teste",
                  "--pin",
                  tokenPin,
                  "--so-pin",
                  "5678"})
                 .exitCode,
             0);
    // An NSS database used only to load SoftHSM, so pk12util can reach the token by its label.
    const QString setupDb = m_dir.filePath("setupdb");
    QDir().mkpath(setupDb);
    // Created with an empty password, so certutil and modutil ask nothing.
    QCOMPARE(run("certutil", {"-N", "-d", "sql:" + setupDb, "--empty-password"}).exitCode, 0);
    // "-force" skips modutil's confirmation prompt.
    QCOMPARE(run("modutil",
                 {"-force", "-add", "SoftHSM", "-libfile", softhsm, "-dbdir", "sql:" + setupDb})
                 .exitCode,
             0);
    // pk12util reads the token PIN from this file (-k) and the A1 password from the next (-w).
    QFile pinFile(m_dir.filePath("pin.txt"));
    QVERIFY(pinFile.open(QIODevice::WriteOnly));
    pinFile.write(tokenPin.toUtf8());
    pinFile.close();
    QFile passwordFile(m_dir.filePath("p12pass.txt"));
    QVERIFY(passwordFile.open(QIODevice::WriteOnly));
    passwordFile.write(a1Password.toUtf8());
    passwordFile.close();
    // Puts an A1 file's certificate and key on the token.
    const auto importIntoToken = [&](const QString &p12) {
        // "-h" names the token as the target of the import.
        return run("pk12util",
                   {"-i",
                    p12,
                    "-d",
                    "sql:" + setupDb,
                    "-h",
                    "Token Teste",
                    "-k",
                    pinFile.fileName(),
                    "-w",
                    passwordFile.fileName()});
    };
    const Run imported = importIntoToken(m_company);
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.out));

    // Lists certificates from connected tokens. Only the company certificate exists so far.
    const TokenListing listing = tokenCertificates();
    QVERIFY2(listing.error.isEmpty(), qPrintable(listing.error));
    QCOMPARE(listing.certificates.size(), 1);
    const SigningCertificate listed = listing.certificates.constFirst();
    QCOMPARE(listed.holderName, QStringLiteral("COMERCIAL TESTE LTDA"));
    QCOMPARE(listed.document, companyCnpj);
    QCOMPARE(listed.issuerName, QStringLiteral("AC Teste Ofertix"));
    QCOMPARE(listed.tokenName, QStringLiteral("Token Teste"));
    QVERIFY(listed.validUntil > QDateTime::currentDateTime());

    // The choice dialog lists it with holder, CPF/CNPJ, issuer and validity.
    {
        // With the token option checked, the list shows the one certificate. The validity column
        // joins two dates with " a ".
        CertificateChoiceDialog choice;
        choice.findChild<QRadioButton *>("rbtToken")->setChecked(true);
        auto *list = choice.findChild<QTreeWidget *>("lstCertificados");
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("COMERCIAL TESTE LTDA"));
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("CNPJ 11.222.333/0001-81"));
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("AC Teste Ofertix"));
        QVERIFY(list->topLevelItem(0)->text(3).contains(" a "));
        // Choosing the token option means the file is not the choice, and the selected entry has
        // the listed id.
        QVERIFY(!choice.isFileChosen());
        QCOMPARE(choice.tokenCertificate().id, listed.id);
    }

    // A wrong PIN gives no certificate and a message mentioning the PIN.
    QString wrong = QStringLiteral("0000");
    SecretText wrongPin(wrong);
    OpenResult opened = openTokenCertificate(listed.id, wrongPin);
    QVERIFY(!opened.certificate);
    QVERIFY2(opened.error.contains("PIN"), qPrintable(opened.error));

    // Detached, so SecretText empties this copy and not tokenPin, which is used again below.
    QString right = tokenPin;
    right.detach();
    SecretText pin(right);
    opened = openTokenCertificate(listed.id, pin);
    QVERIFY2(opened.certificate, qPrintable(opened.error));
    // isOnToken tells this certificate apart from A1 ones.
    QVERIFY(opened.certificate->isOnToken());
    const QString target = m_dir.filePath("token-assinada.pdf");
    const SigningResult result
        = signPdf(*opened.certificate, unsignedPdf(), target, {QRectF(100, 150, 60, 11.5), {}, {}});
    QVERIFY2(result.ok(), qPrintable(result.error));
    opened.certificate.reset();
    const QString report = pdfsig(target);
    QVERIFY2(report.contains("Signature is Valid"), qPrintable(report));
    QVERIFY2(report.contains("COMERCIAL TESTE LTDA:11222333000181"), qPrintable(report));
    // Which issuers a token holds depends on how it was set up: the holder's certificate is
    // what is certain.
    checkPades(target, false);

    // Through the preview, for a proposal of another CNPJ: the holder question comes as the
    // certificate is chosen, before any PIN window (answering one would fail the answerer).
    {
        // The preview, for an alphanumeric-CNPJ proposal. The first answer presses "Continuar" on
        // the choice window, with a callback that checks its token option. "&Não" declines the
        // holder question, so no PIN window ever appears.
        TFPadraoGeral owner;
        ReportPreviewDialog preview(buildProposalReport(proposal()), &owner);
        preview.setParticipantDocument(alphaCnpj);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview, TestSupport::longWaitMs));
        TestSupport::DialogAnswerer answerer;
        answerer.answer(QStringLiteral("Continuar"), [] {
            QWidget *choice = QApplication::activeModalWidget();
            choice->findChild<QRadioButton *>("rbtToken")->setChecked(true);
        });
        answerer.answer(QStringLiteral("&Não"));
        OFERTIX_ANSWERED(
            answerer,
            QTest::keyClick(&preview, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier));
        // Exactly two records: the choice window and the question.
        QCOMPARE(answerer.records.size(), 2);
        const QString question = answerer.last().text;
        QVERIFY2(question.contains("CNPJ 11.222.333/0001-81")
                     && question.contains("CNPJ 12.ABC.345/01DE-35"),
                 qPrintable(question));
    }

    // An id naming no connected token gives the "not connected" message.
    QString missing = tokenPin;
    SecretText again(missing);
    opened = openTokenCertificate(QStringLiteral("Outro Token:ninguem"), again);
    QVERIFY(!opened.certificate);
    QVERIFY(opened.error.contains("não está conectado"));

    // A certificate the list shows that cannot sign is refused as it is chosen, before any
    // PIN: the choice stays open for another one.
    const QString shortKey = makeCertificate(
        "curtatoken",
        "/C=BR/O=ICP-Brasil/CN=EMPRESA CURTA LTDA:" + alphaCnpj,
        "basicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature,nonRepudiation\n",
        QDateTime::currentDateTimeUtc().addDays(-1).toString("yyyyMMddHHmmss'Z'") + ' '
            + QDateTime::currentDateTimeUtc().addYears(1).toString("yyyyMMddHHmmss'Z'"),
        {},
        "rsa:1024");
    // A 1024-bit certificate, imported onto the same token next to the company's one.
    QVERIFY(!shortKey.isEmpty());
    const Run importedShort = importIntoToken(shortKey);
    QVERIFY2(importedShort.exitCode == 0, qPrintable(importedShort.out));
    {
        // The list now shows both certificates. Choosing the short-key one gives the refusal
        // message. The dialog then stays open and has not been accepted.
        CertificateChoiceDialog choice;
        choice.show();
        QVERIFY(QTest::qWaitForWindowExposed(&choice, TestSupport::longWaitMs));
        choice.findChild<QRadioButton *>("rbtToken")->setChecked(true);
        auto *list = choice.findChild<QTreeWidget *>("lstCertificados");
        QCOMPARE(list->topLevelItemCount(), 2);
        const QList<QTreeWidgetItem *> found
            = list->findItems(QStringLiteral("EMPRESA CURTA LTDA"), Qt::MatchExactly, 0);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.constFirst()->text(1), QStringLiteral("CNPJ 12.ABC.345/01DE-35"));
        // The selection is what "Continuar" acts on. The refusal is closed with "OK".
        list->setCurrentItem(found.constFirst());
        TestSupport::DialogAnswerer answerer;
        answerer.answer(QStringLiteral("OK"));
        OFERTIX_ANSWERED(answerer,
                         QTest::mouseClick(choice.findChild<QPushButton *>("btnContinuar"),
                                           Qt::LeftButton));
        QVERIFY2(answerer.last().text.contains("tem 1024 bits"), qPrintable(answerer.last().text));
        QVERIFY(choice.isVisible());
        QCOMPARE(choice.result(), int(QDialog::Rejected));
    }

    // The token's files deleted after its PIN was accepted (SoftHSM still shows the token):
    // the signature fails, and nothing is written.
    right = tokenPin;
    // A fresh PIN copy, since the earlier one was consumed by its SecretText.
    right.detach();
    SecretText pinAgain(right);
    opened = openTokenCertificate(listed.id, pinAgain);
    QVERIFY2(opened.certificate, qPrintable(opened.error));
    // Deleting the token's files after login makes the key fail while the session still looks
    // open.
    const Run deleted = run("softhsm2-util", {"--delete-token", "--token", "Token Teste"});
    QVERIFY2(deleted.exitCode == 0, qPrintable(deleted.out));
    const QString pulled = m_dir.filePath("token-retirado.pdf");
    // Signing fails. There is nothing to keep in `unwritten`, and no file is created.
    const SigningResult afterRemoval = signPdf(
        *opened.certificate, unsignedPdf(), pulled, {QRectF(100, 150, 60, 11.5), {}, {}});
    QVERIFY(!afterRemoval.ok());
    QVERIFY(afterRemoval.unwritten.isEmpty());
    QVERIFY(!QFile::exists(pulled));
}

// A token's key failing after its PIN was accepted: which of NSS's failures mean the token or
// card was taken out (told as such, "Nenhum arquivo foi gravado"), and which stay a general
// failure. SoftHSM's tokens cannot be pulled out, so the mapping is checked on its own.
void TestSigning::tokenRemovalTold_data()
{
    // `error` is an NSS error code (0 for none), and `present` says whether the slot still holds a
    // token. `removed` is the expected answer.
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("removed");
#ifndef Q_OS_WIN
    // A slot without a token means removal, whatever the error code.
    QTest::newRow("slot empty") << 0 << false << true;
    QTest::newRow("slot empty, a device error") << int(SEC_ERROR_PKCS11_DEVICE_ERROR) << false
                                                << true;
    // With the token present, only these two codes count as removal. The rows below stay general
    // failures.
    QTest::newRow("device removed") << int(SEC_ERROR_NO_TOKEN) << true << true;
    QTest::newRow("login lost") << int(SEC_ERROR_TOKEN_NOT_LOGGED_IN) << true << true;
    QTest::newRow("device error, still there")
        << int(SEC_ERROR_PKCS11_DEVICE_ERROR) << true << false;
    QTest::newRow("bad data, still there") << int(SEC_ERROR_BAD_DATA) << true << false;
    QTest::newRow("no key, still there") << int(SEC_ERROR_NO_KEY) << true << false;
#endif
}

// Checks isTokenRemoval for each row, and the fixed message shown when a removal is detected.
void TestSigning::tokenRemovalTold()
{
#ifdef Q_OS_WIN
    QSKIP("NSS's failures: Linux only");
#else
    QFETCH(int, error);
    QFETCH(bool, present);
    // QTEST compares the result with the row's "removed" column.
    QTEST(isTokenRemoval(error, present), "removed");
    QCOMPARE(tokenRemovedMessage(),
             QStringLiteral("O token ou cartão foi retirado durante a assinatura. Nenhum arquivo "
                            "foi gravado."));
#endif
}

OFERTIX_TEST_MAIN(TestSigning)

#include "tst_signing.moc"
