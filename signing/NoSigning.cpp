// The signing functions of a build without a signing back end (the Windows build: there the
// supplier's certificates live in the Windows certificate store, which NSS does not reach).
// Every call says so in Portuguese; the report preview does not offer the command.
#include "signing/CertificateStore.h"
#include "signing/PdfSigning.h"

#include "proposal/WorkFolder.h"

namespace {

QString unavailable()
{
    return QStringLiteral("Esta versão do Ofertix não assina o PDF: exporte-o e assine-o com "
                          "o programa do seu certificado.");
}

} // namespace

bool signingAvailable()
{
    return false;
}

void setCertificateDatabase(const QString &) {}

int sweepCertificateFolders()
{
    return 0;
}

TokenListing tokenCertificates()
{
    return {{}, unavailable()};
}

OpenCertificate::~OpenCertificate() = default;

bool OpenCertificate::isPresent() const
{
    return false;
}

OpenResult openCertificateFile(const QString &, SecretText &password)
{
    password.clear();
    return {nullptr, unavailable(), false};
}

OpenResult openTokenCertificate(const QString &, SecretText &pin)
{
    pin.clear();
    return {nullptr, unavailable(), false};
}

SigningResult signPdf(const OpenCertificate &,
                      const QString &,
                      const QString &,
                      const SignatureField &,
                      const QDateTime &)
{
    return {unavailable()};
}
