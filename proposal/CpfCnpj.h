#pragma once

#include <QString>

// Check digits of the participant's CPF or CNPJ, and the forms in which the document is
// typed, stored in the proposal file and shown.

// One modulus-11 check digit (0 to 9) over `digits`, the last character weighing
// minWeight, each one further left one more, back to minWeight after maxWeight.
// A character counts its code minus 48: "0".."9" count 0..9 and, for the alphanumeric
// CNPJ, "A".."Z" count 17..42. Any other character counts 0.
int funCalculaModulo(int minWeight, int maxWeight, const QString &digits);

// True for a number of the right form whose two check digits are right and that is not one
// digit from 1 to 9 repeated. A CPF is exactly 11 digits. A CNPJ is 14 characters: twelve
// digits or capital letters A to Z (the alphanumeric CNPJ issued since July 2026), then two
// digits. All zeros passes: it is how an empty box reads, and it stands for "no document".
bool funValidaCPF(const QString &number);
bool funValidaCNPJ(const QString &number);

enum class DocumentType { Cpf, Cnpj };

// The document box's text with its unfilled positions (a space, or the mask's "_") made
// zeros, as it is put back into the box when the box is left.
QString zeroFilledDocumentText(const QString &boxText);

// A document text without its punctuation ".", "/" and "-".
QString documentNumber(const QString &text);

// The form kept in the proposal file: a CNPJ as its 14 characters, a CPF as "cpf" and its 11
// digits.
QString storedDocument(DocumentType type, const QString &number);

// True for the stored forms that mean no document was given.
bool isNoDocument(const QString &stored);

// ddd.ddd.ddd-dd and dd.ddd.ddd/dddd-dd, grouped by position; a shorter text gives
// shorter groups.
QString formatCpf(const QString &digits);
QString formatCnpj(const QString &digits);

// The outcome of leaving the document box.
struct DocumentCheck
{
    QString boxText; // to put back into the box, whether accepted or not
    QString stored;  // the stored form; empty when rejected
    QString warning; // what to tell the user; empty when accepted

    bool accepted() const { return warning.isEmpty(); }
};

DocumentCheck checkDocumentBox(DocumentType type, const QString &boxText);
