#pragma once

#include "widgets/PadraoGeral.h"

class QAction;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QStatusBar;
class QToolButton;

// The main window: the user names the body's proposal file and opens it for entry.
class TFInformaCaminho : public TFPadraoGeral
{
    Q_OBJECT
public:
    explicit TFInformaCaminho(QWidget *parent = nullptr);
    ~TFInformaCaminho() override;

    QGroupBox *grbCaminho = nullptr;
    QLabel *cxImage1 = nullptr;
    QLabel *cxLabel1 = nullptr;
    QLineEdit *edtCaminho = nullptr;
    QToolButton *bbtCaminho = nullptr;
    QToolButton *bbtConfirmar = nullptr;
    QToolButton *bbtSair = nullptr;
    QStatusBar *dxStatusBar1 = nullptr;
    QFileDialog *otdCaminho = nullptr;

    QAction *ActImportar = nullptr;
    QAction *ActSair = nullptr;
    QAction *actBuscarDestino = nullptr;

    void bbtConfirmarClick();
    void bbtSairClick();
    void actBuscarDestinoExecute();

    // The file named on the command line: fills the path and confirms it as Ctrl+I does, with
    // the same checks and messages, once the program's event loop runs.
    void openFromCommandLine(const QString &path);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormActivate();

    bool m_activatedOnce = false;
};

extern TFInformaCaminho *FInformaCaminho;
