// The request server's print dialog ("Driver printer request"): the count of queued pages, the
// selected page's number and preview, the buttons that print, delete or page through them, the
// postponement and the check box that lets later pages print without asking.
#pragma once

#include "ui/RequestDialog.h"

class QLabel;

namespace demo {

class PrintRequestDialog : public RequestDialog {
    Q_OBJECT
public:
    // `text`: the count, the page's number and the dialog's further lines, one a line.
    PrintRequestDialog(const std::string& text, const platform::PromptPicture& picture, QWidget* parent);
    // The preview as shown (the page fitted into its frame, centred); null without a page.
    QImage Preview() const { return preview_; }

private:
    QImage preview_;
};

}  // namespace demo
