#include "ui/about_tab.h"

namespace verindo {

AboutTab::AboutTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"aboutTab"_qs);
}

} // namespace verindo
