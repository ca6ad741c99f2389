#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// A certificate that can sign, as the user chooses it and as the signature shows it.
struct SigningCertificate
{
    QString holderName; // the subject's common name without the ":document" ICP-Brasil adds
    QString document;   // CPF (11 digits) or CNPJ (14 digits) of the holder; empty when none
    QString issuerName;
    QDateTime validFrom;
    QDateTime validUntil;
    bool signingKeyUsage = false; // digital signature or non-repudiation allowed
    QString tokenName;            // empty for an A1 file
    QString id;                   // finds it again among the tokens' certificates
};

// One entry of the certificate's subject alternative name of type otherName.
struct SubjectOtherName
{
    QString oid;      // dotted, "2.16.76.1.3.1"
    QByteArray value; // the text of the value
};

// The holder's CPF or CNPJ as ICP-Brasil writes it: the CNPJ of an e-CNPJ (2.16.76.1.3.3),
// else the CPF of an e-CPF (2.16.76.1.3.1, after the birth date), else the digits after ":" in
// the common name. Empty when there is none.
QString icpBrasilDocument(const QString &commonName, const QList<SubjectOtherName> &otherNames);

// The common name without its ":document" suffix.
QString icpBrasilHolderName(const QString &commonName);

// "CPF 123.456.789-09" or "CNPJ 12.345.678/0001-95" from bare digits; the digits unchanged when
// they are neither.
QString shownDocument(const QString &digits);

// The question to ask before signing when the certificate's holder is not the proposal's
// participant (participantDigits: the participant's CPF or CNPJ digits, empty when the proposal
// has none); empty when they agree.
QString participantMismatchQuestion(const SigningCertificate &certificate,
                                    const QString &participantDigits);

// Why the certificate cannot sign at `now` (expired, not valid yet, no signing key usage);
// empty when it can.
QString certificateRefusal(const SigningCertificate &certificate, const QDateTime &now);

// The text of the visible signature: the holder, the document and the time of signing.
QString signatureText(const SigningCertificate &certificate, const QDateTime &time);
