#pragma once

#include "signing/SigningCertificate.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class SecretText;

// Asks which certificate signs: an A1 file (.pfx or .p12), or one of the certificates that
// tokens and smart cards show, listed with holder, CPF/CNPJ, issuer and validity. The A1 file
// last opened is offered again. A token's certificate that cannot sign (dates, key usage, key
// size) is refused here, before its PIN is asked.
class CertificateChoiceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CertificateChoiceDialog(QWidget *parent = nullptr);

    bool isFileChosen() const;
    QString filePath() const;
    // The chosen token certificate; meaningful when isFileChosen() is false.
    SigningCertificate tokenCertificate() const;

    // Reads the tokens' certificates again (a card put in after the dialog opened).
    void reloadTokens();

    void accept() override;

    // Keeps the path of an A1 file that opened, to offer it the next time (never its
    // password).
    static void rememberFile(const QString &path);

private:
    void browseClick();
    void updateOptions();

    QRadioButton *m_fileOption = nullptr;
    QRadioButton *m_tokenOption = nullptr;
    QLineEdit *m_file = nullptr;
    QPushButton *m_browse = nullptr;
    QTreeWidget *m_tokens = nullptr;
    QPushButton *m_reload = nullptr;
    QLabel *m_tokenState = nullptr;
    QList<SigningCertificate> m_certificates;
    bool m_tokensRead = false;
};

// Asks for the certificate's password or the token's PIN in a masked box; the typed text goes
// into `secret` and is wiped from the box. False when the user gave up.
bool askSecret(QWidget *parent, const QString &title, const QString &label, SecretText &secret);
