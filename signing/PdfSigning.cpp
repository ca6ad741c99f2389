/*
 * Signs a PDF and writes it out. The certificate is checked first with certificateRefusal(), and
 * then the file is read whole. A PdfSignatureRequest is filled from the field, the certificate and
 * the time, and PdfSignatureUpdate appends the signature update with /Contents zeroed. Its digest
 * goes to buildCadesSignature(), the resulting CMS is written back with setCms(), and
 * writeSignedPdf() saves the bytes through QSaveFile. A failure before writing returns only a
 * message. A failure while writing also returns the signed bytes, so the caller can retry the
 * write without signing again.
 */
#include "signing/PdfSigning.h"

#include "proposal/FileFailure.h"
#include "signing/CmsSignature.h"
#include "signing/PdfSignatureUpdate.h"

#include <QFile>
#include <QSaveFile>

namespace {

// No document comes back, so there is nothing for writeSignedPdf() to retry.
SigningResult failure(const QString &message)
{
    return SigningResult{message, {}};
}

// The report the program writes is a few megabytes at most; a file far larger is not it.
constexpr qint64 largestPdf = qint64(1) << 30;

} // namespace

bool signingAvailable()
{
    return true;
}

SigningResult signPdf(const OpenCertificate &certificate,
                      const QString &unsignedPdf,
                      const QString &signedPdf,
                      const SignatureField &field,
                      const QDateTime &time)
{
    // Every caller gets the same refusal the certificate choice shows: an expired certificate
    // or one not meant for signing would give a signature no reader accepts.
    const QString refusal
        = certificateRefusal(certificate.certificate(), QDateTime::currentDateTime());
    if (!refusal.isEmpty())
        return failure(refusal);
    const QString unreadable = QStringLiteral("Não foi possível ler o PDF a assinar.");
    QFile in(unsignedPdf);
    // The size is checked before readAll(), so nothing over 1 GiB is ever read. A missing file and
    // an oversized one get the same message.
    if (!in.open(QIODevice::ReadOnly) || in.size() > largestPdf)
        return failure(unreadable);
    const QByteArray pdf = in.readAll();
    // A short read, for example from a file changing while it is read, is refused rather than
    // signing part of a PDF.
    if (pdf.size() != in.size())
        return failure(unreadable);
    in.close();

    const QString cannotSign = QStringLiteral("Não foi possível assinar o PDF com o certificado "
                                              "de %1.")
                                   .arg(certificate.certificate().holderName);
    PdfSignatureRequest request;
    request.box = field.box;
    request.appearance = signatureText(certificate.certificate(), time);
    request.signerName = certificate.certificate().holderName;
    request.reason = field.reason;
    request.location = field.location;
    request.time = time;
    // The room must be set before the update is built, because that is when the zeros of /Contents
    // are laid down. setCms() later fails for a CMS larger than this room.
    request.cmsRoom = cadesSignatureRoom(certificate);
    PdfSignatureUpdate update(pdf, request);
    if (!update.isValid())
        return failure(update.error());
    // The digest skips only /Contents, so it can be taken before setCms() fills that range without
    // the CMS changing what was signed.
    const CmsResult cms = buildCadesSignature(certificate, update.signedDigest());
    if (cms.der.isEmpty()) {
        // An empty DER from a token certificate whose token is no longer present is reported as a
        // removal instead of the generic failure.
        if (certificate.isOnToken() && !certificate.isPresent())
            return failure(tokenRemovedMessage());
        return failure(cms.error.isEmpty() ? cannotSign : cms.error);
    }
    if (!update.setCms(cms.der))
        return failure(cannotSign);

    return writeSignedPdf(update.document(), signedPdf);
}

SigningResult writeSignedPdf(const QByteArray &document, const QString &signedPdf)
{
    // Every write failure keeps the signed bytes in unwritten, so a retry needs no new signature
    // or PIN.
    const auto notWritten = [&document](const QString &message) {
        return SigningResult{message, document};
    };
    QSaveFile out(signedPdf);
    // The system error is cleared before each step, so the error read afterwards comes from that
    // step.
    FileFailure::clearSystemError();
    if (!out.open(QIODevice::WriteOnly))
        return notWritten(FileFailure::writeMessage(signedPdf, FileFailure::systemError()));
    FileFailure::clearSystemError();
    // commit() alone misses a failure to write the last buffered bytes (a full disk).
    if (out.write(document) != document.size() || !out.flush()
        || out.error() != QFileDevice::NoError) {
        // The error is read before cancelWriting(), so that call's own work cannot replace it.
        const int error = FileFailure::systemError();
        out.cancelWriting();
        return notWritten(FileFailure::writeMessage(signedPdf, error));
    }
    FileFailure::clearSystemError();
    // Only a successful commit() puts the file at signedPdf; until then an existing file stays as
    // it was.
    if (!out.commit())
        return notWritten(FileFailure::writeMessage(signedPdf, FileFailure::systemError()));
    return {};
}
