#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;

namespace gpc {

// The About box: name, version and icon, the history text, and a few facts about the
// computer. A thin border and no title bar; only its button closes it.
class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* parent = nullptr);

    // Loads the history file (read as rich text) into the history box; raises when the
    // file cannot be read.
    void loadHistory(const QString& path);

    QLabel* lbAppName;
    QLabel* lbYears;
    QLabel* AppImg;
    QTextBrowser* edHistory;
    QLabel* lbAbout;
    QLabel* Label1;
    QLineEdit* edIPAdd;
    QLabel* lbUserName;
    QLabel* lbCompanyName;
    QLabel* lbProductID;
    QLabel* OS;
    QLabel* lbMemAvailable;
    QLabel* PhysMem;
    QPushButton* BtnOk;

private:
    void FormCreate();
};

// Shows the About box with the history file found in the program's folder under fileName;
// the box is freed in every case. A missing history file raises before the box shows.
void ShowAboutBox(const QString& fileName, QWidget* parent = nullptr);

} // namespace gpc
