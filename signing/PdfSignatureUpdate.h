#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QRectF>
#include <QString>

// What the signature puts into the PDF besides the CMS.
struct PdfSignatureRequest
{
    QRectF box;           // the visible field, millimetres from the top-left of the last page
    QString appearance;   // its lines, "\n" apart
    QString signerName;   // /Name
    QString reason;       // /Reason; left out when empty
    QString location;     // /Location; left out when empty
    QDateTime time;       // /M
    qsizetype cmsRoom = 0; // bytes reserved for the CMS in /Contents
};

// A PDF with the signature's incremental update appended: the original bytes unchanged, then a
// signature field with its visible widget on the last page, the signature dictionary with
// /Contents still zeros, the catalog with the form, the last page with the widget among its
// annotations, a cross-reference section and a trailer pointing back at the original's.
class PdfSignatureUpdate
{
public:
    // Reads the trailer, the catalog and the page tree down to the last page of pdf and
    // appends the update. On failure error() says why, in Portuguese.
    PdfSignatureUpdate(const QByteArray &pdf, const PdfSignatureRequest &request);

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // SHA-256 over the signed byte ranges: everything but /Contents' hexadecimal string.
    QByteArray signedDigest() const;
    // Writes the CMS into /Contents; false when it is larger than the room reserved.
    bool setCms(const QByteArray &cms);
    const QByteArray &document() const { return m_document; }

private:
    QByteArray m_document;
    qsizetype m_contentsStart = 0; // the "<" of /Contents
    qsizetype m_contentsEnd = 0;   // after its ">"
    QString m_error;
};
