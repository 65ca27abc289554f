// Where a device page's controls go for its size: the main preview across the top, four small
// previews under it, the message list (or the document tree) at the bottom left, the status
// texts and the buttons at the bottom right.
#pragma once

#include <QRect>
#include <array>

namespace demo {

struct PageLayout {
    QRect main;
    std::array<QRect, 4> small;
    QRect list;  // the message list and the document tree
    QRect deviceStatus;
    QRect feedingStatus;
    QRect rejects;
    QRect startStop;
    QRect settings;
    std::array<QRect, 2> extraButtons;  // the page classes' own buttons (Print, Eject)
};

PageLayout ComputeLayout(int width, int height);

}  // namespace demo
