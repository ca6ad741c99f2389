#pragma once

#include "signing/CertificateStore.h"

#include <QDateTime>
#include <QRectF>
#include <QString>

// Where and how the signature shows on the page.
struct SignatureField
{
    QRectF box; // millimetres from the top-left corner of the last page
    QString reason;
    QString location;
};

struct SigningResult
{
    QString error; // empty when the signed file is in place
    // Signed, but the file could not be written (another program holds it, the disk is full):
    // the signed PDF, for writeSignedPdf() to try again without signing again.
    QByteArray unwritten;
    bool ok() const { return error.isEmpty(); }
};

// Whether this build signs at all; the preview leaves the command out where it does not.
bool signingAvailable();

// Signs the PDF unsignedPdf with the certificate (PAdES: an incremental update with a CAdES
// detached signature over SHA-256) in a visible field on its last page, and writes the result
// to signedPdf. An existing signedPdf is replaced only once the signed file
// is complete; on failure nothing is left. A certificate that certificateRefusal() refuses now
// (expired, not yet valid, without a signing key usage) signs nothing, and says why.
SigningResult signPdf(const OpenCertificate &certificate,
                      const QString &unsignedPdf,
                      const QString &signedPdf,
                      const SignatureField &field,
                      const QDateTime &time = QDateTime::currentDateTime());

// Writes a signed PDF to signedPdf, replacing an existing file only once it is complete.
SigningResult writeSignedPdf(const QByteArray &document, const QString &signedPdf);
