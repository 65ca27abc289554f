// The settings sheet's window.
#include "ui/SettingsDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "platform/user_prompt.h"

namespace demo {

SettingsDialog::SettingsDialog(CSettingsSheet& sheet, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Settings");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Machine", this));
    auto* counters = new QPlainTextEdit(QString::fromStdString(TextOf(sheet.Block(KindCheque).HistoricalText)), this);
    counters->setReadOnly(true);
    counters->setTabStopDistance(220);
    layout->addWidget(counters);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 320);
}

void SettingsDialog::Install(CSettingsSheet& sheet, QWidget* page) {
    auto open = std::make_shared<QPointer<SettingsDialog>>();
    sheet.SetWindow(
        [page, open](CSettingsSheet& s) {
            QWidget* main = page->window();
            SettingsDialog dialog(s, nullptr);
            *open = &dialog;
            main->hide();
            const int result = dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
            *open = nullptr;
            main->show();
            return result;
        },
        [open] {
            if (*open) (*open)->reject();
        });
}

}  // namespace demo
