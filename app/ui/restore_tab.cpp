#include "ui/restore_tab.h"

namespace verindo {

RestoreTab::RestoreTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"restoreTab"_qs);
}

void RestoreTab::refresh_keys()
{
}

} // namespace verindo
