#include "ui/settings_tab.h"

namespace verindo {

SettingsTab::SettingsTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"settingsTab"_qs);
}

} // namespace verindo
