#pragma once

#include <QDialog>

class HistoryService;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// "Histórico de preços": where the price history is kept, a file of this computer or a
// team's PostgreSQL server. "Testar conexão" opens it and says what it holds; "OK" keeps the
// choice in the settings (a server's address without its password) and the password in the
// system's secret store; "Importar pasta..." records the proposal files of a folder.
class TFHistoricoPrecos : public QDialog
{
    Q_OBJECT
public:
    explicit TFHistoricoPrecos(QWidget *parent = nullptr);

    QLabel *lblVariavel = nullptr;
    QRadioButton *rbtArquivo = nullptr;
    QLineEdit *edtArquivo = nullptr;
    QPushButton *btnProcurar = nullptr;
    QRadioButton *rbtServidor = nullptr;
    QLineEdit *edtServidor = nullptr;
    QSpinBox *edtPorta = nullptr;
    QLineEdit *edtBanco = nullptr;
    QLineEdit *edtUsuario = nullptr;
    QLineEdit *edtSenha = nullptr;
    QCheckBox *chkSeguro = nullptr;
    QLineEdit *edtCertificado = nullptr;
    QPushButton *btnTestar = nullptr;
    QPushButton *btnImportarPasta = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancelar = nullptr;

    // The location the boxes name: the file's path, or postgresql://USER@HOST:PORT/DATABASE
    // with ?sslmode=verify-full&sslrootcert=... or ?sslmode=require when a secure connection
    // is asked (never with the password).
    QString location() const;
    // Fills the boxes from a location as location() makes it.
    void showLocation(const QString &location);

    void btnTestarClick();
    void btnImportarPastaClick();
    void btnProcurarClick();
    void accept() override;

private:
    void enableBoxes();
    // The history the boxes name, as they stand, for "Testar conexão" and "Importar pasta...".
    HistoryService &namedHistory();
    // An empty text when the boxes name a store; else what is missing, to say.
    QString missing() const;

    HistoryService *m_history = nullptr;
};
