// The Machine tab.
#include "ui/MachinePageView.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace demo {

MachinePageView::MachinePageView(CSettingsMachinePage& page, QWidget* parent)
    : PropertyPage(parent),
      page_(page),
      list_(new QTableWidget(this)),
      id_(new QLineEdit(this)),
      description_(new QLineEdit(this)),
      value_(new QLineEdit(this)) {
    // The folder is one we made; it is handed to the desktop as a URL, never to a shell.
    page_.SetFolderOpener([](const std::string& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
    });
    auto* layout = new QVBoxLayout(this);
    auto* identity = new QFormLayout;
    const std::pair<const char*, const std::string&> rows[] = {{"Model", page_.Model()},
                                                               {"Serial Number", page_.Serial()},
                                                               {"API Release", page_.ApiRelease()},
                                                               {"Engine Release", page_.EngineRelease()},
                                                               {"Driver Release", page_.DriverRelease()},
                                                               {"Firmware", page_.Firmware()}};
    for (const auto& [label, text] : rows) identity->addRow(label, new QLabel(QString::fromStdString(text), this));
    layout->addLayout(identity);

    auto* options = new QGroupBox("Options", this);
    auto* optionsText = new QLineEdit(QString::fromStdString(page_.OptionsText()), options);
    optionsText->setReadOnly(true);
    (new QVBoxLayout(options))->addWidget(optionsText);
    layout->addWidget(options);

    auto* history = new QGroupBox("Historical Data", this);
    auto* historyLayout = new QVBoxLayout(history);
    auto* historyText = new QPlainTextEdit(QString::fromStdString(page_.HistoricalText()), history);
    historyText->setReadOnly(true);
    historyText->setTabStopDistance(220);
    historyLayout->addWidget(historyText);
    auto* save = new QPushButton("Save Historical Data", history);
    connect(save, &QPushButton::clicked, this, [this] { page_.SaveHistoricalData(); });
    historyLayout->addWidget(save);
    layout->addWidget(history);

    auto* parameters = new QGroupBox(" FW Parameters", this);
    auto* parametersLayout = new QVBoxLayout(parameters);
    list_->setColumnCount(CSettingsMachinePage::kColumns);
    list_->setHorizontalHeaderLabels({"ID", "Description", "Actual", "Unit", "Min", "Max", "Default"});
    const int widths[] = {25, 200, 50, 40, 40, 40, 50};
    for (int c = 0; c < CSettingsMachinePage::kColumns; ++c) list_->setColumnWidth(c, widths[c]);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    const auto& shownRows = page_.Rows();
    list_->setRowCount(static_cast<int>(shownRows.size()));
    for (size_t r = 0; r < shownRows.size(); ++r)
        for (int c = 0; c < CSettingsMachinePage::kColumns; ++c)
            list_->setItem(static_cast<int>(r), c, new QTableWidgetItem(QString::fromStdString(shownRows[r][c])));
    parametersLayout->addWidget(list_);
    auto* edits = new QFormLayout;
    id_->setReadOnly(true);
    description_->setReadOnly(true);
    value_->setEnabled(false);
    value_->setMaxLength(49);
    edits->addRow("ID", id_);
    edits->addRow("Description", description_);
    edits->addRow("Value", value_);
    parametersLayout->addLayout(edits);
    layout->addWidget(parameters);
    parameters->setVisible(page_.ListShown());

    connect(list_, &QTableWidget::currentCellChanged, this, [this](int row) {
        page_.SelectRow(row);
        id_->setText(QString::fromStdString(page_.SelectedId()));
        description_->setText(QString::fromStdString(page_.SelectedDescription()));
        value_->setText(QString::fromStdString(page_.ValueText()));
        value_->setEnabled(page_.ValueEnabled());
    });
    connect(value_, &QLineEdit::textEdited, this, [this](const QString& text) {
        page_.EditValue(text.toStdString());
        const int row = id_->text().toInt();
        if (QTableWidgetItem* item = list_->item(row, CSettingsMachinePage::kActualColumn))
            item->setText(
                QString::fromStdString(page_.Rows()[static_cast<size_t>(row)][CSettingsMachinePage::kActualColumn]));
    });
}

void MachinePageView::OnSetActive() { page_.OnSetActive(); }

bool MachinePageView::OnKillActive() {
    page_.OnKillActive();
    return true;
}

}  // namespace demo
