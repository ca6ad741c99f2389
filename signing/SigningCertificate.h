#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

// A certificate that can sign, as the user chooses it and as the signature shows it.
struct SigningCertificate
{
    QString holderName; // the subject's common name without the ":document" ICP-Brasil adds
    // CPF (11 digits) or CNPJ (14 characters: 12 digits or capitals, then 2 digits) of the
    // holder; empty when none
    QString document;
    QString issuerName;
    QDateTime validFrom;
    QDateTime validUntil;
    bool signingKeyUsage = false; // digital signature or non-repudiation allowed
    int rsaKeyBits = 0;           // the RSA key's size; 0 for another kind of key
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
// else the CPF of an e-CPF (2.16.76.1.3.1, after the birth date), else the number after ":" in
// the common name. A CNPJ may be the alphanumeric one. Only numbers whose check digits are
// right count. Empty when there is none.
QString icpBrasilDocument(const QString &commonName, const QList<SubjectOtherName> &otherNames);

// The common name without its ":document" suffix.
QString icpBrasilHolderName(const QString &commonName);

// "CPF 123.456.789-09" or "CNPJ 12.345.678/0001-95" (or "CNPJ 12.ABC.345/01DE-35") from the
// bare number; the text unchanged when it is neither.
QString shownDocument(const QString &digits);

// The question to ask before signing when the certificate's holder is not the proposal's
// participant (participantDigits: the participant's CPF or CNPJ digits, empty when the proposal
// has none); empty when they agree.
QString participantMismatchQuestion(const SigningCertificate &certificate,
                                    const QString &participantDigits);

// The size of the RSA key in a certificate (DER); 0 for another kind of key or a certificate
// that cannot be read.
int certificateRsaKeyBits(QByteArrayView certificateDer);

// The smallest RSA key ICP-Brasil's certificates have.
constexpr int smallestRsaKeyBits = 2048;

// Why the certificate cannot sign at `now` (expired, not valid yet, no signing key usage, an
// RSA key under 2048 bits); empty when it can. Needs no private key: it is asked before the
// password or PIN wherever the certificate is known by then.
QString certificateRefusal(const SigningCertificate &certificate, const QDateTime &now);

// The text of the visible signature: the holder, the document and the time of signing.
QString signatureText(const SigningCertificate &certificate, const QDateTime &time);
