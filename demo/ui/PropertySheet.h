// Property sheets and pages of the demo over Qt: a resizable dialog whose pages are tabs, each
// told when it becomes the active page and when it stops being it. The sheet's smallest size
// is the size it first opened with.
#pragma once

#include <QDialog>
#include <QTabWidget>
#include <QWidget>

namespace demo {

class PropertyPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void OnSetActive() {}
    // False: the page cannot be left (it said why), and stays the active page.
    virtual bool OnKillActive() { return true; }
};

class PropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit PropertySheet(const QString& caption, QWidget* parent = nullptr, QTabBar* tabBar = nullptr);
    void AddPage(PropertyPage* page, const QString& title);
    void RemovePage(PropertyPage* page);
    void SetActivePage(PropertyPage* page);
    PropertyPage* ActivePage() const;
    // Leaves the active page as OK does; false when it refused.
    bool LeaveActivePage();
    int PageCount() const { return tabs_->count(); }
    PropertyPage* Page(int index) const;
    QTabWidget* Tabs() const { return tabs_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ActiveChanged(int index);

    QTabWidget* tabs_;
    PropertyPage* active_ = nullptr;
    bool sized_ = false;
    bool returning_ = false;  // going back to a page that refused to be left
};

}  // namespace demo
