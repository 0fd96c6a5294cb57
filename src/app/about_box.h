#pragma once

#include <QDialog>
#include <QSize>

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

    static constexpr QSize DesignSize{410, 292};

    // Loads the history file (read as rich text) into the history box; raises when the
    // file cannot be read.
    void loadHistory(const QString& path);
    // Grows the box downwards when its texts need more room than its design size, so
    // that nothing in it is cut.
    void fitContents();
    // Only the button closes the box: Escape and the window manager's close do not.
    void reject() override;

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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    QWidget* m_border;
};

// Shows the About box with the history file fileName, found as programFilePath finds it;
// the box is freed in every case. A missing history file raises before the box shows.
void ShowAboutBox(const QString& fileName, QWidget* parent = nullptr);

} // namespace gpc
