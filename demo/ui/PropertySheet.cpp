// The property sheet layer.
#include "ui/PropertySheet.h"

#include <QTabBar>
#include <QVBoxLayout>

namespace demo {

namespace {

// Gives the protected tab-bar setter a public door.
class SheetTabs : public QTabWidget {
public:
    explicit SheetTabs(QWidget* parent, QTabBar* bar) : QTabWidget(parent) {
        if (bar) setTabBar(bar);
    }
};

}  // namespace

PropertySheet::PropertySheet(const QString& caption, QWidget* parent, QTabBar* tabBar)
    : QDialog(parent), tabs_(new SheetTabs(this, tabBar)) {
    setWindowTitle(caption);
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(tabs_);
    connect(tabs_, &QTabWidget::currentChanged, this, &PropertySheet::ActiveChanged);
}

void PropertySheet::AddPage(PropertyPage* page, const QString& title) { tabs_->addTab(page, title); }

void PropertySheet::RemovePage(PropertyPage* page) {
    const int index = tabs_->indexOf(page);
    if (index < 0) return;
    if (active_ == page) {
        page->OnKillActive();
        active_ = nullptr;
    }
    tabs_->removeTab(index);
}

void PropertySheet::SetActivePage(PropertyPage* page) {
    const int index = tabs_->indexOf(page);
    if (index >= 0) tabs_->setCurrentIndex(index);
}

PropertyPage* PropertySheet::ActivePage() const { return active_; }

PropertyPage* PropertySheet::Page(int index) const { return qobject_cast<PropertyPage*>(tabs_->widget(index)); }

bool PropertySheet::LeaveActivePage() { return !active_ || active_->OnKillActive(); }

void PropertySheet::ActiveChanged(int index) {
    if (returning_) return;
    PropertyPage* next = Page(index);
    if (active_ && active_ != next && tabs_->indexOf(active_) >= 0 && !active_->OnKillActive()) {
        returning_ = true;
        tabs_->setCurrentWidget(active_);
        returning_ = false;
        return;
    }
    active_ = next;
    if (active_) active_->OnSetActive();
}

void PropertySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!sized_) {
        // The first size is the least the sheet may be made.
        setMinimumSize(size());
        sized_ = true;
    }
}

}  // namespace demo
