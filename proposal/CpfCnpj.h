#pragma once

#include <QString>

// Check digits of the participant's CPF or CNPJ, and the forms in which the document is
// typed, stored in the proposal file and shown.

// One modulus-11 check digit (0 to 9) over `digits`, the last character weighing
// minWeight, each one further left one more, back to minWeight after maxWeight.
// A character that is not a digit counts 0.
int funCalculaModulo(int minWeight, int maxWeight, const QString &digits);

// True for exactly 11 (CPF) or 14 (CNPJ) digits whose two check digits are right and that
// are not one digit from 1 to 9 repeated. All zeros passes: it is how an empty box
// reads, and it stands for "no document".
bool funValidaCPF(const QString &number);
bool funValidaCNPJ(const QString &number);

enum class DocumentType { Cpf, Cnpj };

// The document box's text with its unfilled positions (a space, or the mask's "_") made
// zeros, as it is put back into the box when the box is left.
QString zeroFilledDocumentText(const QString &boxText);

// A document text without its punctuation ".", "/" and "-".
QString documentNumber(const QString &text);

// The form kept in the proposal file: a CNPJ as its 14 digits, a CPF as "cpf" and its 11.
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
