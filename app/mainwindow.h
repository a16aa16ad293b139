#pragma once

#include <QMainWindow>

#include <memory>

namespace Ui {
class TForm1;
}

// The main window: two user panes side by side, the splitter between them, the status bar and
// the menu with "Esci" and "About".
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The Italian text of the About box, with CR LF line breaks.
    static QString aboutText();

public slots:
    void Esci1Click();
    void About1Click();

private:
    std::unique_ptr<Ui::TForm1> ui;
};
