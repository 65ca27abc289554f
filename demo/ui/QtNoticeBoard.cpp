// Notices as windows without buttons.
#include "ui/QtNoticeBoard.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <map>
#include <memory>

#include "model/WindowThread.h"
#include "platform/user_prompt.h"

namespace demo {

void InstallQtNoticeBoard(QWidget* owner, WindowThread& window) {
    QPointer<QWidget> parent(owner);
    // The notices shown, by key; used on the window thread only.
    auto shown = std::make_shared<std::map<const void*, QPointer<QDialog>>>();
    platform::NoticeBoard board;
    board.show = [parent, shown, &window](const void* key, const std::string& caption, const std::string& text) {
        window.Post(
            [parent, shown, key, caption = QString::fromStdString(caption), text = QString::fromStdString(text)] {
                QPointer<QDialog>& notice = (*shown)[key];
                if (!notice) {
                    notice = new QDialog(parent.data());
                    notice->setAttribute(Qt::WA_DeleteOnClose);
                    (new QVBoxLayout(notice))->addWidget(new QLabel(notice));
                }
                notice->setWindowTitle(caption);
                notice->findChild<QLabel*>()->setText(text);
                notice->show();
                notice->raise();
            });
    };
    board.close = [shown, &window](const void* key) {
        window.Post([shown, key] {
            const auto found = shown->find(key);
            if (found == shown->end()) return;
            if (found->second) found->second->close();
            shown->erase(found);
        });
    };
    platform::SetNoticeBoard(std::move(board));
}

}  // namespace demo
