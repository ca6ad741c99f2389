#include "signing/PdfSigning.h"

#include "proposal/FileFailure.h"
#include "proposal/WorkFolder.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QSaveFile>

#include <poppler-form.h>
#include <poppler-qt6.h>

namespace {

constexpr double pointsPerMillimetre = 72.0 / 25.4;

// Poppler reports what it finds wrong in a file on the debug output; the user gets our
// message instead.
void quietPoppler(const QString &, const QVariant &) {}

SigningResult failure(const QString &message)
{
    return SigningResult{message};
}

// Poppler's own appearance puts its lines one font size apart, touching each other. The text
// is drawn here instead, as the report draws its texts (Arial, 7.5 points, lines apart), each
// line on one line (a name too long for the box ends in "…"), and the field shows the picture.
// Poppler needs a text besides: a blank.
bool writeSignatureImage(const QString &path, const QSizeF &millimetres, const QString &text)
{
    constexpr double dotsPerMillimetre = 600 / 25.4;
    QImage image((millimetres * dotsPerMillimetre).toSize(), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dotsPerMillimetre * 1000));
    image.setDotsPerMeterY(qRound(dotsPerMillimetre * 1000));
    image.fill(Qt::white);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(7.5);
    const QFontMetricsF metrics(font, &image);
    const double room = image.width() - 2.4 * dotsPerMillimetre;
    const QStringList lines = text.split(QLatin1Char('\n'));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The lines in the middle of the box.
    double top = (image.height() - lines.size() * metrics.lineSpacing()) / 2;
    for (const QString &line : lines) {
        painter.drawText(QRectF(0, top, image.width(), metrics.lineSpacing()),
                         Qt::AlignCenter,
                         metrics.elidedText(line, Qt::ElideRight, room));
        top += metrics.lineSpacing();
    }
    return painter.end() && image.save(path, "PNG");
}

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
    Poppler::setDebugErrorFunction(quietPoppler, QVariant());
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(unsignedPdf);
    if (!document || document->isLocked() || document->numPages() < 1)
        return failure(QStringLiteral("Não foi possível ler o PDF a assinar."));
    const int lastPage = document->numPages() - 1;
    QSizeF pageSize;
    if (std::unique_ptr<Poppler::Page> page = document->page(lastPage))
        pageSize = page->pageSizeF();
    if (pageSize.isEmpty())
        return failure(QStringLiteral("Não foi possível ler o PDF a assinar."));
    // Poppler takes the box in fractions of the page.
    const QRectF box(field.box.x() * pointsPerMillimetre / pageSize.width(),
                     field.box.y() * pointsPerMillimetre / pageSize.height(),
                     field.box.width() * pointsPerMillimetre / pageSize.width(),
                     field.box.height() * pointsPerMillimetre / pageSize.height());

    // Poppler writes the file and then reopens it to put the signature in; it works on a copy
    // of its own, and only a complete signed file reaches the chosen name.
    WorkFolder work;
    if (!work.isValid())
        return failure(QStringLiteral("Não foi possível criar um arquivo temporário para a "
                                      "assinatura."));
    const QString signedCopy = work.filePath(QStringLiteral("assinado.pdf"));
    const QString picture = work.filePath(QStringLiteral("assinatura.png"));
    if (!writeSignatureImage(
            picture, field.box.size(), signatureText(certificate.certificate(), time)))
        return failure(QStringLiteral("Não foi possível criar um arquivo temporário para a "
                                      "assinatura."));
    std::unique_ptr<Poppler::PDFConverter> converter = document->pdfConverter();
    converter->setOutputFileName(signedCopy);
    Poppler::PDFConverter::NewSignatureData data;
    data.setCertNickname(QString::fromUtf8(certificate.nickname()));
    data.setPage(lastPage);
    data.setBoundingRectangle(box);
    data.setImagePath(picture);
    data.setSignatureText(QStringLiteral(" "));
    data.setBorderColor(QColor(90, 90, 90));
    data.setBorderWidth(0.5);
    data.setBackgroundColor(Qt::white);
    data.setFieldPartialName(QStringLiteral("Assinatura"));
    data.setReason(field.reason);
    data.setLocation(field.location);
    if (!converter->sign(data)) {
        if (certificate.isOnToken() && !certificate.isPresent())
            return failure(QStringLiteral("O token ou cartão foi retirado durante a assinatura. "
                                          "Nenhum arquivo foi gravado."));
        return failure(QStringLiteral("Não foi possível assinar o PDF com o certificado de %1.")
                           .arg(certificate.certificate().holderName));
    }
    converter.reset();
    document.reset();

    QFile signedFile(signedCopy);
    if (!signedFile.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("Não foi possível assinar o PDF com o certificado de %1.")
                           .arg(certificate.certificate().holderName));
    QSaveFile out(signedPdf);
    FileFailure::clearSystemError();
    if (!out.open(QIODevice::WriteOnly))
        return failure(FileFailure::writeMessage(signedPdf, FileFailure::systemError()));
    FileFailure::clearSystemError();
    while (!signedFile.atEnd()) {
        const QByteArray chunk = signedFile.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            break;
    }
    // commit() alone misses a failure to write the last buffered bytes (a full disk).
    if (!signedFile.atEnd() || !out.flush() || out.error() != QFileDevice::NoError) {
        const int error = FileFailure::systemError();
        out.cancelWriting();
        return failure(FileFailure::writeMessage(signedPdf, error));
    }
    FileFailure::clearSystemError();
    if (!out.commit())
        return failure(FileFailure::writeMessage(signedPdf, FileFailure::systemError()));
    return {};
}
