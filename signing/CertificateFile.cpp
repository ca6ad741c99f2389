/*
 * Supplies the messages that both platforms' certificate code shows, and the first step of opening
 * an A1 file, which is reading its bytes. On either failure path the password is cleared before
 * returning, so a caller that gets nullopt holds no secret and only has to show `error`.
 */
#include "proposal/FileFailure.h"
#include "signing/CertificateStore.h"

#include <QDir>
#include <QFile>

QString tokenRemovedMessage()
{
    return QStringLiteral("O token ou cartão foi retirado durante a assinatura. Nenhum arquivo "
                          "foi gravado.");
}

QString notA1FileMessage(const QString &path)
{
    return QStringLiteral("O arquivo %1 não é um certificado A1 válido (.pfx ou .p12).")
        .arg(QDir::toNativeSeparators(path));
}

std::optional<QByteArray> readCertificateFile(const QString &path,
                                              SecretText &password,
                                              QString &error)
{
    QFile file(path);
    if (const QString why = FileFailure::openToRead(file); !why.isEmpty()) {
        password.clear();
        error = QStringLiteral("Não foi possível abrir o certificado %1: %2.")
                    .arg(QDir::toNativeSeparators(path), why);
        return std::nullopt;
    }
    // An A1 file holds a few kilobytes.
    if (file.size() > 1024 * 1024) {
        password.clear();
        error = notA1FileMessage(path);
        return std::nullopt;
    }
    return file.readAll();
}
