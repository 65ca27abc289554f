// Qt file dialogs for the settings pages.
#include "ui/QtFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace demo {

FileDialog QtFileDialog(QWidget* owner) {
    QPointer<QWidget> guard(owner);
    return [guard](const FileDialogRequest& request) -> std::optional<std::string> {
        QFileDialog dialog(guard, QString::fromStdString(request.title));
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.save);
        if (!request.filter.empty()) dialog.setNameFilters({QString::fromStdString(request.filter), "All Files (*)"});
        dialog.setDefaultSuffix(QString::fromStdString(request.extension));
        if (!request.folder.empty()) dialog.setDirectory(QString::fromStdString(request.folder));
        if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    };
}

}  // namespace demo
