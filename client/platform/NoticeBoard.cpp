// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/NoticeBoard.h"

#include <QWidget>

namespace velmora {

NoticeBoard::NoticeBoard(QWidget* window)
{
    if (!window)
        return;
    bar_ = new QStatusBar(window);
    bar_->setObjectName(QStringLiteral("velmora_notice_board"));
    // No size grip: it would be one more object in the tree with nothing to say.
    bar_->setSizeGripEnabled(false);
    bar_->setFocusPolicy(Qt::NoFocus);
    // Hidden by hand, so showing the window does not show it; nothing here is for the eye.
    bar_->hide();
}

NoticeBoard::~NoticeBoard()
{
    delete bar_.data();
}

} // namespace velmora
